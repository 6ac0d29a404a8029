// FScriptRegistry: the process-wide table of everything a module shows to
// script: classes with their functions and properties, structs with their
// script-visible fields, enums with their values, and event (dynamic
// multicast delegate) types with their parameters. Script hosts (the Lua
// host, the command-line tool) walk it generically; nothing in a host is
// written per function.
//
// Filling it. Modules describe their surface with the templates of
// ScriptBinding.h, which build the call thunks from C++ function and member
// pointers, and add the entries here under an owner name (the module's
// name). Enums, structs and events come before the classes and functions
// that use them, since the thunks find them by their C++ type. Names are
// unique per kind (case-sensitive); adding a second entry of a kind under a
// name already taken is a checked error. UnregisterOwner removes every entry
// of that owner, typically when the module's library is unloaded.
//
// Lifetime. Entries are owned by the registry and keep their addresses until
// they are unregistered. Descriptors, thunks and struct operations point
// into the registering module's code: a host that bound the registry (or a
// script value of a registered struct) must be gone before the owner
// unregisters. The registry itself is made on first use and never
// destroyed, so modules may unregister from their static destructors at
// process exit.
//
// The engine's classes. A module's functions may take or give pointers to a
// few of the engine's own classes (UPoseableMeshComponent and
// USkeletalMeshComponent, the meshes a player poses): the registry knows
// them from its making, by type and by name as it knows the module's, so
// values of them pass to and from script. They are no module's surface:
// GetClasses does not list them, and nothing unregisters them.
//
// Calls. FScriptFunction::Call takes one value per parameter in declaration
// order (inputs as given, out parameters as MakeDefault of their type, ref
// parameters with the caller's current value), runs the native function and
// leaves every out and ref result in its slot, the function's result in
// Result. The binding validates nothing beyond the value types.
//
// Threads: register, unregister and call on the game thread.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Harness/ScriptValue.h"
#include "UObject/Object.h"

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

DECLARE_LOG_CATEGORY_EXTERN(LogScript, Log, All)

enum class EScriptParamDirection : uint8
{
	In,  // copied into the call
	Out, // written by the function, not read
	Ref, // read and written back
};

enum class EScriptPropertyAccess : uint8
{
	ReadOnly,   // script reads it
	ReadWrite,  // script reads and writes it
	Editable,   // set in the editor (defaults of a placed object); script reads and writes it
	Assignable, // an event script binds listeners to
};

HOST_API const TCHAR* LexToString(EScriptParamDirection Direction); // "in", "out", "ref"
HOST_API const TCHAR* LexToString(EScriptPropertyAccess Access); // "read-only", "read-write", "editable", "assignable"

struct FScriptEnumEntry
{
	FString Name;
	int64 Value = 0;
};

struct HOST_API FScriptEnum
{
	FString Name;
	bool bBlueprintType = true;
	TArray<FScriptEnumEntry> Values;

	// The value of a name (case-sensitive), or false.
	bool FindValue(const FString& InName, int64& OutValue) const;
	// The name of a value, or null when none has it.
	const FString* FindName(int64 Value) const;
};

// A script-visible field of a struct: its type and typed accessors on the
// struct's storage.
struct FScriptField
{
	FString Name;
	FScriptType Type;
	FString Category;
	std::function<FScriptValue(const void* StructData)> Get;
	std::function<void(void* StructData, const FScriptValue& Value)> Set;
};

// How boxes of a struct make, copy and destroy values.
struct FScriptStructOps
{
	void* (*New)() = nullptr;
	void* (*Clone)(const void* Source) = nullptr;
	void (*Delete)(void* Data) = nullptr;
};

struct HOST_API FScriptStruct
{
	FString Name;
	bool bBlueprintType = true;
	TArray<FScriptField> Fields;
	FScriptStructOps Ops;

	const FScriptField* FindField(const FString& InName) const;
};

// A listener handed to an event: the broadcast's arguments, one value per
// event parameter in order. Runs inside the broadcast.
using FScriptEventListener = std::function<void(TArray<FScriptValue>& Args)>;

struct FScriptEventParam
{
	FString Name;
	FString TypeText; // as declared, e.g. "const FString&"
	FScriptType Type;
};

// An event type, with type-erased operations on a delegate of that type.
struct FScriptEvent
{
	FString Name;
	TArray<FScriptEventParam> Params;
	std::function<FDelegateHandle(void* Delegate, FScriptEventListener Listener)> AddListener;
	std::function<bool(void* Delegate, FDelegateHandle Handle)> RemoveListener;
	std::function<void(void* Delegate)> Clear;
	std::function<bool(const void* Delegate)> IsBound;
	// Calls every listener with Args (one value per parameter).
	std::function<void(const void* Delegate, const TArray<FScriptValue>& Args)> Broadcast;
};

struct FScriptParam
{
	FString Name;
	FScriptType Type;
	EScriptParamDirection Direction = EScriptParamDirection::In;
	bool bHasDefault = false;
	FString DefaultText;       // as the script editor shows it: wav, 50, false
	FScriptValue DefaultValue; // DefaultText read as the parameter's type
};

// Runs a native function on a frame (see the file comment). Self is null
// for static functions.
using FScriptThunk = std::function<void(UObject* Self, TArray<FScriptValue>& Args, FScriptValue& Result)>;

struct HOST_API FScriptFunction
{
	const FScriptClass* Class = nullptr;
	FString Name;
	FString Category;
	bool bStatic = true;
	FScriptType ReturnType;
	TArray<FScriptParam> Params;
	TMap<FString, FString> Metadata;
	FScriptThunk Thunk;

	// Checks that Args has one value per parameter of the parameter's type
	// and that Self is an instance of the class for a method, then calls.
	void Call(UObject* Self, TArray<FScriptValue>& Args, FScriptValue& Result) const;
	// A frame with every parameter's default value (its type's zero value
	// where it has none), ready for Call.
	TArray<FScriptValue> MakeDefaultFrame() const;
	int32 FindParam(const FString& InName) const;
};

struct FScriptProperty
{
	FString Name;
	FScriptType Type;
	EScriptPropertyAccess Access = EScriptPropertyAccess::ReadOnly;
	FString Category;
	FString DefaultText; // empty when the class states none
	// Values (not for events).
	std::function<FScriptValue(const UObject* Object)> Get;
	std::function<void(UObject* Object, const FScriptValue& Value)> Set;
	// Events: the delegate inside the object.
	std::function<void*(UObject* Object)> GetDelegate;
};

// Makes an instance for script; null when the class has no such way.
using FScriptSpawnFunction = std::function<UObject*()>;

struct HOST_API FScriptClass
{
	FString Name;
	FString BaseName;
	FString Category;
	// Another global name script hosts give the class's table (empty: none).
	FString ScriptAlias;
	TMap<FString, FString> Metadata;
	TArray<FScriptProperty> Properties;
	std::vector<std::unique_ptr<FScriptFunction>> Functions;
	std::function<bool(const UObject* Object)> IsInstance;
	// Set for actor classes: spawns one into the engine's current world.
	FScriptSpawnFunction Spawn;

	const FScriptFunction* FindFunction(const FString& InName) const;
	const FScriptProperty* FindProperty(const FString& InName) const;
};

class HOST_API FScriptRegistry
{
public:
	static FScriptRegistry& Get();

	// ---- Adding (the entry's name must be free for its kind) ----
	const FScriptEnum& AddEnum(const FString& Owner, std::type_index Type, FScriptEnum Enum);
	const FScriptStruct& AddStruct(const FString& Owner, std::type_index Type, FScriptStruct Struct);
	const FScriptEvent& AddEvent(const FString& Owner, std::type_index Type, FScriptEvent Event);
	// The class is filled after adding (functions and properties refer to it).
	FScriptClass& AddClass(const FString& Owner, std::type_index Type, FScriptClass Class);
	// Number of entries removed.
	int32 UnregisterOwner(const FString& Owner);

	// ---- Lookups by C++ type (for the thunk builders) ----
	const FScriptEnum* FindEnum(std::type_index Type) const;
	const FScriptStruct* FindStruct(std::type_index Type) const;
	const FScriptEvent* FindEvent(std::type_index Type) const;
	const FScriptClass* FindClass(std::type_index Type) const;
	// The registered class nearest to Object's own class (its class, else
	// the nearest registered base), or null.
	const FScriptClass* FindClassOf(const UObject* Object) const;

	// ---- Lookups by name ----
	const FScriptEnum* FindEnum(const FString& Name) const;
	const FScriptStruct* FindStruct(const FString& Name) const;
	const FScriptEvent* FindEvent(const FString& Name) const;
	const FScriptClass* FindClass(const FString& Name) const;
	// The class's registered base class, or null.
	const FScriptClass* FindBaseClass(const FScriptClass& Class) const;
	// A function of Class or of its registered bases, nearest first.
	const FScriptFunction* FindFunction(const FScriptClass& Class, const FString& Name) const;
	const FScriptProperty* FindProperty(const FScriptClass& Class, const FString& Name) const;

	// ---- Walking, in registration order ----
	TArray<const FScriptEnum*> GetEnums() const;
	TArray<const FScriptStruct*> GetStructs() const;
	TArray<const FScriptEvent*> GetEvents() const;
	TArray<const FScriptClass*> GetClasses() const;

	// Reads a parameter default or property default text as Type's value:
	// strings as they stand, integers and floats in decimal, bools as true
	// or false, enums by value name. False when the text does not fit.
	static bool ParseDefaultText(const FScriptType& Type, const FString& Text, FScriptValue& OutValue);

private:
	FScriptRegistry();

	template <typename T> struct TEntry
	{
		FString Owner;
		std::type_index Type;
		std::unique_ptr<T> Item;
	};

	std::vector<TEntry<FScriptEnum>> Enums;
	std::vector<TEntry<FScriptStruct>> Structs;
	std::vector<TEntry<FScriptEvent>> Events;
	std::vector<TEntry<FScriptClass>> Classes;
	std::vector<TEntry<FScriptClass>> EngineClasses;
};

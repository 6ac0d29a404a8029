// Script values: the type descriptor of a reflected parameter, field or
// property (FScriptType) and one value of such a type (FScriptValue), as
// script hosts and call thunks hand them to each other.
//
// Type kinds and the native types they stand for:
//   Bool bool, Int32 int32, Int64 int64, Float float, Double double,
//   Enum a reflected enum stored in one byte (FScriptEnumValue),
//   String FString, Bytes TArray<uint8>, StringArray TArray<FString>,
//   Struct a reflected struct (FScriptStructValue, an owning box),
//   Object a pointer to a reflected UObject class (may be null),
//   Event a dynamic multicast delegate (only as a property, never a value).
// Void is the "type" of a function without result.
//
// Ownership. An FScriptValue owns what it holds; copies are deep (a struct
// box copies its struct through the struct's own copy). Object values are
// plain pointers: they do not keep the object alive, so whoever keeps a
// value across a garbage collection holds the object by other means (the
// Lua host holds a TStrongObjectPtr). Descriptors point into the registry
// (ScriptRegistry.h); a value of a struct type must not outlive the
// registration of that struct, whose copy and destroy it calls.
//
// Access. As<T>() on a value that does not hold a T is a checked error:
// callers build values from the descriptor (MakeDefault, the conversions of
// the hosts), so a mismatch is a fault of the caller, not of script.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/StrongObjectPtr.h"

#include <utility>
#include <variant>

struct FScriptEnum;
struct FScriptStruct;
struct FScriptEvent;
struct FScriptClass;

enum class EScriptTypeKind : uint8
{
	Void,
	Bool,
	Int32,
	Int64,
	Float,
	Double,
	Enum,
	String,
	Bytes,
	StringArray,
	Struct,
	Object,
	Event,
};

// The type of one parameter, result, field or property.
struct HOST_API FScriptType
{
	EScriptTypeKind Kind = EScriptTypeKind::Void;
	// Set for Enum, Struct, Object and Event, null otherwise.
	const FScriptEnum* Enum = nullptr;
	const FScriptStruct* Struct = nullptr;
	const FScriptClass* Class = nullptr;
	const FScriptEvent* Event = nullptr;

	bool IsVoid() const { return Kind == EScriptTypeKind::Void; }
	// The type as script tooling writes it: "FString", "int32", "bool",
	// "float", "double", "int64", "TArray<uint8>", "TArray<FString>", the
	// enum, struct, class or event name; "void" for Void.
	FString GetName() const;

	friend bool operator==(const FScriptType& A, const FScriptType& B)
	{
		return A.Kind == B.Kind && A.Enum == B.Enum && A.Struct == B.Struct && A.Class == B.Class && A.Event == B.Event;
	}
};

// One value of a reflected enum: the stored byte, which may lie outside the
// enum's listed values (nothing checks it).
struct FScriptEnumValue
{
	uint8 Value = 0;
	friend bool operator==(const FScriptEnumValue&, const FScriptEnumValue&) = default;
};

// An owning box around one value of a reflected struct. Empty (no struct)
// only when default-constructed or moved from.
class HOST_API FScriptStructValue
{
public:
	FScriptStructValue() = default;
	// A default-constructed value of Struct.
	explicit FScriptStructValue(const FScriptStruct* Struct);
	// Takes ownership of Data, a value of Struct made by its New or Clone.
	static FScriptStructValue Adopt(const FScriptStruct* Struct, void* Data);

	FScriptStructValue(const FScriptStructValue& Other);
	FScriptStructValue(FScriptStructValue&& Other) noexcept;
	FScriptStructValue& operator=(const FScriptStructValue& Other);
	FScriptStructValue& operator=(FScriptStructValue&& Other) noexcept;
	~FScriptStructValue();

	const FScriptStruct* GetStruct() const { return Struct; }
	void* GetData() { return Data; }
	const void* GetData() const { return Data; }

	// Same struct and equal script-visible fields.
	friend HOST_API bool operator==(const FScriptStructValue& A, const FScriptStructValue& B);

private:
	void Release();

	const FScriptStruct* Struct = nullptr;
	void* Data = nullptr;
};

class HOST_API FScriptValue
{
public:
	using FStorage = std::variant<std::monostate, bool, int32, int64, float, double, FScriptEnumValue, FString,
	                              TArray<uint8>, TArray<FString>, FScriptStructValue, UObject*>;

	FScriptValue() = default;
	explicit FScriptValue(bool V) : Storage(V) {}
	explicit FScriptValue(int32 V) : Storage(V) {}
	explicit FScriptValue(int64 V) : Storage(V) {}
	explicit FScriptValue(float V) : Storage(V) {}
	explicit FScriptValue(double V) : Storage(V) {}
	explicit FScriptValue(FScriptEnumValue V) : Storage(V) {}
	explicit FScriptValue(FString V) : Storage(std::move(V)) {}
	explicit FScriptValue(TArray<uint8> V) : Storage(std::move(V)) {}
	explicit FScriptValue(TArray<FString> V) : Storage(std::move(V)) {}
	explicit FScriptValue(FScriptStructValue V) : Storage(std::move(V)) {}
	explicit FScriptValue(UObject* V) : Storage(V) {}

	// The zero value of Type: false, 0, an empty string or array, a
	// default-constructed struct, a null object, the enum's byte 0. Void
	// and Event give an empty value.
	static FScriptValue MakeDefault(const FScriptType& Type);

	bool IsEmpty() const { return Storage.index() == 0; }
	template <typename T> bool Is() const { return std::holds_alternative<T>(Storage); }
	template <typename T> T& As()
	{
		T* Held = std::get_if<T>(&Storage);
		checkf(Held, "script value holds another type");
		return *Held;
	}
	template <typename T> const T& As() const
	{
		const T* Held = std::get_if<T>(&Storage);
		checkf(Held, "script value holds another type");
		return *Held;
	}

	// True when the value holds what Type's values hold (struct boxes of
	// Type's struct; any object for Object types).
	bool Matches(const FScriptType& Type) const;

	friend bool operator==(const FScriptValue& A, const FScriptValue& B) { return A.Storage == B.Storage; }

	FStorage Storage;
};

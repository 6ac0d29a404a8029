// ScriptBinding: the templates a module describes its script surface with.
// They read parameter and result types from C++ function and member
// pointers, find the enums, structs, events and classes those types name in
// the registry, and build the generic call thunks. A module's registration is
// written by the header tool (Host/Programs/HeaderTool) from its headers'
// reflection markup; code that registers by hand makes the same calls:
//
//   FScriptRegistration Reg(TEXT("MyModule"));
//   Reg.Enum<EMode>("EMode", {{"Fast", EMode::Fast}, {"Slow", EMode::Slow}});
//   Reg.Struct<FRecord>("FRecord").Field("id", &FRecord::id, "Records");
//   Reg.Event<FOnDone>();
//   auto Lib = Reg.Class<UMyLib>("UMyLib", "UBlueprintFunctionLibrary");
//   Lib.Static("Add", &UMyLib::Add, {{"val", nullptr, true}, {"step", "1"}}, "MyLib");
//   auto Obj = Reg.Class<UMyObject>("UMyObject", "UObject").Category("MyLib");
//   Obj.Method("Start", &UMyObject::Start, {{"url"}});
//   Obj.Property("OnDone", &UMyObject::OnDone, EScriptPropertyAccess::Assignable);
//   ...
//   Reg.Unregister(); // or at unload: FScriptRegistry::Get().UnregisterOwner(TEXT("MyModule"))
//
// Types a function may take and return (plain, const, by reference):
// bool, int32, int64, float, double, FString, TArray<uint8>, TArray<FString>,
// a registered one-byte enum, a registered struct, and a pointer to a
// registered UObject class. Anything else fails to compile. A non-const
// lvalue reference parameter is an out parameter, or a ref parameter when
// its description says so; every other parameter is an input.
//
// Parameter descriptions list every parameter, in order, with its name, its default
// as the script editor shows it (null: none) and the ref flag. A description list
// of the wrong length, a ref flag on an input, a default that does not read
// as the parameter's type, or a type that is not registered yet is a checked
// error at registration.
//
// Call of a thunk: inputs are bound to the frame's values (a by-value
// parameter gets its own copy), out and ref parameters are handed the
// frame's storage by reference (enums and objects through a local copied
// back after the call), so what the function writes is what the caller
// reads from the frame.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Harness/ScriptRegistry.h"
#include "UObject/Object.h"

#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

// One parameter of a registered function.
struct FScriptParamDesc
{
	const char* Name = nullptr;
	// The default as text ("wav", "50", "false"); null when none.
	const char* Default = nullptr;
	// A non-const reference the function also reads.
	bool bRef = false;
};

namespace ScriptDetail
{
template <typename T> struct TIsDynamicDelegate
{
	static constexpr bool Value = requires { T::DelegateName; };
};

template <typename T> consteval EScriptTypeKind KindOf()
{
	using U = std::remove_cvref_t<T>;
	if constexpr (std::is_void_v<U>)
		return EScriptTypeKind::Void;
	else if constexpr (std::is_same_v<U, bool>)
		return EScriptTypeKind::Bool;
	else if constexpr (std::is_same_v<U, int32>)
		return EScriptTypeKind::Int32;
	else if constexpr (std::is_same_v<U, int64>)
		return EScriptTypeKind::Int64;
	else if constexpr (std::is_same_v<U, float>)
		return EScriptTypeKind::Float;
	else if constexpr (std::is_same_v<U, double>)
		return EScriptTypeKind::Double;
	else if constexpr (std::is_same_v<U, FString>)
		return EScriptTypeKind::String;
	else if constexpr (std::is_same_v<U, TArray<uint8>>)
		return EScriptTypeKind::Bytes;
	else if constexpr (std::is_same_v<U, TArray<FString>>)
		return EScriptTypeKind::StringArray;
	else if constexpr (std::is_enum_v<U>)
	{
		static_assert(sizeof(U) == 1, "script enums are stored in one byte");
		return EScriptTypeKind::Enum;
	}
	else if constexpr (std::is_pointer_v<U>)
	{
		static_assert(std::is_base_of_v<UObject, std::remove_cv_t<std::remove_pointer_t<U>>>,
		              "script object types are pointers to UObject classes");
		return EScriptTypeKind::Object;
	}
	else if constexpr (TIsDynamicDelegate<U>::Value)
		return EScriptTypeKind::Event;
	else if constexpr (std::is_class_v<U> && std::is_default_constructible_v<U> && std::is_copy_constructible_v<U>)
		return EScriptTypeKind::Struct;
	else
		static_assert(sizeof(U) == 0, "this type cannot be shown to script");
}

// The registered descriptor of T (checked: T's enum, struct, class or event
// must be registered).
template <typename T> FScriptType TypeOf()
{
	using U = std::remove_cvref_t<T>;
	FScriptType Type;
	Type.Kind = KindOf<U>();
	const FScriptRegistry& Registry = FScriptRegistry::Get();
	if constexpr (KindOf<U>() == EScriptTypeKind::Enum)
	{
		Type.Enum = Registry.FindEnum(std::type_index(typeid(U)));
		checkf(Type.Enum, "script enum used before it was registered");
	}
	else if constexpr (KindOf<U>() == EScriptTypeKind::Struct)
	{
		Type.Struct = Registry.FindStruct(std::type_index(typeid(U)));
		checkf(Type.Struct, "script struct used before it was registered");
	}
	else if constexpr (KindOf<U>() == EScriptTypeKind::Object)
	{
		Type.Class = Registry.FindClass(std::type_index(typeid(std::remove_cv_t<std::remove_pointer_t<U>>)));
		checkf(Type.Class, "script class used before it was registered");
	}
	else if constexpr (KindOf<U>() == EScriptTypeKind::Event)
	{
		Type.Event = Registry.FindEvent(std::type_index(typeid(U)));
		checkf(Type.Event, "script event used before it was registered");
	}
	return Type;
}

// Native value to script value.
template <typename T> FScriptValue ToValue(const FScriptType& Type, const T& Value)
{
	constexpr EScriptTypeKind Kind = KindOf<T>();
	if constexpr (Kind == EScriptTypeKind::Enum)
		return FScriptValue(FScriptEnumValue{uint8(Value)});
	else if constexpr (Kind == EScriptTypeKind::Struct)
		return FScriptValue(FScriptStructValue::Adopt(Type.Struct, new T(Value)));
	else if constexpr (Kind == EScriptTypeKind::Object)
		return FScriptValue(static_cast<UObject*>(const_cast<std::remove_cv_t<std::remove_pointer_t<T>>*>(Value)));
	else
		return FScriptValue(Value);
}

// Script value to native value (the value matches T's descriptor).
template <typename T> void FromValue(const FScriptValue& Value, T& Out)
{
	constexpr EScriptTypeKind Kind = KindOf<T>();
	if constexpr (Kind == EScriptTypeKind::Enum)
		Out = T(Value.As<FScriptEnumValue>().Value);
	else if constexpr (Kind == EScriptTypeKind::Struct)
		Out = *static_cast<const T*>(Value.As<FScriptStructValue>().GetData());
	else if constexpr (Kind == EScriptTypeKind::Object)
		Out = Cast<std::remove_pointer_t<T>>(Value.As<UObject*>());
	else
		Out = Value.As<T>();
}

// Hands one frame slot to the native call as a T&.
template <typename T> class TArgBinder
{
	static constexpr EScriptTypeKind Kind = KindOf<T>();
	static constexpr bool bUsesLocal = Kind == EScriptTypeKind::Enum || Kind == EScriptTypeKind::Object;

public:
	explicit TArgBinder(FScriptValue& InSlot) : Slot(InSlot)
	{
		if constexpr (bUsesLocal)
			FromValue(Slot, Local);
	}

	T& Get()
	{
		if constexpr (bUsesLocal)
			return Local;
		else if constexpr (Kind == EScriptTypeKind::Struct)
			return *static_cast<T*>(Slot.As<FScriptStructValue>().GetData());
		else
			return Slot.As<T>();
	}

	void Finish()
	{
		if constexpr (Kind == EScriptTypeKind::Enum)
			Slot.As<FScriptEnumValue>().Value = uint8(Local);
		else if constexpr (Kind == EScriptTypeKind::Object)
			Slot.As<UObject*>() = Local;
	}

private:
	FScriptValue& Slot;
	std::conditional_t<bUsesLocal, T, char> Local{};
};

template <typename... Args, typename CallT, size_t... I>
void InvokeBound(TArray<FScriptValue>& Frame, CallT& Call, std::index_sequence<I...>)
{
	(void)Frame;
	std::tuple<TArgBinder<std::remove_cvref_t<Args>>...> Binders{
	    TArgBinder<std::remove_cvref_t<Args>>(Frame[int32(I)])...};
	Call(std::get<I>(Binders).Get()...);
	(std::get<I>(Binders).Finish(), ...);
}

template <typename Arg> constexpr bool IsOutputParam()
{
	return std::is_lvalue_reference_v<Arg> && !std::is_const_v<std::remove_reference_t<Arg>>;
}

template <typename... Args> TArray<FScriptParam> MakeParams(const std::vector<FScriptParamDesc>& Descs)
{
	checkf(Descs.size() == sizeof...(Args), "script function registered with a wrong number of parameter descriptions");
	const FScriptType Types[] = {TypeOf<Args>()..., FScriptType()};
	const bool bOutputs[] = {IsOutputParam<Args>()..., false};
	TArray<FScriptParam> Params;
	int32 Index = 0;
	for (const FScriptParamDesc& Wanted : Descs)
	{
		FScriptParam& Param = Params.Emplace_GetRef();
		checkf(Wanted.Name, "script parameter without a name");
		Param.Name = FString(Wanted.Name);
		Param.Type = Types[Index];
		checkf(!Wanted.bRef || bOutputs[Index], "a script ref parameter must be a non-const reference");
		Param.Direction = !bOutputs[Index] ? EScriptParamDirection::In
		                  : Wanted.bRef    ? EScriptParamDirection::Ref
		                                   : EScriptParamDirection::Out;
		if (Wanted.Default)
		{
			checkf(Param.Direction != EScriptParamDirection::Out, "a script out parameter takes no default");
			Param.bHasDefault = true;
			Param.DefaultText = FString(Wanted.Default);
			const bool bRead = FScriptRegistry::ParseDefaultText(Param.Type, Param.DefaultText, Param.DefaultValue);
			checkf(bRead, "script parameter default does not read as the parameter's type");
		}
		++Index;
	}
	return Params;
}

template <typename D> struct TDelegateArgs;
template <typename... Args> struct TDelegateArgs<TMulticastDelegate<void(Args...)>>
{
	template <typename F> static decltype(auto) Apply(F&& Fn) { return Fn.template operator()<Args...>(); }
};
template <typename... Args> TMulticastDelegate<void(Args...)>* AsMulticast(TMulticastDelegate<void(Args...)>* D)
{
	return D;
}
} // namespace ScriptDetail

// Describes one class: its functions and properties.
template <typename ClassT> class TScriptClassBuilder
{
public:
	explicit TScriptClassBuilder(FScriptClass& InClass) : Class(InClass) {}

	TScriptClassBuilder& Category(const char* InCategory)
	{
		Class.Category = FString(InCategory);
		return *this;
	}
	TScriptClassBuilder& Metadata(const char* Key, const char* Value = "")
	{
		Class.Metadata.Add(FString(Key), FString(Value));
		return *this;
	}
	// Another global name for the class's table in script hosts.
	TScriptClassBuilder& Alias(const char* InAlias)
	{
		Class.ScriptAlias = FString(InAlias);
		return *this;
	}

	// A static function. Category null: the class's category.
	template <typename Ret, typename... Args>
	FScriptFunction& Static(const char* Name, Ret (*Function)(Args...), const std::vector<FScriptParamDesc>& Params,
	                        const char* InCategory = nullptr)
	{
		FScriptFunction& F = AddFunction<Ret, Args...>(Name, Params, InCategory, true);
		const FScriptType ReturnType = F.ReturnType;
		F.Thunk = [Function, ReturnType](UObject*, TArray<FScriptValue>& Frame, FScriptValue& Result)
		{
			(void)ReturnType; // unused for void functions
			auto Call = [&](auto&... Refs)
			{
				if constexpr (std::is_void_v<Ret>)
					Function(Refs...);
				else
					Result = ScriptDetail::ToValue<std::remove_cvref_t<Ret>>(ReturnType, Function(Refs...));
			};
			ScriptDetail::InvokeBound<Args...>(Frame, Call, std::index_sequence_for<Args...>{});
		};
		return F;
	}

	// A method, called on an instance of the class.
	template <typename Ret, typename OwnerT, typename... Args>
	FScriptFunction& Method(const char* Name, Ret (OwnerT::*Function)(Args...),
	                        const std::vector<FScriptParamDesc>& Params, const char* InCategory = nullptr)
	{
		static_assert(std::is_base_of_v<OwnerT, ClassT>, "method of another class");
		return AddMethod<Ret, Args...>(Name, Params, InCategory,
		                               [Function](ClassT* Object, auto&... Refs) -> Ret
		                               { return (Object->*Function)(Refs...); });
	}
	template <typename Ret, typename OwnerT, typename... Args>
	FScriptFunction& Method(const char* Name, Ret (OwnerT::*Function)(Args...) const,
	                        const std::vector<FScriptParamDesc>& Params, const char* InCategory = nullptr)
	{
		static_assert(std::is_base_of_v<OwnerT, ClassT>, "method of another class");
		return AddMethod<Ret, Args...>(Name, Params, InCategory,
		                               [Function](ClassT* Object, auto&... Refs) -> Ret
		                               { return (Object->*Function)(Refs...); });
	}

	// A property: a value (read-only, read-write, editable) or an event
	// (assignable). Category null: the class's category.
	template <typename ValueT, typename OwnerT>
	FScriptProperty& Property(const char* Name, ValueT OwnerT::*Member, EScriptPropertyAccess Access,
	                          const char* Default = nullptr, const char* InCategory = nullptr)
	{
		static_assert(std::is_base_of_v<OwnerT, ClassT>, "property of another class");
		FScriptProperty& P = Class.Properties.Emplace_GetRef();
		P.Name = FString(Name);
		P.Type = ScriptDetail::TypeOf<ValueT>();
		P.Access = Access;
		P.Category = InCategory ? FString(InCategory) : Class.Category;
		P.DefaultText = Default ? FString(Default) : FString();
		if constexpr (ScriptDetail::KindOf<ValueT>() == EScriptTypeKind::Event)
		{
			checkf(Access == EScriptPropertyAccess::Assignable, "event properties are assignable");
			P.GetDelegate = [Member](UObject* Object) -> void*
			{ return &(static_cast<OwnerT*>(dynamic_cast<ClassT*>(Object))->*Member); };
		}
		else
		{
			checkf(Access != EScriptPropertyAccess::Assignable, "only events are assignable");
			const FScriptType Type = P.Type;
			P.Get = [Member, Type](const UObject* Object)
			{
				const ClassT* Typed = dynamic_cast<const ClassT*>(Object);
				check(Typed);
				return ScriptDetail::ToValue<ValueT>(Type, Typed->*Member);
			};
			P.Set = [Member](UObject* Object, const FScriptValue& Value)
			{
				ClassT* Typed = dynamic_cast<ClassT*>(Object);
				check(Typed);
				ScriptDetail::FromValue<ValueT>(Value, Typed->*Member);
			};
		}
		return P;
	}

	FScriptClass& Get() { return Class; }

private:
	template <typename Ret, typename... Args, typename InvokeT>
	FScriptFunction& AddMethod(const char* Name, const std::vector<FScriptParamDesc>& Params, const char* InCategory,
	                           InvokeT Invoke)
	{
		FScriptFunction& F = AddFunction<Ret, Args...>(Name, Params, InCategory, false);
		const FScriptType ReturnType = F.ReturnType;
		F.Thunk = [Invoke, ReturnType](UObject* Self, TArray<FScriptValue>& Frame, FScriptValue& Result)
		{
			(void)ReturnType; // unused for void methods
			ClassT* Object = dynamic_cast<ClassT*>(Self);
			check(Object);
			auto Call = [&](auto&... Refs)
			{
				if constexpr (std::is_void_v<Ret>)
					Invoke(Object, Refs...);
				else
					Result = ScriptDetail::ToValue<std::remove_cvref_t<Ret>>(ReturnType, Invoke(Object, Refs...));
			};
			ScriptDetail::InvokeBound<Args...>(Frame, Call, std::index_sequence_for<Args...>{});
		};
		return F;
	}

	template <typename Ret, typename... Args>
	FScriptFunction& AddFunction(const char* Name, const std::vector<FScriptParamDesc>& Params, const char* InCategory,
	                             bool bStatic)
	{
		checkf(!Class.FindFunction(FString(Name)), "script function registered twice");
		auto Function = std::make_unique<FScriptFunction>();
		Function->Class = &Class;
		Function->Name = FString(Name);
		Function->Category = InCategory ? FString(InCategory) : Class.Category;
		Function->bStatic = bStatic;
		Function->ReturnType = ScriptDetail::TypeOf<Ret>();
		Function->Params = ScriptDetail::MakeParams<Args...>(Params);
		Class.Functions.push_back(std::move(Function));
		return *Class.Functions.back();
	}

	FScriptClass& Class;
};

// Describes one struct's script-visible fields.
template <typename StructT> class TScriptStructBuilder
{
public:
	explicit TScriptStructBuilder(FScriptStruct& InStruct) : Struct(InStruct) {}

	template <typename ValueT>
	TScriptStructBuilder& Field(const char* Name, ValueT StructT::*Member, const char* Category)
	{
		FScriptField& F = Struct.Fields.Emplace_GetRef();
		F.Name = FString(Name);
		F.Type = ScriptDetail::TypeOf<ValueT>();
		F.Category = FString(Category);
		const FScriptType Type = F.Type;
		F.Get = [Member, Type](const void* Data)
		{ return ScriptDetail::ToValue<ValueT>(Type, static_cast<const StructT*>(Data)->*Member); };
		F.Set = [Member](void* Data, const FScriptValue& Value)
		{ ScriptDetail::FromValue<ValueT>(Value, static_cast<StructT*>(Data)->*Member); };
		return *this;
	}

private:
	FScriptStruct& Struct;
};

// The one place a module registers its surface from: every entry is added
// under the owner name given here.
class FScriptRegistration
{
public:
	explicit FScriptRegistration(const TCHAR* InOwner) : Owner(InOwner) {}

	template <typename EnumT>
	const FScriptEnum& Enum(const char* Name, std::initializer_list<std::pair<const char*, EnumT>> Values,
	                        bool bBlueprintType = true)
	{
		static_assert(ScriptDetail::KindOf<EnumT>() == EScriptTypeKind::Enum, "not a script enum");
		FScriptEnum E;
		E.Name = FString(Name);
		E.bBlueprintType = bBlueprintType;
		for (const auto& [ValueName, Value] : Values)
			E.Values.Add({FString(ValueName), int64(Value)});
		return FScriptRegistry::Get().AddEnum(Owner, std::type_index(typeid(EnumT)), std::move(E));
	}

	// Fields are added through the builder; the struct is registered at once.
	template <typename StructT> TScriptStructBuilder<StructT> Struct(const char* Name, bool bBlueprintType = true)
	{
		static_assert(ScriptDetail::KindOf<StructT>() == EScriptTypeKind::Struct, "not a script struct");
		FScriptStruct S;
		S.Name = FString(Name);
		S.bBlueprintType = bBlueprintType;
		S.Ops.New = []() -> void* { return new StructT(); };
		S.Ops.Clone = [](const void* Source) -> void* { return new StructT(*static_cast<const StructT*>(Source)); };
		S.Ops.Delete = [](void* Data) { delete static_cast<StructT*>(Data); };
		const FScriptStruct& Added =
		    FScriptRegistry::Get().AddStruct(Owner, std::type_index(typeid(StructT)), std::move(S));
		return TScriptStructBuilder<StructT>(const_cast<FScriptStruct&>(Added));
	}

	// A dynamic multicast delegate type, named and described by its declaration.
	template <typename DelegateT> const FScriptEvent& Event()
	{
		static_assert(ScriptDetail::TIsDynamicDelegate<DelegateT>::Value, "not a dynamic multicast delegate");
		using FBase = std::remove_pointer_t<decltype(ScriptDetail::AsMulticast(static_cast<DelegateT*>(nullptr)))>;
		FScriptEvent E;
		E.Name = FString(DelegateT::DelegateName);
		ScriptDetail::TDelegateArgs<FBase>::Apply(
		    [&]<typename... Args>()
		    {
			    const FScriptType Types[] = {ScriptDetail::TypeOf<Args>()..., FScriptType()};
			    for (int32 Index = 0; Index < DelegateT::NumParams; ++Index)
				    E.Params.Add({FString(DelegateT::ParamNames[size_t(Index)]),
				                  FString(DelegateT::ParamTypes[size_t(Index)]), Types[Index]});
			    TArray<FScriptType> TypeList(Types, DelegateT::NumParams);
			    E.AddListener = [TypeList](void* Delegate, FScriptEventListener Listener)
			    {
				    return static_cast<DelegateT*>(Delegate)->AddLambda(
				        [TypeList, Listener = std::move(Listener)](Args... Values)
				        {
					        TArray<FScriptValue> ScriptArgs;
					        ScriptArgs.Reserve(int32(sizeof...(Args)));
					        int32 Index = 0;
					        (ScriptArgs.Add(
					             ScriptDetail::ToValue<std::remove_cvref_t<Args>>(TypeList[Index++], Values)),
					         ...);
					        Listener(ScriptArgs);
				        });
			    };
			    E.Broadcast = [](const void* Delegate, const TArray<FScriptValue>& ScriptArgs)
			    {
				    checkf(ScriptArgs.Num() == int32(sizeof...(Args)),
				           "event broadcast with a wrong number of arguments");
				    auto Natives = [&]<size_t... I>(std::index_sequence<I...>)
				    {
					    std::tuple<std::remove_cvref_t<Args>...> Values;
					    (ScriptDetail::FromValue(ScriptArgs[int32(I)], std::get<I>(Values)), ...);
					    static_cast<const DelegateT*>(Delegate)->Broadcast(std::get<I>(Values)...);
				    };
				    Natives(std::index_sequence_for<Args...>{});
			    };
		    });
		E.RemoveListener = [](void* Delegate, FDelegateHandle Handle)
		{ return static_cast<DelegateT*>(Delegate)->Remove(Handle); };
		E.Clear = [](void* Delegate) { static_cast<DelegateT*>(Delegate)->Clear(); };
		E.IsBound = [](const void* Delegate) { return static_cast<const DelegateT*>(Delegate)->IsBound(); };
		return FScriptRegistry::Get().AddEvent(Owner, std::type_index(typeid(DelegateT)), std::move(E));
	}

	// The class is registered at once; functions and properties are added
	// through the builder.
	template <typename ClassT> TScriptClassBuilder<ClassT> Class(const char* Name, const char* BaseName)
	{
		static_assert(std::is_base_of_v<UObject, ClassT>, "script classes are UObject classes");
		FScriptClass C;
		C.Name = FString(Name);
		C.BaseName = FString(BaseName);
		C.IsInstance = [](const UObject* Object) { return dynamic_cast<const ClassT*>(Object) != nullptr; };
		if constexpr (std::is_base_of_v<AActor, ClassT> && std::is_default_constructible_v<ClassT>)
			C.Spawn = []() -> UObject*
			{
				UWorld* World = GEngine ? GEngine->GetWorld() : nullptr;
				return World ? World->SpawnActor<ClassT>() : nullptr;
			};
		FScriptClass& Added = FScriptRegistry::Get().AddClass(Owner, std::type_index(typeid(ClassT)), std::move(C));
		return TScriptClassBuilder<ClassT>(Added);
	}

	int32 Unregister() { return FScriptRegistry::Get().UnregisterOwner(Owner); }
	const FString& GetOwner() const { return Owner; }

private:
	FString Owner;
};

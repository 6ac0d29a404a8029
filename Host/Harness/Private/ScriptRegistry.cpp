#include "Harness/ScriptRegistry.h"

#include "Components/PoseableMeshComponent.h"
#include "Components/SkeletalMeshComponent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

DEFINE_LOG_CATEGORY(LogScript)

// ---- Types and values ----

FString FScriptType::GetName() const
{
	switch (Kind)
	{
	case EScriptTypeKind::Void:
		return TEXT("void");
	case EScriptTypeKind::Bool:
		return TEXT("bool");
	case EScriptTypeKind::Int32:
		return TEXT("int32");
	case EScriptTypeKind::Int64:
		return TEXT("int64");
	case EScriptTypeKind::Float:
		return TEXT("float");
	case EScriptTypeKind::Double:
		return TEXT("double");
	case EScriptTypeKind::Enum:
		return Enum ? Enum->Name : FString(TEXT("enum"));
	case EScriptTypeKind::String:
		return TEXT("FString");
	case EScriptTypeKind::Bytes:
		return TEXT("TArray<uint8>");
	case EScriptTypeKind::StringArray:
		return TEXT("TArray<FString>");
	case EScriptTypeKind::Struct:
		return Struct ? Struct->Name : FString(TEXT("struct"));
	case EScriptTypeKind::Object:
		return Class ? Class->Name : FString(TEXT("UObject"));
	case EScriptTypeKind::Event:
		return Event ? Event->Name : FString(TEXT("event"));
	}
	return FString();
}

FScriptStructValue::FScriptStructValue(const FScriptStruct* InStruct) : Struct(InStruct)
{
	check(Struct && Struct->Ops.New);
	Data = Struct->Ops.New();
}

FScriptStructValue FScriptStructValue::Adopt(const FScriptStruct* InStruct, void* InData)
{
	check(InStruct && InData);
	FScriptStructValue Value;
	Value.Struct = InStruct;
	Value.Data = InData;
	return Value;
}

FScriptStructValue::FScriptStructValue(const FScriptStructValue& Other) : Struct(Other.Struct)
{
	if (Other.Data)
		Data = Struct->Ops.Clone(Other.Data);
}

FScriptStructValue::FScriptStructValue(FScriptStructValue&& Other) noexcept
    : Struct(std::exchange(Other.Struct, nullptr)), Data(std::exchange(Other.Data, nullptr))
{
}

FScriptStructValue& FScriptStructValue::operator=(const FScriptStructValue& Other)
{
	if (this != &Other)
	{
		void* Copy = Other.Data ? Other.Struct->Ops.Clone(Other.Data) : nullptr;
		Release();
		Struct = Other.Struct;
		Data = Copy;
	}
	return *this;
}

FScriptStructValue& FScriptStructValue::operator=(FScriptStructValue&& Other) noexcept
{
	if (this != &Other)
	{
		Release();
		Struct = std::exchange(Other.Struct, nullptr);
		Data = std::exchange(Other.Data, nullptr);
	}
	return *this;
}

FScriptStructValue::~FScriptStructValue()
{
	Release();
}

void FScriptStructValue::Release()
{
	if (Data)
		Struct->Ops.Delete(std::exchange(Data, nullptr));
}

bool operator==(const FScriptStructValue& A, const FScriptStructValue& B)
{
	if (A.Struct != B.Struct)
		return false;
	if (!A.Data || !B.Data)
		return A.Data == B.Data;
	for (const FScriptField& Field : A.Struct->Fields)
		if (!(Field.Get(A.Data) == Field.Get(B.Data)))
			return false;
	return true;
}

FScriptValue FScriptValue::MakeDefault(const FScriptType& Type)
{
	switch (Type.Kind)
	{
	case EScriptTypeKind::Bool:
		return FScriptValue(false);
	case EScriptTypeKind::Int32:
		return FScriptValue(int32(0));
	case EScriptTypeKind::Int64:
		return FScriptValue(int64(0));
	case EScriptTypeKind::Float:
		return FScriptValue(0.0f);
	case EScriptTypeKind::Double:
		return FScriptValue(0.0);
	case EScriptTypeKind::Enum:
		return FScriptValue(FScriptEnumValue{});
	case EScriptTypeKind::String:
		return FScriptValue(FString());
	case EScriptTypeKind::Bytes:
		return FScriptValue(TArray<uint8>());
	case EScriptTypeKind::StringArray:
		return FScriptValue(TArray<FString>());
	case EScriptTypeKind::Struct:
		return FScriptValue(FScriptStructValue(Type.Struct));
	case EScriptTypeKind::Object:
		return FScriptValue(static_cast<UObject*>(nullptr));
	case EScriptTypeKind::Void:
	case EScriptTypeKind::Event:
		break;
	}
	return FScriptValue();
}

bool FScriptValue::Matches(const FScriptType& Type) const
{
	switch (Type.Kind)
	{
	case EScriptTypeKind::Bool:
		return Is<bool>();
	case EScriptTypeKind::Int32:
		return Is<int32>();
	case EScriptTypeKind::Int64:
		return Is<int64>();
	case EScriptTypeKind::Float:
		return Is<float>();
	case EScriptTypeKind::Double:
		return Is<double>();
	case EScriptTypeKind::Enum:
		return Is<FScriptEnumValue>();
	case EScriptTypeKind::String:
		return Is<FString>();
	case EScriptTypeKind::Bytes:
		return Is<TArray<uint8>>();
	case EScriptTypeKind::StringArray:
		return Is<TArray<FString>>();
	case EScriptTypeKind::Struct:
		return Is<FScriptStructValue>() && As<FScriptStructValue>().GetStruct() == Type.Struct &&
		       As<FScriptStructValue>().GetData();
	case EScriptTypeKind::Object:
		return Is<UObject*>();
	case EScriptTypeKind::Void:
	case EScriptTypeKind::Event:
		return IsEmpty();
	}
	return false;
}

// ---- Descriptors ----

const TCHAR* LexToString(EScriptParamDirection Direction)
{
	switch (Direction)
	{
	case EScriptParamDirection::Out:
		return TEXT("out");
	case EScriptParamDirection::Ref:
		return TEXT("ref");
	default:
		return TEXT("in");
	}
}

const TCHAR* LexToString(EScriptPropertyAccess Access)
{
	switch (Access)
	{
	case EScriptPropertyAccess::ReadWrite:
		return TEXT("read-write");
	case EScriptPropertyAccess::Editable:
		return TEXT("editable");
	case EScriptPropertyAccess::Assignable:
		return TEXT("assignable");
	default:
		return TEXT("read-only");
	}
}

bool FScriptEnum::FindValue(const FString& InName, int64& OutValue) const
{
	for (const FScriptEnumEntry& Entry : Values)
		if (Entry.Name.Equals(InName, ESearchCase::CaseSensitive))
		{
			OutValue = Entry.Value;
			return true;
		}
	return false;
}

const FString* FScriptEnum::FindName(int64 Value) const
{
	for (const FScriptEnumEntry& Entry : Values)
		if (Entry.Value == Value)
			return &Entry.Name;
	return nullptr;
}

const FScriptField* FScriptStruct::FindField(const FString& InName) const
{
	return Fields.FindByPredicate([&](const FScriptField& F)
	                              { return F.Name.Equals(InName, ESearchCase::CaseSensitive); });
}

const FScriptFunction* FScriptClass::FindFunction(const FString& InName) const
{
	for (const auto& Function : Functions)
		if (Function->Name.Equals(InName, ESearchCase::CaseSensitive))
			return Function.get();
	return nullptr;
}

const FScriptProperty* FScriptClass::FindProperty(const FString& InName) const
{
	return Properties.FindByPredicate([&](const FScriptProperty& P)
	                                  { return P.Name.Equals(InName, ESearchCase::CaseSensitive); });
}

void FScriptFunction::Call(UObject* Self, TArray<FScriptValue>& Args, FScriptValue& Result) const
{
	checkf(Args.Num() == Params.Num(), "script call with a wrong number of arguments");
	for (int32 Index = 0; Index < Params.Num(); ++Index)
		checkf(Args[Index].Matches(Params[Index].Type), "script call with an argument of another type");
	if (bStatic)
		Self = nullptr;
	else
		checkf(Self && Class && Class->IsInstance(Self), "script method called without an object of its class");
	Result = FScriptValue();
	Thunk(Self, Args, Result);
}

TArray<FScriptValue> FScriptFunction::MakeDefaultFrame() const
{
	TArray<FScriptValue> Frame;
	Frame.Reserve(Params.Num());
	for (const FScriptParam& Param : Params)
		Frame.Add(Param.bHasDefault && Param.Direction != EScriptParamDirection::Out
		              ? Param.DefaultValue
		              : FScriptValue::MakeDefault(Param.Type));
	return Frame;
}

int32 FScriptFunction::FindParam(const FString& InName) const
{
	return Params.IndexOfByPredicate([&](const FScriptParam& P)
	                                 { return P.Name.Equals(InName, ESearchCase::CaseSensitive); });
}

// ---- Registry ----

namespace
{
template <typename ClassT> FScriptClass EngineClass(const TCHAR* Name, const TCHAR* BaseName)
{
	FScriptClass C;
	C.Name = Name;
	C.BaseName = BaseName;
	C.Category = TEXT("Engine");
	C.IsInstance = [](const UObject* Object) { return dynamic_cast<const ClassT*>(Object) != nullptr; };
	return C;
}
} // namespace

FScriptRegistry::FScriptRegistry()
{
	const auto Add = [this](std::type_index Type, FScriptClass Class) {
		EngineClasses.push_back({FString(TEXT("Engine")), Type, std::make_unique<FScriptClass>(std::move(Class))});
	};
	Add(std::type_index(typeid(UPoseableMeshComponent)),
	    EngineClass<UPoseableMeshComponent>(TEXT("UPoseableMeshComponent"), TEXT("USkinnedMeshComponent")));
	Add(std::type_index(typeid(USkeletalMeshComponent)),
	    EngineClass<USkeletalMeshComponent>(TEXT("USkeletalMeshComponent"), TEXT("USkinnedMeshComponent")));
}

FScriptRegistry& FScriptRegistry::Get()
{
	static FScriptRegistry* const Registry = new FScriptRegistry;
	return *Registry;
}

namespace
{
template <typename T> void CheckNameFree(const std::vector<T>& Entries, const FString& Name)
{
	for (const auto& Entry : Entries)
		checkf(!Entry.Item->Name.Equals(Name, ESearchCase::CaseSensitive),
		       "a script entry of this kind is already registered under that name");
}

template <typename T> const T* FindByType(const std::vector<T>& Entries, std::type_index Type)
{
	for (const auto& Entry : Entries)
		if (Entry.Type == Type)
			return &Entry;
	return nullptr;
}

template <typename T> const T* FindByName(const std::vector<T>& Entries, const FString& Name)
{
	for (const auto& Entry : Entries)
		if (Entry.Item->Name.Equals(Name, ESearchCase::CaseSensitive))
			return &Entry;
	return nullptr;
}

template <typename T> auto Items(const std::vector<T>& Entries)
{
	TArray<const std::remove_cvref_t<decltype(*Entries.front().Item)>*> Out;
	Out.Reserve(int32(Entries.size()));
	for (const auto& Entry : Entries)
		Out.Add(Entry.Item.get());
	return Out;
}

template <typename T> int32 RemoveOwner(std::vector<T>& Entries, const FString& Owner)
{
	return int32(
	    std::erase_if(Entries, [&](const T& Entry) { return Entry.Owner.Equals(Owner, ESearchCase::IgnoreCase); }));
}
} // namespace

const FScriptEnum& FScriptRegistry::AddEnum(const FString& Owner, std::type_index Type, FScriptEnum Enum)
{
	CheckNameFree(Enums, Enum.Name);
	Enums.push_back({Owner, Type, std::make_unique<FScriptEnum>(std::move(Enum))});
	return *Enums.back().Item;
}

const FScriptStruct& FScriptRegistry::AddStruct(const FString& Owner, std::type_index Type, FScriptStruct Struct)
{
	CheckNameFree(Structs, Struct.Name);
	Structs.push_back({Owner, Type, std::make_unique<FScriptStruct>(std::move(Struct))});
	return *Structs.back().Item;
}

const FScriptEvent& FScriptRegistry::AddEvent(const FString& Owner, std::type_index Type, FScriptEvent Event)
{
	CheckNameFree(Events, Event.Name);
	Events.push_back({Owner, Type, std::make_unique<FScriptEvent>(std::move(Event))});
	return *Events.back().Item;
}

FScriptClass& FScriptRegistry::AddClass(const FString& Owner, std::type_index Type, FScriptClass Class)
{
	CheckNameFree(Classes, Class.Name);
	Classes.push_back({Owner, Type, std::make_unique<FScriptClass>(std::move(Class))});
	return *Classes.back().Item;
}

int32 FScriptRegistry::UnregisterOwner(const FString& Owner)
{
	// Classes first: their functions and properties refer to the other kinds.
	int32 Removed = RemoveOwner(Classes, Owner);
	Removed += RemoveOwner(Events, Owner);
	Removed += RemoveOwner(Structs, Owner);
	Removed += RemoveOwner(Enums, Owner);
	return Removed;
}

const FScriptEnum* FScriptRegistry::FindEnum(std::type_index Type) const
{
	const auto* Entry = FindByType(Enums, Type);
	return Entry ? Entry->Item.get() : nullptr;
}

const FScriptStruct* FScriptRegistry::FindStruct(std::type_index Type) const
{
	const auto* Entry = FindByType(Structs, Type);
	return Entry ? Entry->Item.get() : nullptr;
}

const FScriptEvent* FScriptRegistry::FindEvent(std::type_index Type) const
{
	const auto* Entry = FindByType(Events, Type);
	return Entry ? Entry->Item.get() : nullptr;
}

const FScriptClass* FScriptRegistry::FindClass(std::type_index Type) const
{
	const auto* Entry = FindByType(Classes, Type);
	if (!Entry)
		Entry = FindByType(EngineClasses, Type);
	return Entry ? Entry->Item.get() : nullptr;
}

const FScriptClass* FScriptRegistry::FindClassOf(const UObject* Object) const
{
	if (!Object)
		return nullptr;
	if (const FScriptClass* Exact = FindClass(std::type_index(typeid(*Object))))
		return Exact;
	// The nearest registered base: the instance-of class none of whose
	// registered subclasses also takes the object.
	const FScriptClass* Best = nullptr;
	for (const auto& Entry : Classes)
	{
		const FScriptClass* Candidate = Entry.Item.get();
		if (!Candidate->IsInstance || !Candidate->IsInstance(Object))
			continue;
		bool bCandidateIsBelowBest = false;
		if (Best)
			for (const FScriptClass* Base = FindBaseClass(*Candidate); Base; Base = FindBaseClass(*Base))
				if (Base == Best)
					bCandidateIsBelowBest = true;
		if (!Best || bCandidateIsBelowBest)
			Best = Candidate;
	}
	return Best;
}

const FScriptEnum* FScriptRegistry::FindEnum(const FString& Name) const
{
	const auto* Entry = FindByName(Enums, Name);
	return Entry ? Entry->Item.get() : nullptr;
}

const FScriptStruct* FScriptRegistry::FindStruct(const FString& Name) const
{
	const auto* Entry = FindByName(Structs, Name);
	return Entry ? Entry->Item.get() : nullptr;
}

const FScriptEvent* FScriptRegistry::FindEvent(const FString& Name) const
{
	const auto* Entry = FindByName(Events, Name);
	return Entry ? Entry->Item.get() : nullptr;
}

const FScriptClass* FScriptRegistry::FindClass(const FString& Name) const
{
	const auto* Entry = FindByName(Classes, Name);
	if (!Entry)
		Entry = FindByName(EngineClasses, Name);
	return Entry ? Entry->Item.get() : nullptr;
}

const FScriptClass* FScriptRegistry::FindBaseClass(const FScriptClass& Class) const
{
	const FScriptClass* Base = Class.BaseName.IsEmpty() ? nullptr : FindClass(Class.BaseName);
	return Base == &Class ? nullptr : Base;
}

const FScriptFunction* FScriptRegistry::FindFunction(const FScriptClass& Class, const FString& Name) const
{
	for (const FScriptClass* C = &Class; C; C = FindBaseClass(*C))
		if (const FScriptFunction* Function = C->FindFunction(Name))
			return Function;
	return nullptr;
}

const FScriptProperty* FScriptRegistry::FindProperty(const FScriptClass& Class, const FString& Name) const
{
	for (const FScriptClass* C = &Class; C; C = FindBaseClass(*C))
		if (const FScriptProperty* Property = C->FindProperty(Name))
			return Property;
	return nullptr;
}

TArray<const FScriptEnum*> FScriptRegistry::GetEnums() const
{
	return Items(Enums);
}

TArray<const FScriptStruct*> FScriptRegistry::GetStructs() const
{
	return Items(Structs);
}

TArray<const FScriptEvent*> FScriptRegistry::GetEvents() const
{
	return Items(Events);
}

TArray<const FScriptClass*> FScriptRegistry::GetClasses() const
{
	return Items(Classes);
}

namespace
{
template <typename T> bool ParseNumber(const std::string& Text, T& Out)
{
	if (Text.empty())
		return false;
	const char* First = Text.data();
	const char* Last = First + Text.size();
	if constexpr (std::is_floating_point_v<T>)
	{
		// "5.0f" and "5.f" as C++ writes float literals.
		if (Last[-1] == 'f' || Last[-1] == 'F')
			--Last;
	}
	const auto [End, Error] = std::from_chars(First, Last, Out);
	return Error == std::errc() && End == Last;
}
} // namespace

bool FScriptRegistry::ParseDefaultText(const FScriptType& Type, const FString& Text, FScriptValue& OutValue)
{
	const std::string Utf8 = Text.TrimStartAndEnd().ToUtf8();
	switch (Type.Kind)
	{
	case EScriptTypeKind::Bool:
		if (Utf8 == "true" || Utf8 == "false")
		{
			OutValue = FScriptValue(Utf8 == "true");
			return true;
		}
		return false;
	case EScriptTypeKind::Int32:
	{
		int32 V = 0;
		if (!ParseNumber(Utf8, V))
			return false;
		OutValue = FScriptValue(V);
		return true;
	}
	case EScriptTypeKind::Int64:
	{
		int64 V = 0;
		if (!ParseNumber(Utf8, V))
			return false;
		OutValue = FScriptValue(V);
		return true;
	}
	case EScriptTypeKind::Float:
	{
		float V = 0;
		if (!ParseNumber(Utf8, V))
			return false;
		OutValue = FScriptValue(V);
		return true;
	}
	case EScriptTypeKind::Double:
	{
		double V = 0;
		if (!ParseNumber(Utf8, V))
			return false;
		OutValue = FScriptValue(V);
		return true;
	}
	case EScriptTypeKind::Enum:
	{
		int64 V = 0;
		if (!Type.Enum || !Type.Enum->FindValue(Text.TrimStartAndEnd(), V))
			return false;
		OutValue = FScriptValue(FScriptEnumValue{uint8(V)});
		return true;
	}
	case EScriptTypeKind::String:
		OutValue = FScriptValue(Text);
		return true;
	default:
		return false;
	}
}

#include "ModuleChecks.h"

#include "HeaderLexer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

namespace KelHeaderTool
{
namespace
{
struct FCheckFailure
{
	int Line = 0;
	std::string Message;
};

[[noreturn]] void Fail(int Line, std::string Message)
{
	throw FCheckFailure{Line, std::move(Message)};
}

std::string Quoted(const std::string& S)
{
	return "'" + S + "'";
}

// ---- What the engine knows ----

struct FEngineClass
{
	std::string_view Name;
	// Modules of this host may derive from it.
	bool bDerivable = false;
	bool bActor = false;
	bool bPlaceable = false;
	std::string_view Config;
	// The host's script registry knows the class (EngineScriptClasses.cpp),
	// so pointers to it may be shown to script.
	bool bScriptCarried = false;
};

// The engine's UObject classes a header may name. The traits are those of
// the engine's own markup (AActor: placeable, config=Engine).
constexpr FEngineClass EngineClasses[] = {
    {"UObject", true, false, false, ""},
    {"UBlueprintFunctionLibrary", true, false, false, ""},
    {"UBlueprintAsyncActionBase", true, false, false, ""},
    {"AActor", true, true, true, "Engine"},
    {"UClass", false, false, false, ""},
    {"UPackage", false, false, false, ""},
    {"UWorld", false, false, false, ""},
    {"UEngine", false, false, false, ""},
    {"UGameInstance", false, false, false, ""},
    {"UActorComponent", true, false, false, ""},
    {"UDataAsset", true, false, false, ""},
    {"UPrimaryDataAsset", true, false, false, ""},
    {"UAudioComponent", false, false, false, ""},
    {"USkinnedMeshComponent", false, false, false, ""},
    {"UPoseableMeshComponent", false, false, false, "", true},
    {"USoundWaveProcedural", false, false, false, ""},
    {"USceneComponent", false, false, false, ""},
    {"UPrimitiveComponent", false, false, false, ""},
    {"USkeletalMeshComponent", false, false, false, "", true},
    {"UStaticMeshComponent", false, false, false, ""},
    {"UTexture2D", false, false, false, ""},
    {"USoundBase", false, false, false, ""},
    {"USoundWave", false, false, false, ""},
    {"APawn", false, true, true, "Game"},
    {"ACharacter", false, true, true, "Game"},
};

const FEngineClass* FindEngineClass(std::string_view Name)
{
	for (const FEngineClass& C : EngineClasses)
		if (C.Name == Name)
			return &C;
	return nullptr;
}

const std::set<std::string_view>& EngineStructs()
{
	static const std::set<std::string_view> Names = {
	    "FVector",         "FVector2D",  "FVector4",     "FVector3f",     "FRotator",
	    "FQuat",           "FTransform", "FLinearColor", "FColor",        "FDateTime",
	    "FTimespan",       "FGuid",      "FIntPoint",    "FIntVector",    "FBox",
	    "FBox2D",          "FPlane",     "FMatrix",      "FRandomStream", "FSoftObjectPath",
	    "FPrimaryAssetId", "FHitResult", "FKey",         "FPoseLink",     "FComponentSpacePoseLink",
	    "FBoneReference"};
	return Names;
}

// Engine structs a module's USTRUCT may derive from: the animation-graph
// node base. Such a struct is the engine's graph's to run, never a script
// value, so it may not be BlueprintType and gets no script registration.
const std::set<std::string_view>& EngineStructBases()
{
	static const std::set<std::string_view> Names = {"FAnimNode_Base"};
	return Names;
}

// Sized scalars and engine text types the engine reflects and this host's
// registry does not carry.
const std::set<std::string_view>& EngineOnlyScalars()
{
	static const std::set<std::string_view> Names = {"int8",   "int16",  "uint8", "uint16",
	                                                 "uint32", "uint64", "FName", "FText"};
	return Names;
}

const std::set<std::string_view>& EngineTemplates()
{
	static const std::set<std::string_view> Names = {
	    "TMap",           "TSet",           "TSubclassOf", "TSoftObjectPtr",   "TSoftClassPtr",
	    "TWeakObjectPtr", "TLazyObjectPtr", "TObjectPtr",  "TScriptInterface", "TEnumAsByte"};
	return Names;
}

bool IsContainer(std::string_view Name)
{
	return Name == "TArray" || Name == "TMap" || Name == "TSet";
}

// C++'s own integer and character types: platform-sized, so not reflected.
// Type names of builtin words are joined by blanks ("unsigned int").
bool IsUnsizedBuiltin(const std::string& Name)
{
	static const std::set<std::string_view> Words = {"int",     "unsigned", "signed",  "long",     "short",
	                                                 "char",    "wchar_t",  "char8_t", "char16_t", "char32_t",
	                                                 "__int64", "__int32",  "__int16", "__int8",   "double"};
	if (Name == "double")
		return false;
	if (Name == "size_t" || Name == "std::size_t" || Name == "ptrdiff_t" || Name == "std::ptrdiff_t")
		return true;
	size_t Start = 0;
	while (Start < Name.size())
	{
		const size_t End = std::min(Name.find(' ', Start), Name.size());
		if (!Words.count(std::string_view(Name).substr(Start, End - Start)))
			return false;
		Start = End + 1;
	}
	return !Name.empty();
}

const char* const HostCarries = "it carries bool, int32, int64, float, double, FString, TArray<uint8>, "
                                "TArray<FString>, the module's UENUMs and USTRUCTs, pointers to the module's "
                                "UCLASSes and to the engine's UPoseableMeshComponent and "
                                "USkeletalMeshComponent, and dynamic multicast delegates as BlueprintAssignable "
                                "properties";

// ---- Specifier sets ----

enum class ESpecifierUse
{
	Honoured,
	Ignored,     // the engine's, without meaning in this host
	Unsupported, // the engine's, but this host cannot honour it
};

using FSpecifierTable = std::vector<std::pair<std::string_view, ESpecifierUse>>;

const FSpecifierTable& ClassSpecifiers()
{
	using E = ESpecifierUse;
	static const FSpecifierTable Table = {{"BlueprintType", E::Honoured},
	                                      {"NotBlueprintType", E::Honoured},
	                                      {"Blueprintable", E::Honoured},
	                                      {"NotBlueprintable", E::Honoured},
	                                      {"Placeable", E::Honoured},
	                                      {"NotPlaceable", E::Honoured},
	                                      {"Config", E::Honoured},
	                                      {"Category", E::Honoured},
	                                      {"DisplayName", E::Honoured},
	                                      {"Abstract", E::Ignored},
	                                      {"Transient", E::Ignored},
	                                      {"NonTransient", E::Ignored},
	                                      {"MinimalAPI", E::Ignored},
	                                      {"DefaultToInstanced", E::Ignored},
	                                      {"EditInlineNew", E::Ignored},
	                                      {"NotEditInlineNew", E::Ignored},
	                                      {"HideCategories", E::Ignored},
	                                      {"ShowCategories", E::Ignored},
	                                      {"HideDropdown", E::Ignored},
	                                      {"Hidden", E::Ignored},
	                                      {"Deprecated", E::Ignored},
	                                      {"HideFunctions", E::Ignored},
	                                      {"ShowFunctions", E::Ignored},
	                                      {"AutoExpandCategories", E::Ignored},
	                                      {"AutoCollapseCategories", E::Ignored},
	                                      {"DontAutoCollapseCategories", E::Ignored},
	                                      {"CollapseCategories", E::Ignored},
	                                      {"DontCollapseCategories", E::Ignored},
	                                      {"AdvancedClassDisplay", E::Ignored},
	                                      {"ConversionRoot", E::Ignored},
	                                      {"Const", E::Ignored},
	                                      {"PerObjectConfig", E::Ignored},
	                                      {"ConfigDoNotCheckDefaults", E::Ignored},
	                                      {"DefaultConfig", E::Ignored},
	                                      {"GlobalUserConfig", E::Ignored},
	                                      {"ProjectUserConfig", E::Ignored},
	                                      {"ClassGroup", E::Ignored},
	                                      {"SparseClassDataTypes", E::Ignored},
	                                      {"Within", E::Unsupported},
	                                      {"Intrinsic", E::Unsupported},
	                                      {"NoExport", E::Unsupported},
	                                      {"CustomConstructor", E::Unsupported},
	                                      {"ComponentWrapperClass", E::Unsupported}};
	return Table;
}

const FSpecifierTable& StructSpecifiers()
{
	using E = ESpecifierUse;
	static const FSpecifierTable Table = {{"BlueprintType", E::Honoured},
	                                      {"NotBlueprintType", E::Honoured},
	                                      {"DisplayName", E::Honoured},
	                                      {"Atomic", E::Ignored},
	                                      {"Immutable", E::Ignored},
	                                      {"BlueprintInternalUseOnly", E::Ignored},
	                                      {"BlueprintInternalUseOnlyHierarchical", E::Ignored},
	                                      {"NoExport", E::Unsupported}};
	return Table;
}

const FSpecifierTable& EnumSpecifiers()
{
	using E = ESpecifierUse;
	static const FSpecifierTable Table = {
	    {"BlueprintType", E::Honoured}, {"DisplayName", E::Honoured}, {"Flags", E::Ignored}};
	return Table;
}

const FSpecifierTable& PropertySpecifiers()
{
	using E = ESpecifierUse;
	static const FSpecifierTable Table = {{"EditAnywhere", E::Honoured},
	                                      {"EditDefaultsOnly", E::Honoured},
	                                      {"EditInstanceOnly", E::Honoured},
	                                      {"VisibleAnywhere", E::Honoured},
	                                      {"VisibleDefaultsOnly", E::Honoured},
	                                      {"VisibleInstanceOnly", E::Honoured},
	                                      {"BlueprintReadWrite", E::Honoured},
	                                      {"BlueprintReadOnly", E::Honoured},
	                                      {"BlueprintAssignable", E::Honoured},
	                                      {"Category", E::Honoured},
	                                      {"DisplayName", E::Honoured},
	                                      {"BlueprintCallable", E::Ignored},
	                                      {"BlueprintAuthorityOnly", E::Ignored},
	                                      {"Config", E::Ignored},
	                                      {"GlobalConfig", E::Ignored},
	                                      {"Localized", E::Ignored},
	                                      {"Transient", E::Ignored},
	                                      {"DuplicateTransient", E::Ignored},
	                                      {"NonPIETransient", E::Ignored},
	                                      {"NonPIEDuplicateTransient", E::Ignored},
	                                      {"TextExportTransient", E::Ignored},
	                                      {"Export", E::Ignored},
	                                      {"EditFixedSize", E::Ignored},
	                                      {"NoClear", E::Ignored},
	                                      {"EditInline", E::Ignored},
	                                      {"Instanced", E::Ignored},
	                                      {"SimpleDisplay", E::Ignored},
	                                      {"AdvancedDisplay", E::Ignored},
	                                      {"SaveGame", E::Ignored},
	                                      {"SkipSerialization", E::Ignored},
	                                      {"AssetRegistrySearchable", E::Ignored},
	                                      {"Interp", E::Ignored},
	                                      {"NonTransactional", E::Ignored},
	                                      {"Replicated", E::Ignored},
	                                      {"ReplicatedUsing", E::Ignored},
	                                      {"NotReplicated", E::Ignored},
	                                      {"RepRetry", E::Ignored},
	                                      {"BlueprintGetter", E::Unsupported},
	                                      {"BlueprintSetter", E::Unsupported}};
	return Table;
}

const FSpecifierTable& FunctionSpecifiers()
{
	using E = ESpecifierUse;
	static const FSpecifierTable Table = {{"BlueprintCallable", E::Honoured},
	                                      {"BlueprintPure", E::Honoured},
	                                      {"Category", E::Honoured},
	                                      {"DisplayName", E::Honoured},
	                                      {"BlueprintAuthorityOnly", E::Ignored},
	                                      {"BlueprintCosmetic", E::Ignored},
	                                      {"CallInEditor", E::Ignored},
	                                      {"Exec", E::Ignored},
	                                      {"SealedEvent", E::Ignored},
	                                      {"Reliable", E::Ignored},
	                                      {"Unreliable", E::Ignored},
	                                      {"BlueprintInternalUseOnly", E::Ignored},
	                                      {"BlueprintImplementableEvent", E::Unsupported},
	                                      {"BlueprintNativeEvent", E::Unsupported},
	                                      {"Server", E::Unsupported},
	                                      {"Client", E::Unsupported},
	                                      {"NetMulticast", E::Unsupported},
	                                      {"WithValidation", E::Unsupported},
	                                      {"ServiceRequest", E::Unsupported},
	                                      {"ServiceResponse", E::Unsupported},
	                                      {"CustomThunk", E::Unsupported},
	                                      {"BlueprintGetter", E::Unsupported},
	                                      {"BlueprintSetter", E::Unsupported}};
	return Table;
}

// Refuses unknown and unsupported specifiers; What is "class", "struct",
// "enum", "variable" or "function", as the engine names them.
void CheckSpecifiers(const FSpecifierList& List, const FSpecifierTable& Table, const char* What)
{
	for (const FSpecifier& Item : List.Items)
	{
		const auto Found = std::find_if(Table.begin(), Table.end(),
		                                [&](const auto& Entry) { return EqualsIgnoringCase(Entry.first, Item.Key); });
		if (Found == Table.end())
			Fail(Item.Line, "Unknown " + std::string(What) + " specifier " + Quoted(Item.Key));
		if (Found->second == ESpecifierUse::Unsupported)
			Fail(Item.Line, "The " + std::string(What) + " specifier " + Quoted(Item.Key) +
			                    " is not supported by this host's header tool");
		const bool bNeedsValue = EqualsIgnoringCase(Item.Key, "Category") || EqualsIgnoringCase(Item.Key, "Config") ||
		                         EqualsIgnoringCase(Item.Key, "DisplayName");
		if (bNeedsValue && (!Item.bHasValue || Item.Value.empty()))
			Fail(Item.Line, "The specifier " + Quoted(Item.Key) + " needs a value");
	}
}

std::optional<std::string> ValueOf(const FSpecifierList& List, std::string_view Key)
{
	if (const FSpecifier* Item = List.Find(Key))
		return Item->Value;
	return std::nullopt;
}

bool HasMeta(const FMetadata& Meta, std::string_view Key)
{
	return std::any_of(Meta.begin(), Meta.end(),
	                   [&](const auto& Entry) { return EqualsIgnoringCase(Entry.first, Key); });
}

// ---- Literals ----

bool ParseInteger(std::string Text, bool bNegative, long double Limit, std::string& Out)
{
	Text.erase(std::remove(Text.begin(), Text.end(), '\''), Text.end());
	while (!Text.empty() && std::string_view("uUlLzZ").find(Text.back()) != std::string_view::npos)
		Text.pop_back();
	int Base = 10;
	size_t Start = 0;
	if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
		Base = 16, Start = 2;
	else if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'b' || Text[1] == 'B'))
		Base = 2, Start = 2;
	else if (Text.size() > 1 && Text[0] == '0')
		Base = 8, Start = 1;
	unsigned long long Value = 0;
	const char* First = Text.data() + Start;
	const char* Last = Text.data() + Text.size();
	const auto [End, Error] = std::from_chars(First, Last, Value, Base);
	if (Error != std::errc() || End != Last || First == Last)
		return false;
	if ((long double)Value > Limit + (bNegative ? 1 : 0))
		return false;
	Out = (bNegative && Value != 0 ? "-" : "") + std::to_string(Value);
	return true;
}

bool ParseFloating(std::string Text, bool bNegative, bool bDouble, std::string& Out)
{
	Text.erase(std::remove(Text.begin(), Text.end(), '\''), Text.end());
	const bool bHex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
	if (!bHex && !Text.empty() &&
	    (Text.back() == 'f' || Text.back() == 'F' || Text.back() == 'l' || Text.back() == 'L'))
		Text.pop_back();
	double Value = 0;
	const char* First = Text.data() + (bHex ? 2 : 0);
	const char* Last = Text.data() + Text.size();
	const auto [End, Error] =
	    std::from_chars(First, Last, Value, bHex ? std::chars_format::hex : std::chars_format::general);
	if (Error != std::errc() || End != Last || First == Last || !std::isfinite(Value))
		return false;
	if (!bDouble && std::fabs(Value) > double(std::numeric_limits<float>::max()))
		return false;
	char Buffer[512];
	std::snprintf(Buffer, sizeof(Buffer), "%f", bNegative ? -Value : Value);
	Out = Buffer;
	return true;
}

bool IsStringToken(const std::string& Token)
{
	const size_t Quote = Token.find('"');
	return Quote != std::string::npos && Token.back() == '"';
}

// ---- Module tables ----

struct FTypeEntry
{
	const FHeaderDecl* Header = nullptr;
	int Line = 0;
};

class FModuleChecker
{
public:
	explicit FModuleChecker(std::vector<FHeaderDecl>& InHeaders) : Headers(InHeaders) {}

	bool Run(std::vector<FDiagnostic>& Errors)
	{
		for (FHeaderDecl& H : Headers)
			Guard(H, Errors, [&] { CollectNames(H); });
		for (FHeaderDecl& H : Headers)
			Guard(H, Errors, [&] { CheckHeader(H); });
		return Errors.empty();
	}

private:
	template <typename F> void Guard(FHeaderDecl& H, std::vector<FDiagnostic>& Errors, F&& Body)
	{
		if (Failed.count(&H))
			return;
		try
		{
			Body();
		}
		catch (const FCheckFailure& Failure)
		{
			Errors.push_back({H.Path, Failure.Line, Failure.Message});
			Failed.insert(&H);
		}
	}

	void AddName(const FHeaderDecl& H, const std::string& Name, int Line)
	{
		const auto [It, bAdded] = Names.emplace(Name, FTypeEntry{&H, Line});
		if (!bAdded)
			Fail(Line, Quoted(Name) + " is declared twice in the module (first at " + It->second.Header->Path + "(" +
			               std::to_string(It->second.Line) + "))");
		if (FindEngineClass(Name) || EngineStructs().count(Name))
			Fail(Line, Quoted(Name) + " is the name of an engine type");
	}

	void CollectNames(FHeaderDecl& H)
	{
		for (FEnumDecl& E : H.Enums)
		{
			AddName(H, E.Name, E.Line);
			Enums[E.Name] = &E;
		}
		for (FStructDecl& S : H.Structs)
		{
			AddName(H, S.Name, S.Line);
			Structs[S.Name] = &S;
		}
		for (FClassDecl& C : H.Classes)
		{
			AddName(H, C.Name, C.Line);
			Classes[C.Name] = &C;
		}
		for (FDelegateDecl& D : H.Delegates)
		{
			AddName(H, D.Name, D.Line);
			Delegates[D.Name] = &D;
		}
	}

	void CheckHeader(FHeaderDecl& H)
	{
		for (FEnumDecl& E : H.Enums)
			CheckEnum(E);
		for (FStructDecl& S : H.Structs)
			CheckStruct(S);
		for (FDelegateDecl& D : H.Delegates)
			CheckDelegate(D);
		for (FClassDecl& C : H.Classes)
			CheckClass(C);
	}

	// ---- Types ----

	enum class EUse
	{
		Param,
		Return,
		Property,
		DelegateParam,
	};

	// Resolves Type.Kind. Refusals of the engine always apply; those of this
	// host only when the type is shown to script (bForScript).
	void ResolveType(FTypeRef& Type, EUse Use, bool bForScript, const std::string& Subject)
	{
		const int Line = Type.Line;
		const std::string& Name = Type.Name;
		auto HostRefuses = [&]()
		{
			if (bForScript)
				Fail(Line, "Type " + Quoted(Type.Text) + " of " + Subject +
				               " is valid for the engine, but this host's script registry cannot carry it; " +
				               HostCarries);
			Type.Kind = ETypeKind::Unresolved;
		};
		if (Type.bRValueRef)
			Fail(Line, "Type " + Quoted(Type.Text) + " of " + Subject + ": rvalue references are not supported");
		if (IsUnsizedBuiltin(Name))
			Fail(Line, "Type " + Quoted(Name) + " of " + Subject +
			               " is not supported by blueprint: use a sized type (int32, int64, uint8, ...)");
		if (Name == "void")
		{
			if (Use == EUse::Return && Type.Pointers == 0 && !Type.bLValueRef)
			{
				Type.Kind = ETypeKind::Void;
				return;
			}
			if (Type.Pointers > 0)
				Fail(Line,
				     "Inappropriate '*' on variable of type 'void', cannot have an exposed pointer to this type (" +
				         Subject + ")");
			Fail(Line, "'void' is not a type for " + Subject);
		}
		if (Use == EUse::Property)
		{
			if (Type.bConst || Type.bConstPointer)
				Fail(Line, "Const properties are not supported (" + Subject + ")");
			if (Type.bLValueRef)
				Fail(Line, "A property cannot be a reference (" + Subject + ")");
		}
		if (Use == EUse::Return && Type.IsMutableRef())
			Fail(Line, "A UFUNCTION cannot return a non-const reference (" + Subject + ")");

		const bool bModuleClass = Classes.count(Name) != 0;
		const FEngineClass* EngineClass = FindEngineClass(Name);
		if (Type.Pointers > 1)
			Fail(Line, "Type " + Quoted(Type.Text) + " of " + Subject +
			               ": only one level of pointer indirection is supported");
		if (Type.Pointers == 1)
		{
			if (bModuleClass)
			{
				Type.Kind = ETypeKind::Object;
				return;
			}
			if (EngineClass && EngineClass->bScriptCarried)
			{
				Type.Kind = ETypeKind::Object;
				return;
			}
			if (EngineClass)
				return HostRefuses();
			if (!IsKnownName(Name))
				Unrecognized(Type, Subject);
			Fail(Line, "Inappropriate '*' on variable of type " + Quoted(Name) +
			               ", cannot have an exposed pointer to this type (" + Subject + ")");
		}
		if (bModuleClass || EngineClass)
			Fail(Line,
			     "Class " + Quoted(Name) + " of " + Subject + " can only be used through a pointer (" + Name + "*)");
		if (!Type.Args.empty() && !(Name == "TArray" || EngineTemplates().count(Name) || IsContainer(Name)))
			Fail(Line, "Type " + Quoted(Type.Text) + " of " + Subject + ": " + Quoted(Name) + " is not a template");

		if (Name == "bool")
			Type.Kind = ETypeKind::Bool;
		else if (Name == "int32")
			Type.Kind = ETypeKind::Int32;
		else if (Name == "int64")
			Type.Kind = ETypeKind::Int64;
		else if (Name == "float")
			Type.Kind = ETypeKind::Float;
		else if (Name == "double")
			Type.Kind = ETypeKind::Double;
		else if (Name == "FString")
			Type.Kind = ETypeKind::String;
		else if (EngineOnlyScalars().count(Name) || EngineStructs().count(Name))
			return HostRefuses();
		else if (Name == "TArray" || EngineTemplates().count(Name) || IsContainer(Name))
			ResolveTemplate(Type, Subject, HostRefuses);
		else if (Enums.count(Name))
			Type.Kind = ETypeKind::Enum;
		else if (Structs.count(Name))
			Type.Kind = ETypeKind::Struct;
		else if (Delegates.count(Name))
		{
			if (Use != EUse::Property)
			{
				if (bForScript)
					Fail(Line, "Delegate type " + Quoted(Name) + " of " + Subject +
					               ": this host shows dynamic multicast delegates to script only as "
					               "BlueprintAssignable properties");
				return;
			}
			Type.Kind = ETypeKind::Event;
		}
		else
			Unrecognized(Type, Subject);

		if (Use == EUse::DelegateParam && Type.IsMutableRef() && bForScript)
			Fail(Line, "Parameter type " + Quoted(Type.Text) + " of " + Subject +
			               ": delegate parameters are passed by value or by const reference");
	}

	template <typename F> void ResolveTemplate(FTypeRef& Type, const std::string& Subject, F&& HostRefuses)
	{
		const std::string& Name = Type.Name;
		if (Name == "TArray" && Type.Args.size() != 1)
			Fail(Type.Line, "Type " + Quoted(Type.Text) + " of " + Subject + ": TArray takes one element type");
		for (FTypeRef& Arg : Type.Args)
		{
			if (IsContainer(Name) && IsContainer(Arg.Name))
				Fail(Type.Line, "Nested containers are not supported (" + Quoted(Type.Text) + ", " + Subject + ")");
			if (Arg.bConst || Arg.bLValueRef || Arg.bRValueRef)
				Fail(Type.Line, "Type " + Quoted(Type.Text) + " of " + Subject +
				                    ": container elements are plain values, not const or references");
			// The element must be a type the engine reflects; whether this
			// host carries it is judged for the whole type below.
			if (Arg.Pointers == 0 &&
			    (Arg.Name == "FString" || EngineOnlyScalars().count(Arg.Name) || EngineStructs().count(Arg.Name)))
				continue;
			if (Arg.Pointers == 1 && FindEngineClass(Arg.Name))
				continue;
			ResolveType(Arg, EUse::Param, /*bForScript=*/false, Subject);
		}
		if (Name == "TArray" && Type.Args[0].Pointers == 0 && Type.Args[0].Name == "uint8")
			Type.Kind = ETypeKind::Bytes;
		else if (Name == "TArray" && Type.Args[0].Pointers == 0 && Type.Args[0].Name == "FString")
			Type.Kind = ETypeKind::StringArray;
		else
			HostRefuses();
	}

	bool IsKnownName(const std::string& Name) const
	{
		return Name == "bool" || Name == "int32" || Name == "int64" || Name == "float" || Name == "double" ||
		       Name == "FString" || EngineOnlyScalars().count(Name) || EngineStructs().count(Name) ||
		       EngineTemplates().count(Name) || IsContainer(Name) || Enums.count(Name) || Structs.count(Name) ||
		       Delegates.count(Name);
	}

	[[noreturn]] void Unrecognized(const FTypeRef& Type, const std::string& Subject)
	{
		Fail(Type.Line, "Unrecognized type " + Quoted(Type.Name) + " of " + Subject +
		                    " - type must be a UCLASS, USTRUCT, UENUM, or global delegate.");
	}

	// ---- Defaults ----

	// The default as the editor shows it, or nullopt with Why.
	std::optional<std::string> EditorDefault(const FTypeRef& Type, const std::vector<std::string>& Tokens,
	                                         std::string& Why) const
	{
		std::vector<std::string> Toks = Tokens;
		bool bNegative = false;
		const bool bNumeric = Type.Kind == ETypeKind::Int32 || Type.Kind == ETypeKind::Int64 ||
		                      Type.Kind == ETypeKind::Float || Type.Kind == ETypeKind::Double;
		if (bNumeric && Toks.size() == 2 && (Toks[0] == "-" || Toks[0] == "+"))
		{
			bNegative = Toks[0] == "-";
			Toks.erase(Toks.begin());
		}
		const bool bNumber = Toks.size() == 1 && !Toks[0].empty() &&
		                     (std::isdigit(static_cast<unsigned char>(Toks[0][0])) || Toks[0][0] == '.');
		std::string Out;
		switch (Type.Kind)
		{
		case ETypeKind::Bool:
			if (Toks.size() == 1 && (Toks[0] == "true" || Toks[0] == "false"))
				return Toks[0];
			Why = "a bool default is true or false";
			return std::nullopt;
		case ETypeKind::Int32:
		case ETypeKind::Int64:
		{
			const long double Limit = Type.Kind == ETypeKind::Int32 ? (long double)std::numeric_limits<int32_t>::max()
			                                                        : (long double)std::numeric_limits<int64_t>::max();
			if (bNumber && ParseInteger(Toks[0], bNegative, Limit, Out))
				return Out;
			Why = "an integer default is an integer literal within the range of " + Type.Name;
			return std::nullopt;
		}
		case ETypeKind::Float:
		case ETypeKind::Double:
			if (bNumber && ParseFloating(Toks[0], bNegative, Type.Kind == ETypeKind::Double, Out))
				return Out;
			Why = "a floating-point default is a number literal";
			return std::nullopt;
		case ETypeKind::String:
		{
			// "..." | TEXT("...") | FString() | FString(TEXT("...")) | FString("...")
			std::vector<std::string> Inner = Toks;
			if (Inner.size() >= 3 && Inner[0] == "FString" && Inner[1] == "(" && Inner.back() == ")")
			{
				Inner = std::vector<std::string>(Inner.begin() + 2, Inner.end() - 1);
				if (Inner.empty())
					return std::string();
			}
			if (Inner.size() == 4 && Inner[0] == "TEXT" && Inner[1] == "(" && Inner[3] == ")" &&
			    Inner[2].front() == '"')
				Inner = {Inner[2]};
			if (Inner.size() == 1 && IsStringToken(Inner[0]) && DecodeStringLiteral(Inner[0], Out))
				return Out;
			Why = "a string default is TEXT(\"...\"), \"...\" or FString()";
			return std::nullopt;
		}
		case ETypeKind::Enum:
		{
			const FEnumDecl& E = *Enums.at(Type.Name);
			std::string Value;
			if (Toks.size() == 3 && Toks[0] == E.Name && Toks[1] == "::")
				Value = Toks[2];
			else if (Toks.size() == 1 && !E.bScoped)
				Value = Toks[0];
			if (!Value.empty() && std::find(E.Values.begin(), E.Values.end(), Value) != E.Values.end())
				return Value;
			Why = "an enum default is one of the values of " + E.Name + " (" + E.Name + "::Value)";
			return std::nullopt;
		}
		case ETypeKind::Object:
			Why = "this host's script registry carries no default for an object parameter";
			return std::nullopt;
		default:
			Why = "this host's script registry carries defaults of bool, number, string and enum parameters only";
			return std::nullopt;
		}
	}

	// ---- Declarations ----

	void CheckEnum(FEnumDecl& E)
	{
		CheckSpecifiers(E.Specifiers, EnumSpecifiers(), "enum");
		E.bBlueprintType = E.Specifiers.Has("BlueprintType");
		if (E.Underlying != "uint8")
		{
			if (E.bBlueprintType)
				Fail(E.Line,
				     "Invalid BlueprintType enum base - currently only uint8 supported (enum " + Quoted(E.Name) + ")");
			Fail(E.Line, "UENUM " + Quoted(E.Name) +
			                 " must be stored in one byte for this host's script registry: "
			                 "declare it 'enum class " +
			                 E.Name + " : uint8'");
		}
		if (E.Values.empty())
			Fail(E.Line, "UENUM " + Quoted(E.Name) + " has no values");
	}

	void CheckPrefix(const std::string& Name, char Prefix, const char* What, int Line, const std::string& Reason)
	{
		if (Name.size() < 2 || Name[0] != Prefix)
			Fail(Line, std::string(What) + " " + Quoted(Name) + " has an invalid Unreal prefix, expecting '" +
			               std::string(1, Prefix) + "'" + Reason);
	}

	void CheckStruct(FStructDecl& S)
	{
		CheckSpecifiers(S.Specifiers, StructSpecifiers(), "struct");
		CheckPrefix(S.Name, 'F', "Struct", S.Line, "");
		S.bBlueprintType = S.Specifiers.Has("BlueprintType") && !S.Specifiers.Has("NotBlueprintType");
		if (!S.Base.empty() && EngineStructBases().count(S.Base) && S.bBlueprintType)
			Fail(S.Line, "USTRUCT " + Quoted(S.Name) + " derives from " + Quoted(S.Base) +
			                 ", which this host's script registry does not carry: it cannot be BlueprintType");
		if (!S.Base.empty() && !EngineStructBases().count(S.Base))
			Fail(S.Line, "USTRUCT " + Quoted(S.Name) + " derives from " + Quoted(S.Base) +
			                 ": struct inheritance is not supported by this host's script registry");
		for (FPropertyDecl& Prop : S.Properties)
			CheckProperty(Prop, /*bStructField=*/true);
	}

	void CheckDelegate(FDelegateDecl& D)
	{
		CheckPrefix(D.Name, 'F', "Delegate", D.Line, "");
		for (FDelegateParam& Param : D.Params)
			ResolveType(Param.Type, EUse::DelegateParam, true,
			            "parameter " + Quoted(Param.Name) + " of delegate " + Quoted(D.Name));
	}

	void CheckProperty(FPropertyDecl& Prop, bool bStructField)
	{
		const FSpecifierList& Specs = Prop.Specifiers;
		CheckSpecifiers(Specs, PropertySpecifiers(), "variable");
		const std::string Subject = "property " + Quoted(Prop.Name);
		if (Prop.bStatic)
			Fail(Prop.Line, "Static member variables cannot be reflected (" + Subject + ")");
		const bool bReadOnly = Specs.Has("BlueprintReadOnly");
		const bool bReadWrite = Specs.Has("BlueprintReadWrite");
		const bool bAssignable = Specs.Has("BlueprintAssignable");
		if (bReadOnly && bReadWrite)
			Fail(Prop.Line,
			     "Cannot specify a property as being both BlueprintReadOnly and BlueprintReadWrite (" + Subject + ")");
		int NumEdit = 0;
		bool bEdit = false;
		bool bVisible = false;
		for (const char* Key : {"EditAnywhere", "EditDefaultsOnly", "EditInstanceOnly", "VisibleAnywhere",
		                        "VisibleDefaultsOnly", "VisibleInstanceOnly"})
			if (Specs.Has(Key))
			{
				++NumEdit;
				(std::string_view(Key).starts_with("Edit") ? bEdit : bVisible) = true;
			}
		if (NumEdit > 1)
			Fail(Prop.Line, "Found more than one edit/visibility specifier, only one is allowed (" + Subject + ")");
		if ((bReadOnly || bReadWrite) && Prop.Access == EAccess::Private && !HasMeta(Specs.Meta, "AllowPrivateAccess"))
			Fail(Prop.Line, std::string(bReadOnly ? "BlueprintReadOnly" : "BlueprintReadWrite") +
			                    " should not be used on private members (" + Subject + ")");

		if (bStructField)
			Prop.ScriptAccess = (bReadOnly || bReadWrite)
			                        ? (bReadOnly ? EPropertyAccess::ReadOnly : EPropertyAccess::ReadWrite)
			                        : EPropertyAccess::None;
		else if (bAssignable)
			Prop.ScriptAccess = EPropertyAccess::Assignable;
		else if (bReadOnly)
			Prop.ScriptAccess = EPropertyAccess::ReadOnly;
		else if (bEdit)
			Prop.ScriptAccess = EPropertyAccess::Editable;
		else if (bReadWrite)
			Prop.ScriptAccess = EPropertyAccess::ReadWrite;
		else if (bVisible)
			Prop.ScriptAccess = EPropertyAccess::ReadOnly;
		const bool bForScript = Prop.ScriptAccess != EPropertyAccess::None;

		if (bForScript && Prop.bBitfield)
			Fail(Prop.Line, "Bitfield " + Subject + " cannot be carried by this host's script registry");
		if (bForScript && Prop.bArray)
			Fail(Prop.Line, "Fixed-size array " + Subject + " cannot be carried by this host's script registry");
		ResolveType(Prop.Type, EUse::Property, bForScript, Subject);
		const bool bDelegate = Delegates.count(Prop.Type.Name) && Prop.Type.Pointers == 0;
		if (bAssignable && !bDelegate)
			Fail(Prop.Line, "'BlueprintAssignable' is only allowed on multicast delegate properties (" + Subject + ")");
		if (bDelegate && bForScript && !bAssignable)
			Fail(Prop.Line, "Delegate " + Subject + " is shown to script with BlueprintAssignable, not " +
			                    (bReadOnly    ? "BlueprintReadOnly"
			                     : bReadWrite ? "BlueprintReadWrite"
			                                  : "an edit specifier"));
		Prop.Category = ValueOf(Specs, "Category");
		if (Prop.bHasInitializer && Prop.Type.Kind != ETypeKind::Unresolved)
		{
			std::string Why;
			Prop.DefaultText = EditorDefault(Prop.Type, Prop.InitializerTokens, Why);
		}
	}

	void CheckFunction(FFunctionDecl& F, const FClassDecl& C)
	{
		CheckSpecifiers(F.Specifiers, FunctionSpecifiers(), "function");
		F.bScriptVisible = F.Specifiers.Has("BlueprintCallable") || F.Specifiers.Has("BlueprintPure");
		F.Category = ValueOf(F.Specifiers, "Category");
		F.Metadata.clear();
		if (const auto DisplayName = ValueOf(F.Specifiers, "DisplayName"))
			F.Metadata.emplace_back("DisplayName", *DisplayName);
		F.Metadata.insert(F.Metadata.end(), F.Specifiers.Meta.begin(), F.Specifiers.Meta.end());
		const std::string Of = " of " + C.Name + "::" + F.Name;
		ResolveType(F.ReturnType, EUse::Return, F.bScriptVisible, "the result" + Of);
		bool bHasOutput = F.ReturnType.Kind != ETypeKind::Void;
		for (FParamDecl& Param : F.Params)
		{
			const std::string Subject = "parameter " + Quoted(Param.Name) + Of;
			ResolveType(Param.Type, EUse::Param, F.bScriptVisible, Subject);
			const bool bMutable = Param.Type.IsMutableRef();
			if (Param.bRefSpecifier && !bMutable)
				Fail(Param.Line, "UPARAM(ref) is only valid on a non-const reference parameter (" + Subject + ")");
			Param.Direction = !bMutable             ? EParamDirection::In
			                  : Param.bRefSpecifier ? EParamDirection::Ref
			                                        : EParamDirection::Out;
			bHasOutput = bHasOutput || bMutable;
			if (!Param.bHasDefault)
				continue;
			if (Param.Direction != EParamDirection::In)
				Fail(Param.Line, "Out and ref parameters take no default (" + Subject + ")");
			if (Param.Type.Kind == ETypeKind::Unresolved)
				continue; // not shown to script: the editor shows no default
			std::string Why;
			const std::optional<std::string> Text = EditorDefault(Param.Type, Param.DefaultTokens, Why);
			if (!Text)
				Fail(Param.Line, "Default value '" + Param.DefaultSource + "' of " + Subject +
				                     " is not one the editor can show: " + Why);
			Param.DefaultText = *Text;
		}
		if (F.Specifiers.Has("BlueprintPure") && !bHasOutput)
			Fail(F.Line, "BlueprintPure specifier is not allowed for functions with no return value and no output "
			             "parameters (" +
			                 C.Name + "::" + F.Name + ")");
	}

	struct FClassTraits
	{
		bool bActor = false;
		bool bPlaceable = false;
		std::string Config;
	};

	// The traits a class passes to the classes derived from it.
	FClassTraits TraitsOf(const std::string& Name, int Line, int Depth = 0)
	{
		if (const FEngineClass* Engine = FindEngineClass(Name))
			return {Engine->bActor, Engine->bPlaceable, std::string(Engine->Config)};
		const auto Found = Classes.find(Name);
		if (Found == Classes.end() || Depth > 64)
			Fail(Line, "Couldn't find the parent type " + Quoted(Name));
		const FClassDecl& C = *Found->second;
		FClassTraits Traits = TraitsOf(C.Base, Line, Depth + 1);
		if (C.Specifiers.Has("NotPlaceable"))
			Traits.bPlaceable = false;
		if (C.Specifiers.Has("Placeable"))
			Traits.bPlaceable = true;
		if (const auto Config = ValueOf(C.Specifiers, "Config"))
			Traits.Config = *Config;
		return Traits;
	}

	void CheckClass(FClassDecl& C)
	{
		CheckSpecifiers(C.Specifiers, ClassSpecifiers(), "class");
		const FEngineClass* EngineBase = FindEngineClass(C.Base);
		if (EngineBase && !EngineBase->bDerivable)
			Fail(C.Line, "Class " + Quoted(C.Name) + " derives from " + Quoted(C.Base) +
			                 ": this host lets modules derive from UObject, UBlueprintFunctionLibrary, "
			                 "UBlueprintAsyncActionBase and AActor");
		if (!EngineBase && !Classes.count(C.Base))
			Fail(C.Line, "Couldn't find parent type for " + Quoted(C.Name) + " named " + Quoted(C.Base));
		const FClassTraits Inherited = TraitsOf(C.Base, C.Line);
		if (C.Specifiers.Has("Placeable") && Inherited.bPlaceable)
			Fail(C.Line, "The 'placeable' specifier is only allowed on classes which have a base class that's marked "
			             "as not placeable. Classes are assumed to be placeable by default.");
		const FClassTraits Traits = TraitsOf(C.Name, C.Line);
		C.bActor = Traits.bActor;
		C.bPlaceable = Traits.bActor && Traits.bPlaceable;
		C.Config = Traits.Config;
		CheckPrefix(C.Name, C.bActor ? 'A' : 'U', "Class", C.Line,
		            C.bActor ? " (it derives from AActor)" : " (it derives from UObject)");

		C.Category = ValueOf(C.Specifiers, "Category");
		C.Metadata.clear();
		C.ScriptName.clear();
		for (const FSpecifier& Item : C.Specifiers.Items)
			for (const char* Key : {"BlueprintType", "NotBlueprintType", "Blueprintable", "NotBlueprintable"})
				if (EqualsIgnoringCase(Item.Key, Key))
					C.Metadata.emplace_back(Key, "");
		if (const auto DisplayName = ValueOf(C.Specifiers, "DisplayName"))
			C.Metadata.emplace_back("DisplayName", *DisplayName);
		for (const auto& [Key, Value] : C.Specifiers.Meta)
		{
			if (EqualsIgnoringCase(Key, "ScriptName"))
			{
				if (Value.empty())
					Fail(C.Specifiers.Line, "meta ScriptName of class " + Quoted(C.Name) + " needs a name");
				C.ScriptName = Value;
			}
			else
				C.Metadata.emplace_back(Key, Value);
		}
		if (C.bPlaceable)
			C.Metadata.emplace_back("Placeable", "");
		if (!C.Config.empty())
			C.Metadata.emplace_back("Config", C.Config);

		std::map<std::string, int> Members;
		for (FPropertyDecl& Prop : C.Properties)
		{
			if (!Members.emplace(Prop.Name, Prop.Line).second)
				Fail(Prop.Line, "property " + Quoted(Prop.Name) + " is declared twice in " + Quoted(C.Name));
			CheckProperty(Prop, /*bStructField=*/false);
		}
		for (FFunctionDecl& F : C.Functions)
		{
			const auto [It, bAdded] = Members.emplace(F.Name, F.Line);
			if (!bAdded)
				Fail(F.Line, Quoted(C.Name + "::" + F.Name) + " is declared twice (line " + std::to_string(It->second) +
				                 "): reflected functions cannot be overloaded or share a property's name");
			CheckFunction(F, C);
		}
	}

	std::vector<FHeaderDecl>& Headers;
	std::set<const FHeaderDecl*> Failed;
	std::map<std::string, FTypeEntry> Names;
	std::map<std::string, FEnumDecl*> Enums;
	std::map<std::string, FStructDecl*> Structs;
	std::map<std::string, FClassDecl*> Classes;
	std::map<std::string, FDelegateDecl*> Delegates;
};
} // namespace

bool CheckModule(std::vector<FHeaderDecl>& Headers, std::vector<FDiagnostic>& Errors)
{
	FModuleChecker Checker(Headers);
	return Checker.Run(Errors);
}
} // namespace KelHeaderTool

// The header tool: what it refuses (a table of bad headers, each refusal at
// its file and line), what it generates from good headers, and its command
// line as the build runs it.
#include "HeaderTool.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
using ::testing::HasSubstr;
using namespace KelHeaderTool;

// Writes the headers into Dir and runs the tool on them, in the order given.
FHeaderToolResult RunOn(const KelTest::FScopedTempDir& Dir,
                        const std::vector<std::pair<std::string, std::string>>& Headers)
{
	FHeaderToolOptions Options;
	Options.ModuleName = "CaseModule";
	Options.Root = Dir.Path();
	for (const auto& [Name, Text] : Headers)
	{
		KelTest::WriteFileBytes(Dir / Name, Text);
		Options.Headers.emplace_back(Dir / Name);
	}
	return RunHeaderTool(Options);
}

std::map<std::string, std::string> FilesByName(const FHeaderToolResult& Result)
{
	std::map<std::string, std::string> Files;
	for (const FGeneratedFile& File : Result.Files)
		Files[File.Name] = File.Text;
	return Files;
}

// Case.h with its includes on lines 1 to 3; Body starts on line 4.
std::string CaseHeader(const std::string& Body)
{
	return "#pragma once\n#include \"UObject/Object.h\"\n#include \"Case.generated.h\"\n" + Body;
}

// A library class whose members start on line 10.
std::string InLibrary(const std::string& Members)
{
	return CaseHeader(
	    "UCLASS()\nclass UCaseLib : public UBlueprintFunctionLibrary\n{\n\tGENERATED_BODY()\n\npublic:\n" + Members +
	    "};\n");
}

// An object class whose members start on line 10.
std::string InObject(const std::string& Members)
{
	return CaseHeader("UCLASS()\nclass UCaseThing : public UObject\n{\n\tGENERATED_BODY()\n\npublic:\n" + Members +
	                  "};\n");
}

struct FBadHeader
{
	const char* What;
	std::string Text;
	int Line;
	const char* Message;
};

std::vector<FBadHeader> BadHeaders()
{
	const std::string Call = "\tUFUNCTION(BlueprintCallable)\n";
	return {
	    // Types the engine refuses.
	    {"unsized int", InLibrary(Call + "\tstatic void F(int Count);\n"), 11, "Type 'int' of parameter 'Count'"},
	    {"unsized return", InLibrary(Call + "\tstatic unsigned G();\n"), 11, "Type 'unsigned' of the result"},
	    {"std::string", InLibrary(Call + "\tstatic void F(const std::string& S);\n"), 11,
	     "Unrecognized type 'std::string' of parameter 'S'"},
	    {"pointer to a non-object", InLibrary(Call + "\tstatic void F(FString* S);\n"), 11,
	     "Inappropriate '*' on variable of type 'FString'"},
	    {"object by reference", InLibrary(Call + "\tstatic void F(UCaseLib& Other);\n"), 11,
	     "Class 'UCaseLib' of parameter 'Other' of UCaseLib::F can only be used through a pointer"},
	    {"plain struct written through a reference",
	     CaseHeader("struct FPlain\n{\n\tFPlain(const FPlain&) = delete;\n};\n\nUCLASS()\nclass UCaseLib : public "
	                "UBlueprintFunctionLibrary\n{\n\tGENERATED_BODY()\n\npublic:\n\tUFUNCTION(BlueprintCallable)\n\t"
	                "static void F(FPlain& Out);\n};\n"),
	     16, "Unrecognized type 'FPlain' of parameter 'Out'"},
	    {"unsized property", InObject("\tUPROPERTY(BlueprintReadOnly)\n\tlong Count = 0;\n"), 11,
	     "Type 'long' of property 'Count'"},
	    {"nested container", InLibrary(Call + "\tstatic void F(const TArray<TArray<FString>>& Rows);\n"), 11,
	     "Nested containers are not supported"},
	    // Types the engine takes and this host's registry does not carry.
	    {"FName", InLibrary(Call + "\tstatic FName F();\n"), 11,
	     "Type 'FName' of the result of UCaseLib::F is valid for the engine, but this host's script registry"},
	    {"array of int32", InLibrary(Call + "\tstatic void F(TArray<int32> Values);\n"), 11,
	     "Type 'TArray<int32>' of parameter 'Values'"},
	    // The generated include.
	    {"no generated include",
	     "#pragma once\n#include \"UObject/Object.h\"\n\nUCLASS()\nclass UCaseThing : public UObject\n{\n\t"
	     "GENERATED_BODY()\n};\n",
	     4, "Expected an include at the top of the header: '#include \"Case.generated.h\"'"},
	    {"generated include not last",
	     "#pragma once\n#include \"Case.generated.h\"\n#include \"UObject/Object.h\"\nUENUM()\nenum class ECase : "
	     "uint8 "
	     "{ A };\n",
	     3, "#include found after .generated.h file"},
	    {"generated include after the markup",
	     "#pragma once\n#include \"UObject/Object.h\"\nUENUM()\nenum class ECase : uint8 { A };\n#include "
	     "\"Case.generated.h\"\n",
	     5, "must come before the first reflected declaration (line 3)"},
	    {"another header's generated include",
	     "#pragma once\n#include \"Other.generated.h\"\nUENUM()\nenum class ECase : uint8 { A };\n", 2,
	     "a header includes only its own generated header, 'Case.generated.h'"},
	    // GENERATED_BODY().
	    {"class without GENERATED_BODY",
	     CaseHeader("UCLASS()\nclass UCaseThing : public UObject\n{\npublic:\n\tint32 X = 0;\n};\n"), 5,
	     "Expected a GENERATED_BODY() at the start of the class 'UCaseThing'"},
	    {"struct with GENERATED_BODY after a member",
	     CaseHeader("USTRUCT()\nstruct FCaseRecord\n{\n\tint32 X = 0;\n\tGENERATED_BODY()\n};\n"), 8,
	     "Expected a GENERATED_BODY() at the start of the struct 'FCaseRecord'"},
	    // Defaults the editor cannot show.
	    {"expression default", InLibrary(Call + "\tstatic void F(int32 Count = 2 + 3);\n"), 11,
	     "Default value '2+3' of parameter 'Count'"},
	    {"function call default",
	     InLibrary(Call + "\tstatic void F(const FString& S = FString::Printf(TEXT(\"x\")));\n"), 11,
	     "a string default is TEXT(\"...\"), \"...\" or FString()"},
	    {"bool default as a number", InLibrary(Call + "\tstatic void F(bool bOn = 1);\n"), 11,
	     "a bool default is true or false"},
	    {"int32 default out of range", InLibrary(Call + "\tstatic void F(int32 N = 3000000000);\n"), 11,
	     "within the range of int32"},
	    {"enum default of another enum",
	     CaseHeader("UENUM()\nenum class ECaseMode : uint8\n{\n\tFast,\n};\n\nUCLASS()\nclass UCaseLib : public "
	                "UBlueprintFunctionLibrary\n{\n\tGENERATED_BODY()\n\npublic:\n\tUFUNCTION(BlueprintCallable)\n\t"
	                "static void F(ECaseMode Mode = EOther::Fast);\n};\n"),
	     17, "an enum default is one of the values of ECaseMode"},
	    {"default of an out parameter", InLibrary(Call + "\tstatic void F(int32& Out = Shared);\n"), 11,
	     "Out and ref parameters take no default"},
	    // Markup where the engine does not take it.
	    {"UFUNCTION at file scope", CaseHeader("UFUNCTION(BlueprintCallable)\nvoid Free();\n"), 4,
	     "UFUNCTION outside a UCLASS"},
	    {"UFUNCTION in a USTRUCT",
	     CaseHeader("USTRUCT()\nstruct FCaseRecord\n{\n\tGENERATED_BODY()\n\n\tUFUNCTION()\n\tvoid F();\n};\n"), 9,
	     "USTRUCTs cannot contain UFUNCTIONs"},
	    {"UPROPERTY in a plain class", CaseHeader("class FPlainHolder\n{\n\tUPROPERTY()\n\tint32 X;\n};\n"), 6,
	     "UPROPERTY outside a UCLASS or USTRUCT"},
	    {"markup inside #if", CaseHeader("#if WITH_SOMETHING\nUENUM()\nenum class ECaseMode : uint8 { A };\n#endif\n"),
	     5, "reflected declarations inside #if blocks"},
	    // Specifiers.
	    {"unknown function specifier", InLibrary("\tUFUNCTION(BlueprintCallabel)\n\tstatic void F();\n"), 10,
	     "Unknown function specifier 'BlueprintCallabel'"},
	    {"unknown class specifier",
	     CaseHeader("UCLASS(Blueprintish)\nclass UCaseThing : public UObject\n{\n\tGENERATED_BODY()\n};\n"), 4,
	     "Unknown class specifier 'Blueprintish'"},
	    {"unknown variable specifier", InObject("\tUPROPERTY(EditEverywhere)\n\tint32 X = 0;\n"), 10,
	     "Unknown variable specifier 'EditEverywhere'"},
	    {"unknown UPARAM specifier", InLibrary(Call + "\tstatic void F(UPARAM(out) int32& X);\n"), 11,
	     "Unknown UPARAM specifier 'out'"},
	    {"UPARAM(ref) on a const reference", InLibrary(Call + "\tstatic void F(UPARAM(ref) const FString& S);\n"), 11,
	     "UPARAM(ref) is only valid on a non-const reference parameter"},
	    {"event implemented in script", InLibrary("\tUFUNCTION(BlueprintImplementableEvent)\n\tvoid OnThing();\n"), 10,
	     "The function specifier 'BlueprintImplementableEvent' is not supported by this host"},
	    {"BlueprintAssignable on a value", InObject("\tUPROPERTY(BlueprintAssignable)\n\tint32 Count = 0;\n"), 11,
	     "'BlueprintAssignable' is only allowed on multicast delegate properties"},
	    // The access after GENERATED_BODY() is private in a class.
	    {"script property left private",
	     CaseHeader("UCLASS()\nclass UCaseThing : public UObject\n{\n\tGENERATED_BODY()\n\n\tUPROPERTY("
	                "BlueprintReadWrite)\n\tint32 Count = 0;\n};\n"),
	     10, "BlueprintReadWrite should not be used on private members"},
	    // Declarations.
	    {"enum not stored in one byte", CaseHeader("UENUM(BlueprintType)\nenum class ECaseMode : int32\n{\n\tA,\n};\n"),
	     5, "Invalid BlueprintType enum base - currently only uint8 supported"},
	    {"overloaded function",
	     InLibrary(Call + "\tstatic void F(int32 A);\n" + Call + "\tstatic void F(FString B);\n"), 13,
	     "'UCaseLib::F' is declared twice (line 11)"},
	    {"unknown base", CaseHeader("UCLASS()\nclass UCaseThing : public UNotAClass\n{\n\tGENERATED_BODY()\n};\n"), 5,
	     "Couldn't find parent type for 'UCaseThing' named 'UNotAClass'"},
	    {"actor without the A prefix",
	     CaseHeader("UCLASS()\nclass UCaseActor : public AActor\n{\n\tGENERATED_BODY()\n};\n"), 5,
	     "Class 'UCaseActor' has an invalid Unreal prefix, expecting 'A'"},
	    {"unterminated comment", CaseHeader("/* never closed\n"), 4, "unterminated comment"},
	    // Struct bases: only the engine's graph-node base, and then not for script.
	    {"struct deriving another struct",
	     CaseHeader("USTRUCT()\nstruct FCaseBase\n{\n\tGENERATED_BODY()\n};\n\nUSTRUCT()\nstruct FCaseMore : "
	                "public FCaseBase\n{\n\tGENERATED_BODY()\n};\n"),
	     11, "struct inheritance is not supported by this host's script registry"},
	    {"graph node for script",
	     CaseHeader("USTRUCT(BlueprintType)\nstruct FAnimNode_Case : public FAnimNode_Base\n{\n\t"
	                "GENERATED_BODY()\n};\n"),
	     5, "it cannot be BlueprintType"},
	};
}

TEST(HeaderToolTest, RefusesWhatTheEngineRefusesAtItsFileAndLine)
{
	for (const FBadHeader& Case : BadHeaders())
	{
		SCOPED_TRACE(Case.What);
		KelTest::FScopedTempDir Dir;
		const FHeaderToolResult Result = RunOn(Dir, {{"Case.h", Case.Text}});
		ASSERT_EQ(Result.Errors.size(), 1u) << (Result.Errors.empty() ? "no refusal" : Result.Errors[1].Format());
		const FDiagnostic& Error = Result.Errors[0];
		EXPECT_EQ(Error.File, Dir / "Case.h");
		EXPECT_EQ(Error.Line, Case.Line) << Error.Message;
		EXPECT_THAT(Error.Message, HasSubstr(Case.Message));
		EXPECT_EQ(Error.Format(), Error.File + "(" + std::to_string(Case.Line) + "): Error: " + Error.Message);
		EXPECT_TRUE(Result.Files.empty());
	}
}

TEST(HeaderToolTest, ModuleRefusalsNameTheHeaderAtFaultAndCheckTheOthers)
{
	KelTest::FScopedTempDir Dir;
	auto Enum = [](const std::string& Stem)
	{ return "#pragma once\n#include \"" + Stem + ".generated.h\"\nUENUM()\nenum class ECase : uint8 { A };\n"; };
	const std::string Third =
	    "#pragma once\n#include \"Third.generated.h\"\nUCLASS()\nclass UThirdLib : public "
	    "UBlueprintFunctionLibrary\n{\n\tGENERATED_BODY()\npublic:\n\tUFUNCTION(BlueprintCallable)\n"
	    "\tstatic void F(int X);\n};\n";
	const FHeaderToolResult Result =
	    RunOn(Dir, {{"First.h", Enum("First")}, {"Second.h", Enum("Second")}, {"Third.h", Third}});
	ASSERT_EQ(Result.Errors.size(), 2u);
	EXPECT_EQ(Result.Errors[0].File, Dir / "Second.h");
	EXPECT_EQ(Result.Errors[0].Line, 4);
	EXPECT_THAT(Result.Errors[0].Message,
	            HasSubstr("'ECase' is declared twice in the module (first at " + (Dir / "First.h") + "(4))"));
	EXPECT_EQ(Result.Errors[1].File, Dir / "Third.h");
	EXPECT_EQ(Result.Errors[1].Line, 9);
	EXPECT_TRUE(Result.Files.empty());
}

// Two headers of one module: CaseLib.h uses the types of CaseTypes.h.
const char* const CaseTypes = R"(#pragma once
#include "UObject/Object.h"
#include "CaseTypes.generated.h"

UENUM(BlueprintType)
enum class ECaseMode : uint8
{
	Fast,
	Slow UMETA(DisplayName = "Slowly"),
};

UENUM()
enum class ECaseHidden : uint8 { One = 1 };

USTRUCT()
struct FCaseInner
{
	GENERATED_BODY()

	UPROPERTY(BlueprintReadOnly, Category = "Case")
	float Weight = 0.5f;
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnCaseDone, bool, ok, const FCaseInner&, inner);
)";

const char* const CaseLib = R"(#pragma once
#include "CaseTypes.h"
#include "GameFramework/Actor.h"
#include "Kismet/BlueprintFunctionLibrary.h"

#include "CaseLib.generated.h"

USTRUCT(BlueprintType)
struct FCaseOuter
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Case")
	FCaseInner Inner;
	UPROPERTY(EditAnywhere)
	int32 EditorOnly = 0;
};

UCLASS(meta = (ScriptName = "Case"))
class UCaseLib : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable, Category = "Case|Text")
	static FString greet(const FString& Name = TEXT("you \"all\""), int32 Times = -3, float Scale = 0.5f,
	                     ECaseMode Mode = ECaseMode::Slow, bool bLoud = true, int64 Big = 0x10);
	UFUNCTION(BlueprintPure, Category = "Case", meta = (CallableWithoutWorldContext, AdvancedDisplay = "Scale"))
	static bool Accumulate(UPARAM(ref) float& Value, float Step, FCaseOuter& Out);
	UFUNCTION()
	static void NotForScript(int32 A);
	static void NativeOnly(int Unchecked);
};

UCLASS(BlueprintType, Category = "Case")
class ACaseActor : public AActor
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = "Setup")
	int32 Speed = 60;
	UPROPERTY(BlueprintReadOnly)
	bool bBusy = false;
	UPROPERTY(BlueprintAssignable)
	FOnCaseDone OnDone;
	UPROPERTY()
	int32 Hidden = 0;

	UFUNCTION(BlueprintCallable)
	void Start(UCaseLib* Helper) const;
};
)";

TEST(HeaderToolTest, GeneratedHeadersDefineWhatTheMarkupExpandsTo)
{
	KelTest::FScopedTempDir Dir;
	const FHeaderToolResult Result = RunOn(Dir, {{"CaseLib.h", CaseLib}, {"CaseTypes.h", CaseTypes}});
	ASSERT_TRUE(Result.Succeeded()) << Result.Errors[0].Format();
	auto Files = FilesByName(Result);

	const std::string& Lib = Files["CaseLib.generated.h"];
	EXPECT_THAT(Lib, HasSubstr("#include \"UObject/ObjectMacros.h\"\n"));
	EXPECT_THAT(Lib, HasSubstr("#error \"CaseLib.generated.h already included, missing '#pragma once' in CaseLib.h\""));
	// UCLASS on line 19, GENERATED_BODY() on 22: the class's access ends private.
	EXPECT_THAT(Lib, HasSubstr("#define FID_CaseLib_h_19_PROLOG\n"));
	EXPECT_THAT(Lib, HasSubstr("#define FID_CaseLib_h_22_GENERATED_BODY \\\npublic: \\\n\tusing Super = "
	                           "UBlueprintFunctionLibrary; \\\n\tusing ThisClass = UCaseLib; \\\n\tfriend struct "
	                           "Z_Construct_UClass_UCaseLib_Statics; \\\nprivate:\n"));
	// A struct's GENERATED_BODY() leaves the access alone.
	EXPECT_THAT(Lib, HasSubstr("#define FID_CaseLib_h_11_GENERATED_BODY \\\n\tfriend struct "
	                           "Z_Construct_UScriptStruct_FCaseOuter_Statics;\n"));
	EXPECT_TRUE(Lib.ends_with("#undef CURRENT_FILE_ID\n#define CURRENT_FILE_ID FID_CaseLib_h\n"));

	const std::string& Types = Files["CaseTypes.generated.h"];
	EXPECT_THAT(Types, HasSubstr("#define FID_CaseTypes_h_24_DELEGATE\n"));
	EXPECT_THAT(Types,
	            HasSubstr("#define FOREACH_ENUM_ECASEMODE(op) \\\n\top(ECaseMode::Fast) \\\n\top(ECaseMode::Slow)\n"
	                      "enum class ECaseMode : uint8;\n"));
}

TEST(HeaderToolTest, RegistrationFollowsTheMarkup)
{
	KelTest::FScopedTempDir Dir;
	const FHeaderToolResult Result = RunOn(Dir, {{"CaseLib.h", CaseLib}, {"CaseTypes.h", CaseTypes}});
	ASSERT_TRUE(Result.Succeeded()) << Result.Errors[0].Format();
	auto Files = FilesByName(Result);
	const std::string& Lib = Files["CaseLib.gen.cpp"];

	// The types CaseLib.h uses come with their header.
	EXPECT_THAT(Lib,
	            HasSubstr("#include \"CaseLib.h\"\n#include \"CaseTypes.h\"\n#include \"Harness/ScriptBinding.h\"\n"));
	// Defaults as the editor shows them; UPARAM(ref) a ref, a plain non-const
	// reference an out parameter; functions by name ignoring case.
	const std::string Accumulate =
	    "\t\t\tFScriptFunction& Function = Builder.Static(\"Accumulate\", &UCaseLib::Accumulate, "
	    "{{\"Value\", nullptr, true}, {\"Step\"}, {\"Out\"}}, \"Case\");\n"
	    "\t\t\tFunction.Metadata.Add(FString(\"CallableWithoutWorldContext\"), FString(\"\"));\n"
	    "\t\t\tFunction.Metadata.Add(FString(\"AdvancedDisplay\"), FString(\"Scale\"));\n";
	const std::string Greet = "\t\tBuilder.Static(\"greet\", &UCaseLib::greet, {{\"Name\", \"you \\\"all\\\"\"}, "
	                          "{\"Times\", \"-3\"}, {\"Scale\", \"0.500000\"}, {\"Mode\", \"Slow\"}, {\"bLoud\", "
	                          "\"true\"}, {\"Big\", \"16\"}}, \"Case|Text\");\n";
	ASSERT_THAT(Lib, HasSubstr(Accumulate));
	ASSERT_THAT(Lib, HasSubstr(Greet));
	EXPECT_LT(Lib.find(Accumulate), Lib.find(Greet));
	EXPECT_THAT(Lib, ::testing::Not(HasSubstr("NotForScript")));
	EXPECT_THAT(Lib, ::testing::Not(HasSubstr("NativeOnly")));
	EXPECT_THAT(Lib, HasSubstr("Reg.Class<UCaseLib>(\"UCaseLib\", \"UBlueprintFunctionLibrary\")\n"
	                           "\t\t             .Alias(\"Case\")\n"));

	// The actor: BlueprintType, and placeable with AActor's configuration
	// section by inheritance; properties by their specifiers, defaults from
	// their initializers, categories their own or the class's (nullptr).
	EXPECT_THAT(Lib, HasSubstr("Reg.Class<ACaseActor>(\"ACaseActor\", \"AActor\")\n"
	                           "\t\t             .Category(\"Case\")\n"
	                           "\t\t             .Metadata(\"BlueprintType\")\n"
	                           "\t\t             .Metadata(\"Placeable\")\n"
	                           "\t\t             .Metadata(\"Config\", \"Engine\")\n"));
	EXPECT_THAT(Lib, HasSubstr("Builder.Property(\"Speed\", &ACaseActor::Speed, EScriptPropertyAccess::Editable, "
	                           "\"60\", \"Setup\");\n"));
	EXPECT_THAT(Lib, HasSubstr("Builder.Property(\"bBusy\", &ACaseActor::bBusy, EScriptPropertyAccess::ReadOnly, "
	                           "\"false\", nullptr);\n"));
	EXPECT_THAT(Lib, HasSubstr("Builder.Property(\"OnDone\", &ACaseActor::OnDone, "
	                           "EScriptPropertyAccess::Assignable, nullptr, nullptr);\n"));
	EXPECT_THAT(Lib, ::testing::Not(HasSubstr("\"Hidden\"")));
	EXPECT_THAT(Lib, HasSubstr("Builder.Method(\"Start\", &ACaseActor::Start, {{\"Helper\"}}, nullptr);\n"));
	// Struct fields: the script-visible ones only.
	EXPECT_THAT(Lib, HasSubstr("Reg.Struct<FCaseOuter>(\"FCaseOuter\")\n\t\t    .Field(\"Inner\", &FCaseOuter::Inner, "
	                           "\"Case\");\n"));

	const std::string& Types = Files["CaseTypes.gen.cpp"];
	EXPECT_THAT(Types, HasSubstr("Reg.Enum<ECaseMode>(\"ECaseMode\", {{\"Fast\", ECaseMode::Fast}, {\"Slow\", "
	                             "ECaseMode::Slow}});\n"));
	EXPECT_THAT(Types, HasSubstr("Reg.Enum<ECaseHidden>(\"ECaseHidden\", {{\"One\", ECaseHidden::One}}, "
	                             "/*bBlueprintType=*/false);\n"));
	EXPECT_THAT(Types, HasSubstr("Reg.Struct<FCaseInner>(\"FCaseInner\", /*bBlueprintType=*/false)\n\t\t    "
	                             ".Field(\"Weight\", &FCaseInner::Weight, \"Case\");\n"));
	EXPECT_THAT(Types, HasSubstr("Reg.Event<FOnCaseDone>();\n"));
}

TEST(HeaderToolTest, InitRegistersEachKindAfterWhatItNeeds)
{
	KelTest::FScopedTempDir Dir;
	const FHeaderToolResult Result = RunOn(Dir, {{"CaseLib.h", CaseLib}, {"CaseTypes.h", CaseTypes}});
	ASSERT_TRUE(Result.Succeeded()) << Result.Errors[0].Format();
	const std::string Init = FilesByName(Result)["CaseModule.init.gen.cpp"];
	const std::string Body = Init.substr(Init.find("void RegisterScriptSurface"));
	// Enums, classes, structs (FCaseOuter holds FCaseInner of the later
	// header), events, then functions and properties.
	const std::vector<std::string> Order = {
	    "Z_Construct_UEnum_CaseModule_ECaseMode(Reg);",
	    "Z_Construct_UEnum_CaseModule_ECaseHidden(Reg);",
	    "Z_Construct_UClass_UCaseLib(Reg);",
	    "Z_Construct_UClass_ACaseActor(Reg);",
	    "Z_Construct_UScriptStruct_FCaseInner(Reg);",
	    "Z_Construct_UScriptStruct_FCaseOuter(Reg);",
	    "Z_Construct_UDelegateFunction_CaseModule_OnCaseDone__DelegateSignature(Reg);",
	    "Z_Construct_UClass_UCaseLib_Members();",
	    "Z_Construct_UClass_ACaseActor_Members();",
	};
	size_t Last = 0;
	for (const std::string& Call : Order)
	{
		const size_t At = Body.find(Call);
		ASSERT_NE(At, std::string::npos) << Call;
		EXPECT_GT(At, Last) << Call;
		Last = At;
	}
	EXPECT_THAT(Init, HasSubstr("FScriptRegistration Reg(TEXT(\"CaseModule\"));"));
	EXPECT_THAT(Init, HasSubstr("FScriptRegistry::Get().UnregisterOwner(TEXT(\"CaseModule\"));"));
}

// An animation-graph node: the engine's graph runs it, so it gets its
// generated body and no script registration; its engine-only members are
// fine where script does not see them.
TEST(HeaderToolTest, AGraphNodeIsReflectedButNotRegistered)
{
	KelTest::FScopedTempDir Dir;
	const std::string Node = CaseHeader("USTRUCT(BlueprintInternalUseOnly)\nstruct FAnimNode_Case : public "
	                                    "FAnimNode_Base\n{\n\tGENERATED_BODY()\n\n\tUPROPERTY(EditAnywhere, "
	                                    "Category = Links)\n\tFPoseLink Source;\n\tUPROPERTY(EditAnywhere, "
	                                    "Category = Settings, meta = (PinShownByDefault))\n\tfloat Alpha = "
	                                    "1.0f;\n};\n");
	const FHeaderToolResult Result = RunOn(Dir, {{"Case.h", Node}});
	ASSERT_TRUE(Result.Succeeded()) << Result.Errors[0].Format();
	auto Files = FilesByName(Result);
	EXPECT_THAT(Files["Case.generated.h"], HasSubstr("#define FID_Case_h_7_GENERATED_BODY \\\n\tfriend struct "
	                                                 "Z_Construct_UScriptStruct_FAnimNode_Case_Statics;\n"));
	EXPECT_THAT(Files["Case.gen.cpp"], ::testing::Not(HasSubstr("FAnimNode_Case")));
	EXPECT_THAT(Files["CaseModule.init.gen.cpp"], ::testing::Not(HasSubstr("FAnimNode_Case")));
}

// ---- The command line, as the build runs it ----

struct FToolRun
{
	int Code = -1;
	std::string Err;
};

FToolRun RunTool(const KelTest::FScopedTempDir& Dir, const std::string& Reflected, const std::string& Header)
{
	const std::string Command = std::string(KEL_BIN_DIR "/KelHeaderTool") + " --module CaseModule --root '" +
	                            Dir.Path() + "' --include-out '" + (Dir / "inc") + "' --source-out '" + (Dir / "src") +
	                            "' --reflected=" + Reflected + " -- '" + Header + "' 2>'" + (Dir / "err") + "'";
	const int Status = std::system(Command.c_str());
	return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, KelTest::ReadFileBytes(Dir / "err")};
}

TEST(HeaderToolCommandTest, ARefusalFailsTheRunAndWritesNothing)
{
	KelTest::FScopedTempDir Dir;
	KelTest::WriteFileBytes(Dir / "Case.h", InLibrary("\tUFUNCTION(BlueprintCallable)\n\tstatic void F(int X);\n"));
	const FToolRun Result = RunTool(Dir, "Case", Dir / "Case.h");
	EXPECT_EQ(Result.Code, 1);
	EXPECT_THAT(Result.Err, ::testing::StartsWith((Dir / "Case.h") + "(11): Error: Type 'int' of parameter 'X'"));
	EXPECT_FALSE(KelTest::PathExists(Dir / "inc"));
	EXPECT_FALSE(KelTest::PathExists(Dir / "src"));
}

TEST(HeaderToolCommandTest, AReflectedHeaderTheBuildDoesNotListIsRefused)
{
	KelTest::FScopedTempDir Dir;
	KelTest::WriteFileBytes(Dir / "Case.h", InObject(""));
	const FToolRun Result = RunTool(Dir, "", Dir / "Case.h");
	EXPECT_EQ(Result.Code, 1);
	EXPECT_THAT(Result.Err, HasSubstr("Case.h(4): Error: the build does not know this header has reflected types yet"));
}

TEST(HeaderToolCommandTest, UnchangedOutputsAreLeftAlone)
{
	KelTest::FScopedTempDir Dir;
	KelTest::WriteFileBytes(Dir / "Case.h", InObject("\tUPROPERTY(BlueprintReadOnly)\n\tint32 Count = 0;\n"));
	ASSERT_EQ(RunTool(Dir, "Case", Dir / "Case.h").Code, 0);
	const std::filesystem::path Generated = Dir / "inc/Case.generated.h";
	const std::filesystem::path Source = Dir / "src/Case.gen.cpp";
	ASSERT_TRUE(std::filesystem::exists(Generated));
	ASSERT_TRUE(std::filesystem::exists(Source));
	ASSERT_TRUE(std::filesystem::exists(Dir / "src/CaseModule.init.gen.cpp"));

	// Back-date the outputs: a second run with the same header keeps them.
	const auto Old = std::filesystem::last_write_time(Generated) - std::chrono::hours(24);
	std::filesystem::last_write_time(Generated, Old);
	std::filesystem::last_write_time(Source, Old);
	ASSERT_EQ(RunTool(Dir, "Case", Dir / "Case.h").Code, 0);
	EXPECT_EQ(std::filesystem::last_write_time(Generated), Old);
	EXPECT_EQ(std::filesystem::last_write_time(Source), Old);

	// A changed property changes the registration, not the generated header.
	KelTest::WriteFileBytes(Dir / "Case.h", InObject("\tUPROPERTY(BlueprintReadOnly)\n\tint32 Count = 7;\n"));
	ASSERT_EQ(RunTool(Dir, "Case", Dir / "Case.h").Code, 0);
	EXPECT_EQ(std::filesystem::last_write_time(Generated), Old);
	EXPECT_NE(std::filesystem::last_write_time(Source), Old);
	EXPECT_THAT(KelTest::ReadFileBytes(Source), HasSubstr("\"7\""));
}
} // namespace

// The kelutils executable, run as a separate process: list, call and run
// over the module's surface.
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Support/TestSupport.h"
#include "Tools/KelUtils/KelUtilsProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using KelUtilsTest::FToolResult;
using KelUtilsTest::RunKelUtils;

// Null when the text does not parse as a JSON object, so a test can show the raw output in its
// failure message.
TSharedPtr<FJsonObject> ParseObject(const std::string& Text)
{
	TSharedPtr<FJsonObject> Object;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<UTF8CHAR>::Create(Text), Object))
		return nullptr;
	return Object;
}

// Runs "kelutils call" and reads its JSON; fails the test on a failed run.
TSharedPtr<FJsonObject> Call(const std::vector<std::string>& Args)
{
	std::vector<std::string> Full{"call"};
	Full.insert(Full.end(), Args.begin(), Args.end());
	const FToolResult Result = RunKelUtils(Full);
	EXPECT_EQ(Result.Code, 0) << Result.Err;
	TSharedPtr<FJsonObject> Object = ParseObject(Result.Out);
	EXPECT_TRUE(Object.IsValid()) << Result.Out;
	// A failed EXPECT does not end the test, so an empty object is returned in place of null.
	// Callers can then read fields without a check of their own, and their expectations fail
	// instead of crashing.
	return Object ? Object : MakeShared<FJsonObject>();
}
} // namespace

// One slash joins the parts, whether either side brings it or neither does. An empty directory
// adds no slash, giving "b", while an empty file name keeps it, giving "a/".
TEST(KelUtilsCallTest, CombinePathJoinsAsPathsDo)
{
	const struct
	{
		const char* Dir;
		const char* File;
		const char* Joined;
	} Cases[] = {{"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"", "b", "b"}, {"a", "", "a/"}};
	for (const auto& Case : Cases)
	{
		const auto Out = Call({"CombinePath", std::string("dir=") + Case.Dir, std::string("fileName=") + Case.File});
		EXPECT_EQ(Out->GetStringField(TEXT("ReturnValue")), FString(Case.Joined)) << Case.Dir << " + " << Case.File;
		// A count of 1 shows that nothing is printed beside the return value, such as an echo of
		// the inputs.
		EXPECT_EQ(Out->Values.Num(), 1);
	}
}

TEST(KelUtilsCallTest, MakeJsonTmpWritesTheDocumentLayout)
{
	const auto Out = Call({"MakeJsonTmp", "text=hi"});
	EXPECT_EQ(Out->GetStringField(TEXT("ReturnValue")), FString(TEXT("{\r\n\t\"text\": \"hi\"\r\n}")));

	// @file reads the value from a file, UTF-8 and line breaks included.
	KelTest::FScopedTempDir Dir;
	// The file holds a real line break and one character of three UTF-8 bytes. In the document the
	// break becomes the two characters \n, while the character stands unescaped. The call also
	// shows that a name qualified with KelDM is accepted.
	KelTest::WriteFileBytes(Dir / "text.txt", "line one\n\xe4\xb8\xad");
	const auto FromFile = Call({"KelDM.MakeJsonTmp", "text=@" + (Dir / "text.txt")});
	EXPECT_EQ(FromFile->GetStringField(TEXT("ReturnValue")),
	          FString(TEXT("{\r\n\t\"text\": \"line one\\n")) + FString::FromUtf8("\xe4\xb8\xad") + TEXT("\"\r\n}"));
	// A doubled @ stands for a literal one, so "@@home" arrives as "@home" and no file is read.
	const auto Literal = Call({"MakeJsonTmp", "text=@@home"});
	EXPECT_NE(Literal->GetStringField(TEXT("ReturnValue")).Find(TEXT("\"@home\"")), INDEX_NONE);
}

TEST(KelUtilsCallTest, TickAddReturnsItsRefEvenWhenFalse)
{
	// With deltaTime 0.5 and a limit of 1, 0 grows to 0.5 and gives false, and 0.5 reaches 1.0 and
	// gives true. A value already at 1 stays there and gives false. These fractions are exact in
	// binary, so plain equality works.
	const struct
	{
		const char* Val;
		bool bResult;
		double After;
	} Steps[] = {{"0", false, 0.5}, {"0.5", true, 1.0}, {"1", false, 1.0}};
	for (const auto& Step : Steps)
	{
		const auto Out = Call({"TickAdd", std::string("val=") + Step.Val, "deltaTime=0.5", "threhold=1"});
		EXPECT_EQ(Out->GetBoolField(TEXT("ReturnValue")), Step.bResult) << Step.Val;
		EXPECT_EQ(Out->GetNumberField(TEXT("val")), Step.After) << Step.Val;
	}
	// A ref parameter is an input as well as an output, so leaving it out is a command-line fault
	// and not a call with zero.
	const FToolResult Missing = RunKelUtils({"call", "TickAdd", "deltaTime=0.5", "threhold=1"});
	EXPECT_EQ(Missing.Code, 2);
	EXPECT_NE(Missing.Err.find("ref parameter val must be given"), std::string::npos) << Missing.Err;
}

TEST(KelUtilsCallTest, SplitFilePathPrintsEveryOutParameter)
{
	// The last slash ends the directory and only the last dot starts the extension, so
	// "clip.face.json" keeps "clip.face" as its name. The function returns nothing, hence no
	// ReturnValue field.
	auto Out = Call({"SplitFilePath", "inFilePath=C:/x/y/clip.face.json"});
	EXPECT_EQ(Out->GetStringField(TEXT("outDir")), FString(TEXT("C:/x/y")));
	EXPECT_EQ(Out->GetStringField(TEXT("outFileName")), FString(TEXT("clip.face")));
	EXPECT_EQ(Out->GetStringField(TEXT("outExtensionName")), FString(TEXT("json")));
	EXPECT_FALSE(Out->HasField(TEXT("ReturnValue")));
	Out = Call({"SplitFilePath", "inFilePath=noext"});
	EXPECT_EQ(Out->GetStringField(TEXT("outDir")), FString());
	EXPECT_EQ(Out->GetStringField(TEXT("outFileName")), FString(TEXT("noext")));
	EXPECT_EQ(Out->GetStringField(TEXT("outExtensionName")), FString());
}

TEST(KelUtilsCallTest, ArraysEnumsAndRecordsTravelAsJson)
{
	auto Out = Call({"ParseJsonToGetDigest", R"(jsonStr={"code":0,"data":["a","b"]})"});
	ASSERT_TRUE(Out->HasField(TEXT("outStrs")));
	Out = Call({"StringToByteArray", "str=hi"});
	// Bytes may refer into the object Out holds, so it has to be read before Out is assigned
	// again. 104 and 105 are the character codes of "h" and "i".
	const auto& Bytes = Out->GetArrayField(TEXT("ReturnValue"));
	ASSERT_EQ(Bytes.Num(), 2);
	EXPECT_EQ(Bytes[0]->AsNumber(), 104);
	EXPECT_EQ(Bytes[1]->AsNumber(), 105);
	// An enum by name and by number give the same call.
	const auto ByName = Call({"ParseJsonTmp", "jsonStr={}", "inAudioStr=a", "type=TextBroadcast"});
	const auto ByNumber = Call({"ParseJsonTmp", "jsonStr={}", "inAudioStr=a", "type=1"});
	// The count comes first because two empty objects would compare equal, and Call returns an
	// empty one when its run fails.
	EXPECT_EQ(ByName->Values.Num(), 5);
	EXPECT_TRUE(FJsonValue::CompareEqual(FJsonValueObject(ByName), FJsonValueObject(ByNumber)));
	// A record out parameter prints its script-visible fields.
	Out = Call({"ParseJsonToBodydata", "jsonStr={}"});
	const TSharedPtr<FJsonObject>& Record = Out->GetObjectField(TEXT("bodyData"));
	ASSERT_TRUE(Record.IsValid());
	EXPECT_TRUE(Record->HasField(TEXT("id")));
	EXPECT_TRUE(Record->HasField(TEXT("totalTime")));
	// Exactly two fields, so a member of the record that script cannot see would be noticed if it
	// were printed.
	EXPECT_EQ(Record->Values.Num(), 2);
}

// Mistakes in the call's words are command-line faults (exit code 2); a
// value file that cannot be read is a failed call (1).
TEST(KelUtilsCallTest, MistakesAreReportedWithTheirExitCode)
{
	const struct
	{
		std::vector<std::string> Args;
		const char* Message;
		int Code;
	} Cases[] = {
	    {{"call", "NoSuchFunction"}, "kelutils call: no script function named NoSuchFunction", 2},
	    {{"call", "SplitFilPath"}, "no script function named SplitFilPath; did you mean 'SplitFilePath'?", 2},
	    {{"call", "DoRequestEasy"}, "is a method of UKelDM_HttpRequest", 2},
	    {{"call", "MakeJsonTmp", "txt=hi"}, "MakeJsonTmp has no parameter txt (did you mean 'text'?)", 2},
	    {{"call", "MakeJsonTmp", "hi"}, "'hi' is not name=value", 2},
	    {{"call", "SplitFilePath", "outDir=x"}, "outDir is an out parameter", 2},
	    {{"call", "SetFps", "fps=fast"}, "fps: 'fast' is not a int32", 2},
	    {{"call", "ShowOrHideStat", "type=Nope"}, "neither a value name of KelDM_StatType", 2},
	    {{"call", "ParseJsonToBodydataV2", "jsonStr={}", "SkeletonNoHand=[1]"}, "element 0: a string expected", 2},
	    {{"call", "MakeJsonTmp", "text=@/no/such/file"}, "kelutils call: cannot read /no/such/file", 1},
	};
	// Each message must be on stderr with stdout left empty, so a caller that reads JSON from
	// stdout never gets an error text instead.
	for (const auto& Case : Cases)
	{
		const FToolResult Result = RunKelUtils(Case.Args);
		EXPECT_EQ(Result.Code, Case.Code) << Case.Message;
		EXPECT_NE(Result.Err.find(Case.Message), std::string::npos) << Result.Err;
		EXPECT_TRUE(Result.Out.empty()) << Result.Out;
	}
	// Leaving out the command, or the function after "call", counts as a command-line fault too.
	EXPECT_EQ(RunKelUtils({}).Code, 2);
	EXPECT_EQ(RunKelUtils({"call"}).Code, 2);
}

TEST(KelUtilsListTest, JsonListsTheWholeSurfaceForTools)
{
	const FToolResult Result = RunKelUtils({"list", "--json"});
	ASSERT_EQ(Result.Code, 0) << Result.Err;
	const TSharedPtr<FJsonObject> Surface = ParseObject(Result.Out);
	ASSERT_TRUE(Surface.IsValid()) << Result.Out;
	// The library, the four request objects and the actor, the asynchronous
	// parse object with its factory, nine calls and two events, and the
	// motion session (three functions, its settings) with its latent action
	// (three functions, one event type, the failure enum), and the motion
	// player (fourteen functions, one event type) with its profile (ten
	// functions, the missing-name rule, seven structs), and the motion
	// node's mask (the node itself is the graph's, not script's).
	EXPECT_EQ(Surface->GetArrayField(TEXT("classes")).Num(), 6 + 1 + 2 + 2);
	// Each sum keeps one term per group, so a new function changes one number. The asynchronous
	// parse object's factory and nine calls make the 10, the session's three and its latent
	// action's three make the 6, and the player and its profile add 14 and 10.
	EXPECT_EQ(Surface->GetArrayField(TEXT("functions")).Num(), 56 + 12 + 10 + 6 + 14 + 10);
	EXPECT_EQ(Surface->GetArrayField(TEXT("events")).Num(), 4 + 2 + 1 + 1);
	EXPECT_EQ(Surface->GetArrayField(TEXT("enums")).Num(), 8 + 1 + 1);
	EXPECT_EQ(Surface->GetArrayField(TEXT("structs")).Num(), 5 + 1 + 7 + 1);

	// Looks through the functions in order and returns the first of that name, or null, so each
	// use asserts IsValid before it reads the entry.
	auto FindFunction = [&](const TCHAR* Name) -> TSharedPtr<FJsonObject>
	{
		for (const auto& F : Surface->GetArrayField(TEXT("functions")))
			if (F->AsObject()->GetStringField(TEXT("name")) == FString(Name))
				return F->AsObject();
		return nullptr;
	};
	const TSharedPtr<FJsonObject> SetFps = FindFunction(TEXT("SetFps"));
	ASSERT_TRUE(SetFps.IsValid());
	EXPECT_EQ(SetFps->GetStringField(TEXT("class")), FString(TEXT("UKelDM_BpFuncLib")));
	EXPECT_TRUE(SetFps->GetBoolField(TEXT("static")));
	// A function without a return value still has the "returns" key, holding JSON null. The key is
	// asserted first because the next line dereferences it.
	ASSERT_TRUE(SetFps->TryGetField(TEXT("returns")).IsValid());
	EXPECT_EQ(SetFps->TryGetField(TEXT("returns"))->Type, EJson::Null);
	const auto& FpsParam = SetFps->GetArrayField(TEXT("params"))[0]->AsObject();
	// Defaults keep their JSON type: the number 60 here, and further down the string "wav" and the
	// boolean false.
	EXPECT_EQ(FpsParam->GetNumberField(TEXT("default")), 60);
	EXPECT_EQ(FpsParam->GetStringField(TEXT("direction")), FString(TEXT("in")));
	EXPECT_TRUE(SetFps->GetObjectField(TEXT("metadata"))->HasField(TEXT("CallableWithoutWorldContext")));

	// The player's meshes come from script as the engine's components.
	const TSharedPtr<FJsonObject> SetMesh = FindFunction(TEXT("SetPoseableMesh"));
	ASSERT_TRUE(SetMesh.IsValid());
	EXPECT_EQ(SetMesh->GetStringField(TEXT("class")), FString(TEXT("UKelDM_MotionPlayer")));
	EXPECT_EQ(SetMesh->GetArrayField(TEXT("params"))[0]->AsObject()->GetStringField(TEXT("type")),
	          FString(TEXT("UPoseableMeshComponent")));

	const TSharedPtr<FJsonObject> TickAdd = FindFunction(TEXT("TickAdd"));
	ASSERT_TRUE(TickAdd.IsValid());
	const auto& Val = TickAdd->GetArrayField(TEXT("params"))[0]->AsObject();
	EXPECT_EQ(Val->GetStringField(TEXT("direction")), FString(TEXT("ref")));
	// No default is listed for the ref parameter, which agrees with "call" refusing to run TickAdd
	// without val.
	EXPECT_FALSE(Val->HasField(TEXT("default")));
	EXPECT_EQ(TickAdd->GetStringField(TEXT("returns")), FString(TEXT("bool")));

	const TSharedPtr<FJsonObject> Voice = FindFunction(TEXT("MakeJsonVoiceBroadcastMotion"));
	ASSERT_TRUE(Voice.IsValid());
	EXPECT_EQ(Voice->GetArrayField(TEXT("params"))[1]->AsObject()->GetStringField(TEXT("default")),
	          FString(TEXT("wav")));
	EXPECT_EQ(Voice->GetArrayField(TEXT("params"))[9]->AsObject()->GetBoolField(TEXT("default")), false);
}

// Category headings are searched with a line break on both sides, so "UtilsTools" cannot be
// satisfied by the longer "UtilsTools|Tmp". Signatures are tied only to the end of their line,
// which leaves their indentation free.
TEST(KelUtilsListTest, TextGroupsTheSurfaceByCategory)
{
	const FToolResult Result = RunKelUtils({"list"});
	ASSERT_EQ(Result.Code, 0) << Result.Err;
	for (const char* Expected :
	     {"\nKelDM_Functions|UtilsTools\n", "\nKelDM_Functions|UtilsTools|Tmp\n", "\nKelDM_Functions|UtilsTools|Test\n",
	      "\nKelDM_Functions|KELTools\n", "\nDM_FPS\n", "\nEvents\n", "\nEnums\n", "\nStructs\n",
	      "static TickAdd(ref float val, float deltaTime, float threhold) -> bool\n",
	      "static SetFps(int32 fps = 60)  [CallableWithoutWorldContext]\n",
	      "FOnRequestCompleted(bool requestRet, const FString& responseStr)\n"})
		EXPECT_NE(Result.Out.find(Expected), std::string::npos) << Expected;
}

TEST(KelUtilsRunTest, ScriptsRunAgainstTheSurfaceAndReportTheirLine)
{
	KelTest::FScopedTempDir Dir;
	// The script receives the words after its path through "...". "--first" must therefore reach
	// it as plain text and not be taken for an option of the tool, which the first output line
	// "--first/b" confirms.
	KelTest::WriteFileBytes(Dir / "ok.lua", "local name = ...\n"
	                                        "print(KelDM.CombinePath(name, 'b'))\n"
	                                        "local config = FKelAPIConfig()\n"
	                                        "print(config.AnswerCollectAPI_EN_US == '')\n"
	                                        "Host.Tick()\n");
	FToolResult Result = RunKelUtils({"run", Dir / "ok.lua", "--first"});
	EXPECT_EQ(Result.Code, 0) << Result.Err;
	EXPECT_EQ(Result.Out, "--first/b\ntrue\n");

	KelTest::WriteFileBytes(Dir / "bad.lua", "print('before')\nKelDM.CombinePath({})\nprint('after')\n");
	Result = RunKelUtils({"run", Dir / "bad.lua"});
	EXPECT_EQ(Result.Code, 1);
	EXPECT_EQ(Result.Out, "before\n");
	EXPECT_NE(Result.Err.find("bad.lua:2: UKelDM_BpFuncLib.CombinePath: parameter 'dir' (FString): string expected"),
	          std::string::npos)
	    << Result.Err;

	// A script that cannot be read ends with 1, like an unreadable value file given to "call", and
	// not with the 2 of a command-line fault.
	Result = RunKelUtils({"run", Dir / "missing.lua"});
	EXPECT_EQ(Result.Code, 1);
	EXPECT_NE(Result.Err.find("missing.lua"), std::string::npos) << Result.Err;
}

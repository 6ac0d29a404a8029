// Readers of the service's answers: motion, form, digest list and speech.
// Outputs start as sentinels so that "left as it was" is visible.
#include "KelDM_BpFuncLib.h"
#include "Support/TestSupport.h"

#include <string>
#include <vector>

namespace
{
const FString Keep = TEXT("keep");

// A motion answer with "code" Code and the given text inside "data".
std::string MotionAnswer(const std::string& Code, const std::string& Data)
{
	return R"({"code": )" + Code + R"(, "data": {)" + Data + "}}";
}
const std::string AllResults = R"("ttsSynthesizeData": {"audio_url": "A"}, "allfaceData": {"oss_url": "F"},)"
                               R"( "motionFusionedData": {"oss_url": "B"}, "answerDmeasyData": {"answer": "T"})";

struct FMotionOutputs
{
	std::string Audio, Face, Body, Text;
	bool operator==(const FMotionOutputs&) const = default;
};
void PrintTo(const FMotionOutputs& O, std::ostream* Out)
{
	*Out << "{audio=" << O.Audio << " face=" << O.Face << " body=" << O.Body << " text=" << O.Text << "}";
}
} // namespace

TEST(ResponseReaderTest, ParseJsonTmpFillsOutputsByKind)
{
	const FMotionOutputs Untouched{"keep", "keep", "keep", "keep"};
	const struct
	{
		const char* Name;
		std::string Json;
		KelJsonDataType Type;
		bool bResult;
		FMotionOutputs Expected;
	} Cases[] = {
	    {"text broadcast, all results",
	     MotionAnswer("0", AllResults),
	     KelJsonDataType::TextBroadcast,
	     true,
	     {"A", "F", "B", "keep"}},
	    {"voice broadcast takes the caller's audio",
	     MotionAnswer("0", AllResults),
	     KelJsonDataType::VoiceBroadcast,
	     true,
	     {"in", "F", "B", "keep"}},
	    {"answer collection, all results",
	     MotionAnswer("0", AllResults),
	     KelJsonDataType::AnswerCollect,
	     true,
	     {"A", "F", "B", "T"}},
	    {"kind beyond the enum reads as answer collection",
	     MotionAnswer("0", AllResults),
	     KelJsonDataType(9),
	     true,
	     {"A", "F", "B", "T"}},
	    {"answer only",
	     MotionAnswer("0", R"("answerDmeasyData": {"answer": "T"})"),
	     KelJsonDataType::AnswerCollect,
	     true,
	     {"keep", "keep", "keep", "T"}},
	    {"result objects without their strings store empty strings",
	     MotionAnswer("0", R"("ttsSynthesizeData": {}, "allfaceData": {"x": 1}, "motionFusionedData": {})"),
	     KelJsonDataType::TextBroadcast,
	     true,
	     {"", "", "", "keep"}},
	    {"result members that are not objects are skipped",
	     MotionAnswer("0", R"("ttsSynthesizeData": "A", "allfaceData": [], "motionFusionedData": null)"),
	     KelJsonDataType::TextBroadcast, true, Untouched},
	    {"member names in other letter case are found",
	     R"({"Code": 0, "DATA": {"TtsSynthesizeData": {"Audio_URL": "A"}, "ALLFACEDATA": {"OSS_URL": "F"}}})",
	     KelJsonDataType::TextBroadcast,
	     true,
	     {"A", "F", "keep", "keep"}},
	    {"code 0.9 truncates to 0",
	     MotionAnswer("0.9", AllResults),
	     KelJsonDataType::TextBroadcast,
	     true,
	     {"A", "F", "B", "keep"}},
	    {"code -0.5 truncates to 0",
	     MotionAnswer("-0.5", AllResults),
	     KelJsonDataType::TextBroadcast,
	     true,
	     {"A", "F", "B", "keep"}},
	    {"data missing", R"({"code": 0})", KelJsonDataType::TextBroadcast, true, Untouched},
	    {"data not an object", R"({"code": 0, "data": [1]})", KelJsonDataType::VoiceBroadcast, true, Untouched},
	    {"code 1", MotionAnswer("1", AllResults), KelJsonDataType::TextBroadcast, false, Untouched},
	    {"code 200", MotionAnswer("200", AllResults), KelJsonDataType::VoiceBroadcast, false, Untouched},
	    {"code 1.5", MotionAnswer("1.5", AllResults), KelJsonDataType::TextBroadcast, false, Untouched},
	    {"code as a string", MotionAnswer(R"("0")", AllResults), KelJsonDataType::TextBroadcast, false, Untouched},
	    {"code as a boolean", MotionAnswer("false", AllResults), KelJsonDataType::TextBroadcast, false, Untouched},
	    {"code beyond int32", MotionAnswer("4294967296", AllResults), KelJsonDataType::TextBroadcast, false, Untouched},
	    {"code missing", R"({"data": {"allfaceData": {"oss_url": "F"}}})", KelJsonDataType::TextBroadcast, false,
	     Untouched},
	    {"malformed", R"({"code": 0, "data": {})", KelJsonDataType::TextBroadcast, false, Untouched},
	    {"array root", R"([{"code": 0}])", KelJsonDataType::VoiceBroadcast, false, Untouched},
	    {"scalar root", "0", KelJsonDataType::VoiceBroadcast, false, Untouched},
	    {"empty text", "", KelJsonDataType::VoiceBroadcast, false, Untouched},
	};
	for (const auto& Case : Cases)
	{
		FString Audio = Keep, Face = Keep, Body = Keep, Text = Keep;
		EXPECT_EQ(
		    UKelDM_BpFuncLib::ParseJsonTmp(KelTest::Utf8(Case.Json), TEXT("in"), Case.Type, Audio, Face, Body, Text),
		    Case.bResult)
		    << Case.Name;
		EXPECT_EQ((FMotionOutputs{Audio.ToUtf8(), Face.ToUtf8(), Body.ToUtf8(), Text.ToUtf8()}), Case.Expected)
		    << Case.Name;
	}
}

TEST(ResponseReaderTest, ParseJsonFormReadsTopLevelUrlOnSuccess)
{
	const struct
	{
		const char* Json;
		const char* Expected;
	} Cases[] = {
	    {R"({"code": 0, "oss_url": "https://x/y.json"})", "https://x/y.json"},
	    {R"({"CODE": 0.3, "Oss_Url": "u"})", "u"},
	    {R"({"code": 0})", ""},
	    {R"({"code": 0, "oss_url": 5})", ""},
	    {R"({"code": 0, "data": {"oss_url": "inner"}})", ""},
	    {R"({"code": 3, "oss_url": "u"})", ""},
	    {R"({"code": "0", "oss_url": "u"})", ""},
	    {R"({"oss_url": "u"})", ""},
	    {R"(["code", 0])", ""},
	    {"not json", ""},
	};
	for (const auto& Case : Cases)
		EXPECT_EQ(UKelDM_BpFuncLib::ParseJsonForm(KelTest::Utf8(Case.Json)).ToUtf8(), Case.Expected) << Case.Json;
}

TEST(ResponseReaderTest, ParseJsonToGetDigestAppendsNonEmptyDigests)
{
	const FString List = KelTest::Utf8(
	    R"({"other": 1, "T1348647853363": [{"digest": "a"}, {"digest": ""}, {"digest": "b", "x": 2}, {"y": 3},)"
	    R"( {"digest": 7}, "c", null, [{"digest": "d"}], {"Digest": "e"}, {"digest": "a"}]})");
	TArray<FString> Out;
	Out.Add(TEXT("first"));
	ASSERT_TRUE(UKelDM_BpFuncLib::ParseJsonToGetDigest(List, Out));
	const std::vector<FString> Once = {TEXT("first"), TEXT("a"), TEXT("b"), TEXT("e"), TEXT("a")};
	EXPECT_EQ(std::vector<FString>(Out.begin(), Out.end()), Once);

	// A second call appends again, duplicates included.
	ASSERT_TRUE(UKelDM_BpFuncLib::ParseJsonToGetDigest(List, Out));
	EXPECT_EQ(Out.Num(), 9);
	EXPECT_EQ(Out[8], TEXT("a"));
}

TEST(ResponseReaderTest, ParseJsonToGetDigestWithoutListSucceedsAndBadTextFails)
{
	const struct
	{
		const char* Json;
		bool bResult;
	} Cases[] = {
	    {"{}", true},
	    {R"({"T1348647853363": {"digest": "a"}})", true},
	    {R"({"T1348647853363": "a"})", true},
	    {R"({"T1348647853363": []})", true},
	    {R"([{"digest": "a"}])", false},
	    {R"({"T1348647853363": [{"digest": "a"}])", false},
	};
	for (const auto& Case : Cases)
	{
		TArray<FString> Out;
		Out.Add(Keep);
		EXPECT_EQ(UKelDM_BpFuncLib::ParseJsonToGetDigest(KelTest::Utf8(Case.Json), Out), Case.bResult) << Case.Json;
		ASSERT_EQ(Out.Num(), 1) << Case.Json;
		EXPECT_EQ(Out[0], Keep);
	}
}

TEST(ResponseReaderTest, SpeechAnswerSucceedsOnlyWithCode200)
{
	using FSpeechOutputs = std::vector<std::string>; // audio, body, face
	const FSpeechOutputs Untouched{"keep", "keep", "keep"};
	const std::string Urls = R"("data": {"url": "A", "faceUrl": "F", "bodyUrl": "B"})";
	const struct
	{
		std::string Json;
		bool bResult;
		FSpeechOutputs Expected;
	} Cases[] = {
	    {R"({"code": 200, )" + Urls + "}", true, {"A", "B", "F"}},
	    {R"({"code": 200.7, )" + Urls + "}", true, {"A", "B", "F"}},
	    {R"({"code": 200, "data": {"url": "A", "bodyUrl": "B"}})", true, {"A", "B", ""}},
	    {R"({"CODE": 200, "Data": {"URL": "A", "faceurl": "F", "BodyUrl": "B"}})", true, {"A", "B", "F"}},
	    {R"({"code": 200, "data": {"url": 1, "faceUrl": null, "bodyUrl": ["B"]}})", true, {"", "", ""}},
	    {R"({"code": 200})", true, {"", "", ""}},
	    {R"({"code": 200, "data": "A"})", true, {"", "", ""}},
	    {R"({"code": 0, )" + Urls + "}", false, Untouched},
	    {R"({"code": 201, )" + Urls + "}", false, Untouched},
	    {R"({"code": 199.9, )" + Urls + "}", false, Untouched},
	    {R"({"code": -200, )" + Urls + "}", false, Untouched},
	    {R"({"code": 4294967496, )" + Urls + "}", false, Untouched}, // 2^32 + 200
	    {R"({"code": 1e300, )" + Urls + "}", false, Untouched},
	    {R"({"code": "200", )" + Urls + "}", false, Untouched},
	    {"{" + Urls + "}", false, Untouched}, // code missing reads as 0
	    {R"([200])", false, Untouched},
	    {R"({"code": 200, )", false, Untouched},
	};
	for (const auto& Case : Cases)
	{
		FString Audio = Keep, Body = Keep, Face = Keep;
		EXPECT_EQ(UKelDM_BpFuncLib::TTS_ParseResponseJson(KelTest::Utf8(Case.Json), Audio, Body, Face), Case.bResult)
		    << Case.Json;
		EXPECT_EQ((FSpeechOutputs{Audio.ToUtf8(), Body.ToUtf8(), Face.ToUtf8()}), Case.Expected) << Case.Json;
	}
}

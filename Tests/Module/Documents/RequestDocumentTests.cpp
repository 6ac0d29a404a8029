// Request documents: exact text (layout, escapes, member order) and what a
// peer reads back with an independent parser.
#include "KelDM_BpFuncLib.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonWriter.h"
#include "Support/TestSupport.h"

#include <simdjson.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// The expected document: lines joined by CR LF, no final line break.
std::string Lines(std::initializer_list<std::string_view> Parts)
{
	std::string Out;
	for (std::string_view Part : Parts)
	{
		if (!Out.empty())
			Out += "\r\n";
		Out += Part;
	}
	return Out;
}

struct FGoldenCase
{
	const char* Name;
	FString Actual;
	std::string Expected;
};

void ExpectGolden(const std::vector<FGoldenCase>& Cases)
{
	for (const FGoldenCase& Case : Cases)
		EXPECT_EQ(Case.Actual.ToUtf8(), Case.Expected) << Case.Name;
}

// Every member of a parsed document in document order, one entry each:
// "path kind value" for scalars ("a.b int 5", "a string x"), "path object"
// when an object opens.
void Flatten(simdjson::dom::object Object, const std::string& Prefix, std::vector<std::string>& Out)
{
	for (auto [Key, Value] : Object)
	{
		const std::string Path = Prefix + std::string(Key);
		switch (Value.type())
		{
		case simdjson::dom::element_type::OBJECT:
			Out.push_back(Path + " object");
			Flatten(Value.get_object().value_unsafe(), Path + ".", Out);
			break;
		case simdjson::dom::element_type::INT64:
			Out.push_back(Path + " int " + std::to_string(Value.get_int64().value_unsafe()));
			break;
		case simdjson::dom::element_type::BOOL:
			Out.push_back(Path + " bool " + (Value.get_bool().value_unsafe() ? "true" : "false"));
			break;
		case simdjson::dom::element_type::STRING:
			Out.push_back(Path + " string " + std::string(Value.get_string().value_unsafe()));
			break;
		default:
			Out.push_back(Path + " unexpected kind");
			break;
		}
	}
}

std::vector<std::string> PeerRead(const FString& Document)
{
	simdjson::dom::parser Parser;
	simdjson::dom::element Root;
	const simdjson::padded_string Text(Document.ToUtf8());
	if (Parser.parse(Text).get(Root) != simdjson::SUCCESS || !Root.is_object())
		return {"not a JSON object"};
	std::vector<std::string> Members;
	Flatten(Root.get_object().value_unsafe(), "", Members);
	return Members;
}

// A text with every escape class of the layout, and Chinese text kept as is.
const FString Escapes = KelTest::Utf8("q\"b\\n\nc\x01t\tr\rB\bF\f/\x1f\u4f60\u597d");
const char* const EscapesWritten = R"(q\"b\\n\nc\u0001t\tr\rB\bF\f/\u001f)"
                                   "\u4f60\u597d";
} // namespace

TEST(RequestDocumentTest, MinimalAndSpeechDocumentsAreWrittenExactly)
{
	ExpectGolden({
	    {"MakeJsonTmp hi", UKelDM_BpFuncLib::MakeJsonTmp(TEXT("hi")), Lines({"{", "\t\"text\": \"hi\"", "}"})},
	    {"MakeJsonTmp empty", UKelDM_BpFuncLib::MakeJsonTmp(TEXT("")), Lines({"{", "\t\"text\": \"\"", "}"})},
	    {"MakeJsonTmp escapes", UKelDM_BpFuncLib::MakeJsonTmp(Escapes),
	     Lines({"{", std::string("\t\"text\": \"") + EscapesWritten + "\"", "}"})},
	    {"TTS_ParamsToJson",
	     UKelDM_BpFuncLib::TTS_ParamsToJson(TEXT("hello"), TEXT("aixia"), TEXT("50"), TEXT("60"), TEXT("70"),
	                                        TEXT("female"), 3),
	     Lines({"{", "\t\"text\": \"hello\",", "\t\"voiceName\": \"aixia\",", "\t\"speed\": \"50\",",
	            "\t\"volume\": \"60\",", "\t\"pitch\": \"70\",", "\t\"gender\": \"female\",", "\t\"tag\": 3", "}"})},
	    {"TTS_ParamsToJson empty",
	     UKelDM_BpFuncLib::TTS_ParamsToJson(TEXT(""), TEXT(""), TEXT(""), TEXT(""), TEXT(""), TEXT(""), -1),
	     Lines({"{", "\t\"text\": \"\",", "\t\"voiceName\": \"\",", "\t\"speed\": \"\",", "\t\"volume\": \"\",",
	            "\t\"pitch\": \"\",", "\t\"gender\": \"\",", "\t\"tag\": -1", "}"})},
	});
}

// The documents' CR LF is the module's own. The engine's pretty policy
// breaks lines with the platform's LINE_TERMINATOR, here "\n" (as on Mac;
// Windows has "\r\n"): the same object written through it differs from the
// module's document in its line breaks alone.
TEST(RequestDocumentTest, LineBreaksDoNotFollowThePlatform)
{
	ASSERT_STREQ(LINE_TERMINATOR_ANSI, "\n");
	FString Engine;
	const auto Writer = TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Engine);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("text"), TEXT("hi"));
	Writer->WriteObjectEnd();
	ASSERT_TRUE(Writer->Close());
	EXPECT_EQ(Engine.ToUtf8(), "{\n\t\"text\": \"hi\"\n}");
	EXPECT_EQ(UKelDM_BpFuncLib::MakeJsonTmp(TEXT("hi")).ToUtf8(), "{\r\n\t\"text\": \"hi\"\r\n}");
}

TEST(RequestDocumentTest, MotionDocumentsAreWrittenExactly)
{
	ExpectGolden({
	    {"MakeJsonTextBroadcastMotion defaults", UKelDM_BpFuncLib::MakeJsonTextBroadcastMotion(TEXT("hello")),
	     Lines({"{",
	            "\t\"draft_content\": \"hello\",",
	            "\t\"compress\": false,",
	            "\t\"tts_config\":",
	            "\t{",
	            "\t\t\"tts_voice_name\": \"aixia\",",
	            "\t\t\"tts_speed\": 50,",
	            "\t\t\"tts_volume\": 50,",
	            "\t\t\"tts_fm\": 50",
	            "\t},",
	            "\t\"face_config\":",
	            "\t{",
	            "\t\t\"face_type\": 1,",
	            "\t\t\"gender\": \"male\"",
	            "\t},",
	            "\t\"body_config\":",
	            "\t{",
	            "\t\t\"body_motion\": 0,",
	            "\t\t\"body_head_x_rot\": 0,",
	            "\t\t\"body_compress\": false",
	            "\t}",
	            "}"})},
	    {"MakeJsonTextBroadcastMotion unusual",
	     UKelDM_BpFuncLib::MakeJsonTextBroadcastMotion(TEXT(""), TEXT("mp3"), Escapes, -5, INT_MAX, INT_MIN, -1,
	                                                   TEXT(""), 9, 7, 1, 2, true, -30, true),
	     Lines({"{",
	            "\t\"draft_content\": \"\",",
	            "\t\"compress\": false,",
	            "\t\"tts_config\":",
	            "\t{",
	            std::string("\t\t\"tts_voice_name\": \"") + EscapesWritten + "\",",
	            "\t\t\"tts_speed\": -5,",
	            "\t\t\"tts_volume\": 2147483647,",
	            "\t\t\"tts_fm\": -2147483648",
	            "\t},",
	            "\t\"face_config\":",
	            "\t{",
	            "\t\t\"face_type\": -1,",
	            "\t\t\"gender\": \"\"",
	            "\t},",
	            "\t\"body_config\":",
	            "\t{",
	            "\t\t\"body_motion\": 7,",
	            "\t\t\"body_head_x_rot\": -30,",
	            "\t\t\"body_compress\": true",
	            "\t}",
	            "}"})},
	    {"MakeJsonAnswerCollectMotion defaults", UKelDM_BpFuncLib::MakeJsonAnswerCollectMotion(TEXT("why?")),
	     Lines({"{",
	            "\t\"text\": \"why?\",",
	            "\t\"audio_format\": \"wav\",",
	            "\t\"tts_config\":",
	            "\t{",
	            "\t\t\"tts_voice_name\": \"aixia\",",
	            "\t\t\"tts_speed\": 50,",
	            "\t\t\"tts_volume\": 50,",
	            "\t\t\"tts_fm\": 50",
	            "\t},",
	            "\t\"face_config\":",
	            "\t{",
	            "\t\t\"face_type\": 1,",
	            "\t\t\"face_gender\": \"male\",",
	            "\t\t\"face_tag\": 0",
	            "\t},",
	            "\t\"body_config\":",
	            "\t{",
	            "\t\t\"body_motion\": 0,",
	            "\t\t\"body_filter_window\": 15,",
	            "\t\t\"body_filter_order\": 3,",
	            "\t\t\"body_fixed_hips\": false,",
	            "\t\t\"body_head_x_rot\": 0,",
	            "\t\t\"body_compress\": false",
	            "\t}",
	            "}"})},
	    {"MakeJsonAnswerCollectMotion unusual",
	     UKelDM_BpFuncLib::MakeJsonAnswerCollectMotion(TEXT(""), TEXT(""), TEXT("v"), -5, 0, -7, 0, Escapes, -9, 2, -15,
	                                                   0, true, 90, true),
	     Lines({"{",
	            "\t\"text\": \"\",",
	            "\t\"audio_format\": \"\",",
	            "\t\"tts_config\":",
	            "\t{",
	            "\t\t\"tts_voice_name\": \"v\",",
	            "\t\t\"tts_speed\": -5,",
	            "\t\t\"tts_volume\": 0,",
	            "\t\t\"tts_fm\": -7",
	            "\t},",
	            "\t\"face_config\":",
	            "\t{",
	            "\t\t\"face_type\": 0,",
	            std::string("\t\t\"face_gender\": \"") + EscapesWritten + "\",",
	            "\t\t\"face_tag\": -9",
	            "\t},",
	            "\t\"body_config\":",
	            "\t{",
	            "\t\t\"body_motion\": 2,",
	            "\t\t\"body_filter_window\": -15,",
	            "\t\t\"body_filter_order\": 0,",
	            "\t\t\"body_fixed_hips\": true,",
	            "\t\t\"body_head_x_rot\": 90,",
	            "\t\t\"body_compress\": true",
	            "\t}",
	            "}"})},
	});
}

TEST(RequestDocumentTest, VoiceBroadcastWritesBodyMotionOnlyWhenNotZero)
{
	const auto Expected = [](std::string_view BodyMotionLine)
	{
		std::initializer_list<std::string_view> Head = {"{",
		                                                "\t\"audio_url\": \"https://a/b.wav\",",
		                                                "\t\"audio_format\": \"wav\",",
		                                                "\t\"is_cache\": 0,",
		                                                "\t\"compress\": false,",
		                                                "\t\"face_config\":",
		                                                "\t{",
		                                                "\t\t\"face_type\": 1,",
		                                                "\t\t\"face_gender\": \"male\",",
		                                                "\t\t\"face_tag\": 0",
		                                                "\t},",
		                                                "\t\"body_config\":",
		                                                "\t{"};
		std::string Text = Lines(Head);
		if (!BodyMotionLine.empty())
			Text += std::string("\r\n") + std::string(BodyMotionLine);
		return Text + "\r\n" +
		       Lines({"\t\t\"body_filter_window\": 15,", "\t\t\"body_filter_order\": 3,",
		              "\t\t\"body_fixed_hips\": false,", "\t\t\"body_head_x_rot\": 0,", "\t\t\"body_compress\": false",
		              "\t}", "}"});
	};
	ExpectGolden({
	    {"body_motion 0 (default)", UKelDM_BpFuncLib::MakeJsonVoiceBroadcastMotion(TEXT("https://a/b.wav")),
	     Expected("")},
	    {"body_motion 7",
	     UKelDM_BpFuncLib::MakeJsonVoiceBroadcastMotion(TEXT("https://a/b.wav"), TEXT("wav"), 0, TEXT("male"), 0, 1, 7),
	     Expected("\t\t\"body_motion\": 7,")},
	});
	// Face members go out as type, gender, tag although the parameters come
	// as gender, tag, type.
	EXPECT_EQ(UKelDM_BpFuncLib::MakeJsonVoiceBroadcastMotion(TEXT(""), TEXT(""), -1, TEXT("g"), -2, -3, -4, -5, -6,
	                                                         true, -7, true)
	              .ToUtf8(),
	          Lines({"{",
	                 "\t\"audio_url\": \"\",",
	                 "\t\"audio_format\": \"\",",
	                 "\t\"is_cache\": -1,",
	                 "\t\"compress\": false,",
	                 "\t\"face_config\":",
	                 "\t{",
	                 "\t\t\"face_type\": -3,",
	                 "\t\t\"face_gender\": \"g\",",
	                 "\t\t\"face_tag\": -2",
	                 "\t},",
	                 "\t\"body_config\":",
	                 "\t{",
	                 "\t\t\"body_motion\": -4,",
	                 "\t\t\"body_filter_window\": -5,",
	                 "\t\t\"body_filter_order\": -6,",
	                 "\t\t\"body_fixed_hips\": true,",
	                 "\t\t\"body_head_x_rot\": -7,",
	                 "\t\t\"body_compress\": true",
	                 "\t}",
	                 "}"}));
}

TEST(RequestDocumentTest, CombinedDocumentHasThreeForms)
{
	// refText, speedRatio, voice_speed, voice_volume, voice_fm, fixedHips, type, face_type, voice_name,
	// body_motion, gender, requestId
	const auto Make = [](int32 Type, bool bFixedHips)
	{
		return UKelDM_BpFuncLib::MakeJsonTmpRefText(TEXT("ref"), 11, -12, 13, 14, bFixedHips, Type, 15, TEXT("vn"), 16,
		                                            TEXT("female"), TEXT("rid-1"));
	};
	const std::string Voice =
	    Lines({"{", "\t\"request_id\": \"rid-1\",", "\t\"audio_url\": \"ref\",", "\t\"compress\": false,",
	           "\t\"face_config\":", "\t{", "\t\t\"face_type\": 15,", "\t\t\"gender\": \"female\"", "\t},",
	           "\t\"body_config\":", "\t{", "\t\t\"body_motion\": 16,", "\t\t\"fixed_hips\": false,",
	           "\t\t\"limit_degree\": 1,", "\t\t\"limit_spine\": true", "\t}", "}"});
	const std::string Text = Lines({"{",
	                                "\t\"request_id\": \"rid-1\",",
	                                "\t\"draft_content\": \"ref\",",
	                                "\t\"compress\": false,",
	                                "\t\"tts_config\":",
	                                "\t{",
	                                "\t\t\"voice_name\": \"vn\",",
	                                "\t\t\"speed\": -12,",
	                                "\t\t\"volume\": 13,",
	                                "\t\t\"fm\": 14",
	                                "\t},",
	                                "\t\"face_config\":",
	                                "\t{",
	                                "\t\t\"face_type\": 15,",
	                                "\t\t\"gender\": \"female\"",
	                                "\t},",
	                                "\t\"body_config\":",
	                                "\t{",
	                                "\t\t\"body_motion\": 16,",
	                                "\t\t\"base_name\": \"v005\",",
	                                "\t\t\"fixed_hips\": true,",
	                                "\t\t\"limit_degree\": 1,",
	                                "\t\t\"limit_spine\": true",
	                                "\t}",
	                                "}"});
	const std::string Answer = Lines({"{",
	                                  "\t\"request_id\": \"rid-1\",",
	                                  "\t\"text\": \"ref\",",
	                                  "\t\"compress\": false,",
	                                  "\t\"nlp_config\":",
	                                  "\t{",
	                                  "\t\t\"qa_type\": 2,",
	                                  "\t\t\"go_chatBot\": true,",
	                                  "\t\t\"is_random\": true",
	                                  "\t},",
	                                  "\t\"tts_config\":",
	                                  "\t{",
	                                  "\t\t\"voice_name\": \"vn\",",
	                                  "\t\t\"speed\": -12",
	                                  "\t},",
	                                  "\t\"face_config\":",
	                                  "\t{",
	                                  "\t\t\"face_type\": 15,",
	                                  "\t\t\"gender\": \"female\"",
	                                  "\t},",
	                                  "\t\"body_config\":",
	                                  "\t{",
	                                  "\t\t\"body_motion\": 16,",
	                                  "\t\t\"base_name\": \"v005\",",
	                                  "\t\t\"fixed_hips\": true,",
	                                  "\t\t\"limit_degree\": 1,",
	                                  "\t\t\"limit_spine\": true",
	                                  "\t}",
	                                  "}"});
	std::string VoiceFixed = Voice;
	VoiceFixed.replace(VoiceFixed.find("\"fixed_hips\": false"), 19, "\"fixed_hips\": true");
	ExpectGolden({
	    {"type 0", Make(0, false), Voice},
	    {"type 0 fixedHips", Make(0, true), VoiceFixed},
	    {"type 1", Make(1, false), Text},
	    {"type 1 fixedHips (no effect)", Make(1, true), Text},
	    {"type 2", Make(2, false), Answer},
	    {"type 5", Make(5, true), Answer},
	    {"type -1", Make(-1, false), Answer},
	});
}

// What a peer parser reads from each document: members, kinds, values, in
// the order written. Distinct argument values show each parameter lands in
// its own member.
TEST(RequestDocumentTest, PeerParserReadsMembersInOrder)
{
	struct FCase
	{
		const char* Name;
		FString Document;
		std::vector<std::string> Members;
	};
	const std::string EscapesUtf8 = Escapes.ToUtf8();
	const std::vector<FCase> Cases = {
	    {"text broadcast",
	     UKelDM_BpFuncLib::MakeJsonTextBroadcastMotion(Escapes, TEXT("af"), TEXT("vn"), 1, 2, 3, 4, TEXT("fg"), 5, 6, 7,
	                                                   8, true, 9, true),
	     {"draft_content string " + EscapesUtf8, "compress bool false", "tts_config object",
	      "tts_config.tts_voice_name string vn", "tts_config.tts_speed int 1", "tts_config.tts_volume int 2",
	      "tts_config.tts_fm int 3", "face_config object", "face_config.face_type int 4",
	      "face_config.gender string fg", "body_config object", "body_config.body_motion int 6",
	      "body_config.body_head_x_rot int 9", "body_config.body_compress bool true"}},
	    {"answer collection",
	     UKelDM_BpFuncLib::MakeJsonAnswerCollectMotion(TEXT("t"), TEXT("af"), TEXT("vn"), 1, 2, 3, 4, TEXT("fg"), 5, 6,
	                                                   7, 8, true, 9, false),
	     {"text string t", "audio_format string af", "tts_config object", "tts_config.tts_voice_name string vn",
	      "tts_config.tts_speed int 1", "tts_config.tts_volume int 2", "tts_config.tts_fm int 3", "face_config object",
	      "face_config.face_type int 4", "face_config.face_gender string fg", "face_config.face_tag int 5",
	      "body_config object", "body_config.body_motion int 6", "body_config.body_filter_window int 7",
	      "body_config.body_filter_order int 8", "body_config.body_fixed_hips bool true",
	      "body_config.body_head_x_rot int 9", "body_config.body_compress bool false"}},
	    {"voice broadcast",
	     UKelDM_BpFuncLib::MakeJsonVoiceBroadcastMotion(TEXT("au"), TEXT("af"), 1, TEXT("fg"), 2, 3, 4, 5, 6, true, 7,
	                                                    false),
	     {"audio_url string au", "audio_format string af", "is_cache int 1", "compress bool false",
	      "face_config object", "face_config.face_type int 3", "face_config.face_gender string fg",
	      "face_config.face_tag int 2", "body_config object", "body_config.body_motion int 4",
	      "body_config.body_filter_window int 5", "body_config.body_filter_order int 6",
	      "body_config.body_fixed_hips bool true", "body_config.body_head_x_rot int 7",
	      "body_config.body_compress bool false"}},
	    {"minimal", UKelDM_BpFuncLib::MakeJsonTmp(KelTest::Utf8("\u4e2d\u6587")), {"text string \u4e2d\u6587"}},
	    {"combined, voice form",
	     UKelDM_BpFuncLib::MakeJsonTmpRefText(TEXT("r"), 1, 2, 3, 4, true, 0, 5, TEXT("vn"), 6, TEXT("g"), TEXT("id")),
	     {"request_id string id", "audio_url string r", "compress bool false", "face_config object",
	      "face_config.face_type int 5", "face_config.gender string g", "body_config object",
	      "body_config.body_motion int 6", "body_config.fixed_hips bool true", "body_config.limit_degree int 1",
	      "body_config.limit_spine bool true"}},
	    {"combined, text form",
	     UKelDM_BpFuncLib::MakeJsonTmpRefText(TEXT("r"), 1, 2, 3, 4, false, 1, 5, TEXT("vn"), 6, TEXT("g"), TEXT("id")),
	     {"request_id string id", "draft_content string r", "compress bool false", "tts_config object",
	      "tts_config.voice_name string vn", "tts_config.speed int 2", "tts_config.volume int 3", "tts_config.fm int 4",
	      "face_config object", "face_config.face_type int 5", "face_config.gender string g", "body_config object",
	      "body_config.body_motion int 6", "body_config.base_name string v005", "body_config.fixed_hips bool true",
	      "body_config.limit_degree int 1", "body_config.limit_spine bool true"}},
	    {"combined, answer form",
	     UKelDM_BpFuncLib::MakeJsonTmpRefText(TEXT("r"), 1, 2, 3, 4, false, 2, 5, TEXT("vn"), 6, TEXT("g"), TEXT("id")),
	     {"request_id string id", "text string r", "compress bool false", "nlp_config object",
	      "nlp_config.qa_type int 2", "nlp_config.go_chatBot bool true", "nlp_config.is_random bool true",
	      "tts_config object", "tts_config.voice_name string vn", "tts_config.speed int 2", "face_config object",
	      "face_config.face_type int 5", "face_config.gender string g", "body_config object",
	      "body_config.body_motion int 6", "body_config.base_name string v005", "body_config.fixed_hips bool true",
	      "body_config.limit_degree int 1", "body_config.limit_spine bool true"}},
	    {"speech",
	     UKelDM_BpFuncLib::TTS_ParamsToJson(TEXT("t"), TEXT("vn"), TEXT("50"), TEXT("60"), TEXT("70"), TEXT("g"), 8),
	     {"text string t", "voiceName string vn", "speed string 50", "volume string 60", "pitch string 70",
	      "gender string g", "tag int 8"}},
	};
	for (const FCase& Case : Cases)
		EXPECT_EQ(PeerRead(Case.Document), Case.Members) << Case.Name;
}

TEST(RequestDocumentTest, SwitchUrlPicksByDocumentKind)
{
	const FString Audio = TEXT("a"), Text = TEXT("t"), Answer = TEXT("q");
	const struct
	{
		int32 Type;
		const FString& Expected;
	} Cases[] = {{0, Audio}, {1, Text}, {2, Answer}, {3, Answer}, {-1, Answer}, {INT_MIN, Answer}};
	for (const auto& Case : Cases)
		EXPECT_EQ(UKelDM_BpFuncLib::SwitchUrl(Audio, Text, Answer, Case.Type), Case.Expected) << Case.Type;
	EXPECT_EQ(UKelDM_BpFuncLib::SwitchUrl(Audio, Text, Answer), Audio); // default type is 0
}

// UKelDM_HttpRequest_TTS against the loopback speech endpoint: the request it
// sends, the outcomes of the answer, and its diagnostic lines.
#include "KelDM_BpFuncLib.h"
#include "KelDM_HttpRequest_TTS.h"
#include "TransportFixture.h"
#include "UObject/StrongObjectPtr.h"

#include <gmock/gmock.h>

namespace
{
using namespace KelTransportTest;

struct FSpeechOutcome
{
	bool bResult = false;
	FString Audio, Face, Body;
	bool bOnGameThread = false;
};

class HttpRequestTTSTest : public FTransportTest
{
protected:
	TStrongObjectPtr<UKelDM_HttpRequest_TTS> MakeRequest()
	{
		TStrongObjectPtr<UKelDM_HttpRequest_TTS> Request(UKelDM_HttpRequest_TTS::CreateHttpRequest_TTS());
		Request->OnCompleted.AddLambda(
		    [this](bool bResult, const FString& Audio, const FString& Face, const FString& Body)
		    {
			    Outcomes.push_back({bResult, Audio, Face, Body, IsInGameThread()});
			    LinesAtBroadcast = int32(KelDMLines().size());
		    });
		return Request;
	}

	void Send(const FString& Url, bool bShowDebug, const FString& Text = TEXT("hello"))
	{
		const auto Request = MakeRequest();
		Request->DoRequest(Url, Text, TEXT("aixia"), TEXT("50"), TEXT("60"), TEXT("70"), TEXT("female"), 3, bShowDebug);
		EXPECT_EQ(Request->ShowDebug, bShowDebug);
		ASSERT_TRUE(Pump([&] { return !Outcomes.empty(); }));
		Settle();
		ASSERT_EQ(Outcomes.size(), 1u);
		EXPECT_TRUE(Outcomes[0].bOnGameThread);
		EXPECT_FALSE(Request->IsRooted());
	}

	std::vector<FSpeechOutcome> Outcomes;
	int32 LinesAtBroadcast = -1;
};

TEST_F(HttpRequestTTSTest, SendsTheSpeechDocumentAndDeliversTheThreeUrls)
{
	const FString Text = KelTest::Utf8("gr\xC3\xBC\xC3\x9F \"dich\"");
	Send(Url(FDevService::SpeechPath), false, Text);

	const auto Got = Service.GetRequests(FDevService::SpeechPath);
	ASSERT_EQ(Got.size(), 1u);
	EXPECT_EQ(Got[0].Method, "POST");
	EXPECT_EQ(Got[0].Header("Content-Type"), "application/json");
	EXPECT_FALSE(Got[0].HasHeader("access_token"));
	EXPECT_EQ(Got[0].Body, UKelDM_BpFuncLib::TTS_ParamsToJson(Text, TEXT("aixia"), TEXT("50"), TEXT("60"), TEXT("70"),
	                                                          TEXT("female"), 3)
	                           .ToUtf8());

	EXPECT_TRUE(Outcomes[0].bResult);
	EXPECT_EQ(Outcomes[0].Audio, Url(FDevService::AudioFilePath));
	EXPECT_EQ(Outcomes[0].Face, Url(FDevService::FaceFilePath));
	EXPECT_EQ(Outcomes[0].Body, Url(FDevService::BodyFilePath));
	// Nothing is written without ShowDebug.
	EXPECT_TRUE(KelDMLines().empty());
}

TEST_F(HttpRequestTTSTest, EmptyTextStillSendsTheWholeDocument)
{
	Send(Url(FDevService::SpeechPath), false, FString());
	const auto Got = Service.GetRequests(FDevService::SpeechPath);
	ASSERT_EQ(Got.size(), 1u);
	EXPECT_EQ(Got[0].Body, UKelDM_BpFuncLib::TTS_ParamsToJson(FString(), TEXT("aixia"), TEXT("50"), TEXT("60"),
	                                                          TEXT("70"), TEXT("female"), 3)
	                           .ToUtf8());
	EXPECT_NE(Got[0].Body.find("\"text\": \"\""), std::string::npos) << Got[0].Body;
	EXPECT_TRUE(Outcomes[0].bResult);
}

TEST_F(HttpRequestTTSTest, DiagnosticLinesAfterTheBroadcast)
{
	Service.SetFault(FDevService::SpeechPath,
	                 FDevFault::WithStatus(200, R"({"code":200,"data":{"url":"a","faceUrl":"f","bodyUrl":"b"}})",
	                                       "application/json"));
	Send(Url(FDevService::SpeechPath), true);
	EXPECT_TRUE(Outcomes[0].bResult);
	EXPECT_THAT(KelDMLines(), ::testing::ElementsAre(
	                              FString(TEXT("Response IsValid:true")), FString(TEXT("IsSuccess:true")),
	                              FString(TEXT("ResponseCode:[200]")), FString(TEXT("ResponseStr:")),
	                              FString(TEXT(R"({"code":200,"data":{"url":"a","faceUrl":"f","bodyUrl":"b"}})"))));
	EXPECT_EQ(LinesAtBroadcast, 0);
}

TEST_F(HttpRequestTTSTest, NoResponseWithShowDebugPrintsCodeZeroAndAnEmptyBody)
{
	Send(ClosedUrl(FDevService::SpeechPath), true);
	EXPECT_FALSE(Outcomes[0].bResult);
	EXPECT_THAT(KelDMLines(),
	            ::testing::ElementsAre(FString(TEXT("Response IsValid:false")), FString(TEXT("IsSuccess:false")),
	                                   FString(TEXT("ResponseCode:[0]")), FString(TEXT("ResponseStr:")), FString()));
}

// ---- Answers, one row per situation ----

struct FSpeechCase
{
	const char* Name;
	std::function<FDevFault()> Fault;
	bool bClosed = false;
	bool bResult = false;
	const char* Audio = "";
	const char* Face = "";
	const char* Body = "";
};

void PrintTo(const FSpeechCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class HttpRequestTTSOutcomeTest : public HttpRequestTTSTest, public ::testing::WithParamInterface<FSpeechCase>
{
};

TEST_P(HttpRequestTTSOutcomeTest, OneCompletionWithItsOutcome)
{
	const FSpeechCase& Case = GetParam();
	if (Case.Fault)
		Service.SetFault(FDevService::SpeechPath, Case.Fault());
	Send(Case.bClosed ? ClosedUrl(FDevService::SpeechPath) : Url(FDevService::SpeechPath), true);
	EXPECT_EQ(Outcomes[0].bResult, Case.bResult);
	EXPECT_EQ(Outcomes[0].Audio, KelTest::Utf8(Case.Audio));
	EXPECT_EQ(Outcomes[0].Face, KelTest::Utf8(Case.Face));
	EXPECT_EQ(Outcomes[0].Body, KelTest::Utf8(Case.Body));
}

FDevFault Json(int Status, const char* Text)
{
	return FDevFault::WithStatus(Status, Text, "application/json");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HttpRequestTTSOutcomeTest,
    ::testing::Values(
        FSpeechCase{"Code200",
                    [] { return Json(200, R"({"code":200,"data":{"url":"a","faceUrl":"f","bodyUrl":"b"}})"); }, false,
                    true, "a", "f", "b"},
        FSpeechCase{"Code200Point7",
                    [] { return Json(200, R"({"code":200.7,"data":{"url":"a","faceUrl":"f","bodyUrl":"b"}})"); }, false,
                    true, "a", "f", "b"},
        FSpeechCase{"NoFaceUrl", [] { return Json(200, R"({"code":200,"data":{"url":"a","bodyUrl":"b"}})"); }, false,
                    true, "a", "", "b"},
        FSpeechCase{"NoData", [] { return Json(200, R"({"code":200})"); }, false, true},
        FSpeechCase{"DataNotAnObject", [] { return Json(200, R"({"code":200,"data":[1]})"); }, false, true},
        FSpeechCase{"CodeZero",
                    [] { return Json(200, R"({"code":0,"data":{"url":"a","faceUrl":"f","bodyUrl":"b"}})"); }, false,
                    false},
        FSpeechCase{"Code201", [] { return Json(200, R"({"code":201,"data":{"url":"a"}})"); }, false, false},
        FSpeechCase{"CodeMissing", [] { return Json(200, R"({"data":{"url":"a"}})"); }, false, false},
        FSpeechCase{"NotJson", [] { return FDevFault::HtmlErrorPage(200); }, false, false},
        FSpeechCase{"ArrayRoot", [] { return Json(200, R"([{"code":200}])"); }, false, false},
        FSpeechCase{"Status500WithGoodBody",
                    [] { return Json(500, R"({"code":200,"data":{"url":"a","faceUrl":"f","bodyUrl":"b"}})"); }, false,
                    false},
        FSpeechCase{"Unreachable", nullptr, true, false},
        FSpeechCase{"CutShort", [] { return FDevFault::ResetMidBody(); }, false, false},
        // The request's own time-out is 5 s.
        FSpeechCase{"TimedOut", [] { return FDevFault::Delay(8000); }, false, false}),
    [](const ::testing::TestParamInfo<FSpeechCase>& Info) { return std::string(Info.param.Name); });
} // namespace

// UKelDM_HttpRequest against the loopback service: what each send operation
// puts on the wire, the outcomes of its completion, and its diagnostic lines.
#include "KelDM_HttpRequest.h"
#include "RawHeadCapture.h"
#include "TransportFixture.h"
#include "UObject/StrongObjectPtr.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <strings.h>

namespace
{
using namespace KelTransportTest;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

struct FRequestOutcome
{
	bool bRet = false;
	FString Text;
	bool bOnGameThread = false;
};

// Position of the first header of that name (ignoring case), or -1.
int HeaderIndex(const std::vector<std::string>& Names, const char* Name)
{
	for (size_t I = 0; I < Names.size(); ++I)
		if (strcasecmp(Names[I].c_str(), Name) == 0)
			return int(I);
	return -1;
}

TArray<uint8> Bytes(const std::string& S)
{
	return TArray<uint8>(reinterpret_cast<const uint8*>(S.data()), int32(S.size()));
}

class HttpRequestTest : public FTransportTest
{
protected:
	TStrongObjectPtr<UKelDM_HttpRequest> MakeRequest()
	{
		TStrongObjectPtr<UKelDM_HttpRequest> Request(UKelDM_HttpRequest::CreateHttpRequest());
		Request->OnCompleted.AddLambda(
		    [this](bool bRet, const FString& Text)
		    {
			    Outcomes.push_back({bRet, Text, IsInGameThread()});
			    LinesAtBroadcast = int32(KelDMLines().size());
		    });
		return Request;
	}

	FString Id(const UObject* Object) const { return FString::Printf(TEXT("uniqueId:0x%02X"), Object->GetUniqueID()); }

	bool WaitForOutcomes(size_t Count)
	{
		return Pump([&] { return Outcomes.size() >= Count; });
	}

	std::vector<FRequestOutcome> Outcomes;
	int32 LinesAtBroadcast = -1;
};

TEST_F(HttpRequestTest, DoRequestEasySendsVerbHeadersInOrderTokenAndUtf8Body)
{
	const auto Request = MakeRequest();
	const FString Content = KelTest::Utf8("{\"text\":\"h\xC3\xA9llo\"}");
	Request->DoRequestEasy(KelTest::Utf8(Token), Url(FDevService::TextBroadcastPath), Content, KelDM_HttpVerb::POST);
	ASSERT_TRUE(WaitForOutcomes(1));
	Settle();

	const auto Got = Service.GetRequests(FDevService::TextBroadcastPath);
	ASSERT_EQ(Got.size(), 1u);
	EXPECT_EQ(Got[0].Method, "POST");
	EXPECT_EQ(Got[0].Header("Content-Type"), "application/json");
	EXPECT_EQ(Got[0].Header("access_token"), Token);
	EXPECT_EQ(Got[0].Body, Content.ToUtf8());
	EXPECT_TRUE(Got[0].Query.empty());

	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_TRUE(Outcomes[0].bOnGameThread);
	// The service's answer, handed over unchanged.
	EXPECT_TRUE(Outcomes[0].Text.Contains(Url(FDevService::FaceFilePath), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Outcomes[0].Text.Contains(TEXT("\"code\":0"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Request->GetLastUrl(), Url(FDevService::TextBroadcastPath));
	EXPECT_EQ(Request->GetLastContent(), Content);
}

TEST_F(HttpRequestTest, ContentTypeGoesOutBeforeTheTokenHeader)
{
	FRawHeadCapture Wire;
	ASSERT_TRUE(Wire.IsRunning());
	const auto Request = MakeRequest();
	const FString Target = KelTest::Utf8(Wire.Url("/raw"));
	Request->DoRequestEasy(TEXT("tok"), Target, TEXT("{}"), KelDM_HttpVerb::POST, false);
	ASSERT_TRUE(WaitForOutcomes(1));
	Request->DoRequestForm(TEXT("text/plain"), TEXT("tok"), Target, TEXT("x"), KelDM_HttpVerb::POST, false);
	ASSERT_TRUE(WaitForOutcomes(2));
	ASSERT_TRUE(Outcomes[0].bRet && Outcomes[1].bRet);

	const auto Heads = Wire.HeaderNames();
	ASSERT_EQ(Heads.size(), 2u);
	for (const std::vector<std::string>& Names : Heads)
	{
		ASSERT_GE(HeaderIndex(Names, "Content-Type"), 0);
		EXPECT_LT(HeaderIndex(Names, "Content-Type"), HeaderIndex(Names, "access_token"));
	}
}

TEST_F(HttpRequestTest, DoRequestEasyDiagnosticLinesOnSuccess)
{
	Service.SetFault("/answer", FDevFault::WithStatus(200, "{\"code\":0}", "application/json"));
	const auto Request = MakeRequest();
	Request->DoRequestEasy(TEXT("tok"), Url("/answer"), TEXT("{}"), KelDM_HttpVerb::POST, true, 5);
	ASSERT_TRUE(WaitForOutcomes(1));
	Settle();

	const FString Id = this->Id(Request.Get());
	const std::vector<FString> Lines = KelDMLines();
	ASSERT_EQ(Lines.size(), 8u);
	EXPECT_EQ(Lines[0], Id + TEXT(", ProcessRequest, inURL:") + Url("/answer") + TEXT(", content:{}"));
	EXPECT_THAT(Lines[1].ToUtf8(),
	            MatchesRegex("uniqueId:0x[0-9A-F]{2,}, OnRequestCompleted, elapsedTime:[0-9]+\\.[0-9]{6}"));
	EXPECT_TRUE(Lines[1].StartsWith(Id + TEXT(","), ESearchCase::CaseSensitive));
	EXPECT_EQ(Lines[2], Id + TEXT(", --responseStr:{\"code\":0}"));
	EXPECT_EQ(Lines[3], FString(TEXT("Response IsValid:true")));
	EXPECT_EQ(Lines[4], FString(TEXT("IsSuccess:true")));
	EXPECT_EQ(Lines[5], FString(TEXT("ResponseCode:[200]")));
	EXPECT_EQ(Lines[6], FString(TEXT("ResponseStr:")));
	EXPECT_EQ(Lines[7], FString(TEXT("{\"code\":0}")));
	// Listeners run inside the broadcast, before the lines that follow it.
	EXPECT_EQ(LinesAtBroadcast, 2);
}

TEST_F(HttpRequestTest, StartLineOfEasyIsAlwaysWrittenThatOfFormOnlyWithPrintLog)
{
	const auto Request = MakeRequest();
	Request->DoRequestEasy(TEXT("tok"), Url(FDevService::FaceFilePath), TEXT("a"), KelDM_HttpVerb::GET, false);
	ASSERT_TRUE(WaitForOutcomes(1));
	Request->DoRequestForm(TEXT("text/plain"), TEXT("tok"), Url(FDevService::FaceFilePath), TEXT("b"),
	                       KelDM_HttpVerb::GET, false);
	ASSERT_TRUE(WaitForOutcomes(2));
	Settle();

	const std::vector<FString> Lines = KelDMLines();
	ASSERT_EQ(Lines.size(), 3u);
	EXPECT_TRUE(Lines[0].Contains(TEXT("ProcessRequest, inURL:"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Lines[1].Contains(TEXT("OnRequestCompleted, elapsedTime:"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Lines[2].Contains(TEXT("OnRequestCompleted, elapsedTime:"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Service.GetRequests(FDevService::FaceFilePath).at(1).Method, "GET");
}

TEST_F(HttpRequestTest, FailingDoRequestPrintsTheEarlierCallsUrlAndContent)
{
	const auto Request = MakeRequest();
	Request->DoRequestEasy(TEXT("tok"), Url(FDevService::FaceFilePath), TEXT("first body"), KelDM_HttpVerb::POST,
	                       false);
	ASSERT_TRUE(WaitForOutcomes(1));
	Capture.Clear();

	Request->DoRequest(ClosedUrl("/nowhere"), Bytes("x"), true);
	ASSERT_TRUE(WaitForOutcomes(2));
	Settle();

	ASSERT_EQ(Outcomes.size(), 2u);
	EXPECT_FALSE(Outcomes[1].bRet);
	EXPECT_EQ(Outcomes[1].Text, FString(TEXT("request error, response code:0")));
	const FString Id = this->Id(Request.Get());
	const std::vector<FString> Lines = KelDMLines();
	ASSERT_EQ(Lines.size(), 9u);
	EXPECT_TRUE(Lines[0].Contains(TEXT("OnRequestCompleted"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Lines[1], Id + TEXT(", --request error, response code:0"));
	EXPECT_EQ(Lines[2], Id + TEXT(", --mUrl:") + Url(FDevService::FaceFilePath));
	EXPECT_EQ(Lines[3], Id + TEXT(", --mContent:first body"));
	EXPECT_EQ(Lines[4], FString(TEXT("Response IsValid:false")));
	EXPECT_EQ(Lines[5], FString(TEXT("IsSuccess:false")));
	EXPECT_EQ(Lines[6], FString(TEXT("ResponseCode:[0]")));
	EXPECT_EQ(Lines[7], FString(TEXT("ResponseStr:")));
	EXPECT_EQ(Lines[8], FString());
}

TEST_F(HttpRequestTest, DoRequestFormSendsApplicationAsContentTypeAndTheBodyUnchanged)
{
	const auto Request = MakeRequest();
	const FString Application = TEXT("application/x-www-form-urlencoded; charset=GBK");
	const FString Content = KelTest::Utf8("a=1&b=\xC3\xA9");
	Request->DoRequestForm(Application, KelTest::Utf8(Token), Url(FDevService::BodyFilePath), Content,
	                       KelDM_HttpVerb::POST, true, 5);
	ASSERT_TRUE(WaitForOutcomes(1));
	Settle();

	const auto Got = Service.GetRequests(FDevService::BodyFilePath);
	ASSERT_EQ(Got.size(), 1u);
	EXPECT_EQ(Got[0].Method, "POST");
	EXPECT_EQ(Got[0].Header("Content-Type"), Application.ToUtf8());
	EXPECT_EQ(Got[0].Header("access_token"), Token);
	EXPECT_EQ(Got[0].Body, "a=1&b=\xC3\xA9");
	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8(FDevService::DefaultBodyDocument()));
	EXPECT_EQ(KelDMLines()[0], Id(Request.Get()) + TEXT(", ProcessRequest, inURL:") + Url(FDevService::BodyFilePath) +
	                               TEXT(", content:") + Content);
}

TEST_F(HttpRequestTest, DoRequestSendsThePostBodyBytesAsTheyAre)
{
	const auto Request = MakeRequest();
	const std::string Body("\x00\xFF{\"a\":1}\x80", 10);
	Request->DoRequest(Url(FDevService::FaceFilePath), Bytes(Body), false);
	ASSERT_TRUE(WaitForOutcomes(1));
	Settle();

	const auto Got = Service.GetRequests(FDevService::FaceFilePath);
	ASSERT_EQ(Got.size(), 1u);
	EXPECT_EQ(Got[0].Method, "POST");
	EXPECT_EQ(Got[0].Header("Content-Type"), "application/json");
	EXPECT_FALSE(Got[0].HasHeader("access_token"));
	EXPECT_EQ(Got[0].Body, Body);
	// DoRequest leaves the fields of the Easy and Form sends alone.
	EXPECT_TRUE(Request->GetLastUrl().IsEmpty());
	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_EQ(int32(KelDMLines().size()), 1); // the elapsed-time line only
}

TEST_F(HttpRequestTest, DoRequestTestTrimsTheUrlAndSendsTheUtf8TextNotTheBytes)
{
	const auto Request = MakeRequest();
	const FString Spaced = FString(TEXT(" \t")) + Url(FDevService::FaceFilePath) + TEXT(" \r\n");
	const float Timeout = 5.0f;
	Request->DoRequestTest(Spaced, KelDM_HttpVerb::POST, Bytes("bytes are replaced"), TEXT("{\"utf8\":true}"), Timeout,
	                       false);
	ASSERT_TRUE(WaitForOutcomes(1));
	// The same URL through DoRequestEasy goes out with its white space.
	Request->DoRequestEasy(TEXT("tok"), Spaced, TEXT("{}"), KelDM_HttpVerb::POST, false);
	ASSERT_TRUE(WaitForOutcomes(2));
	Settle();

	const auto Got = Service.GetRequests(FDevService::FaceFilePath);
	ASSERT_EQ(Got.size(), 1u);
	EXPECT_EQ(Got[0].Method, "POST");
	EXPECT_EQ(Got[0].Header("Content-Type"), "application/json");
	EXPECT_EQ(Got[0].Body, "{\"utf8\":true}");
	ASSERT_EQ(Outcomes.size(), 2u);
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_FALSE(Outcomes[1].bRet);
	EXPECT_EQ(Outcomes[1].Text, FString(TEXT("request error, response code:0")));
}

TEST_F(HttpRequestTest, DoRequestTimesOutAfterFiveSecondsDoRequestTestAfterItsOwn)
{
	Service.SetFault("/slow", FDevFault::Delay(8000));
	const auto Request = MakeRequest();
	Request->DoRequest(Url("/slow"), Bytes("{}"), false);
	const float Short = 0.5f;
	Request->DoRequestTest(Url("/slow"), KelDM_HttpVerb::GET, {}, FString(), Short, false);
	ASSERT_TRUE(WaitForOutcomes(1));
	// The short one first; the other only once its 5 s have passed.
	EXPECT_EQ(Outcomes.size(), 1u);
	ASSERT_TRUE(WaitForOutcomes(2));
	for (const FRequestOutcome& Outcome : Outcomes)
	{
		EXPECT_FALSE(Outcome.bRet);
		EXPECT_EQ(Outcome.Text, FString(TEXT("request error, response code:0")));
	}
	EXPECT_EQ(Service.GetRequestCount("/slow"), 2u);
}

TEST_F(HttpRequestTest, AnAnswerEchoingTheSentTokenIsPrintedWithoutIt)
{
	const std::string Echo = std::string("{\"code\":0,\"you_sent\":\"") + Token + "\"}";
	Service.SetFault("/echo", FDevFault::WithStatus(200, Echo, "application/json"));
	const auto Request = MakeRequest();
	Request->DoRequestEasy(KelTest::Utf8(Token), Url("/echo"), TEXT("{}"), KelDM_HttpVerb::POST, true);
	ASSERT_TRUE(WaitForOutcomes(1));
	Settle();
	// Script gets the answer as it is; the lines (checked by the fixture) do not.
	EXPECT_EQ(Outcomes.at(0).Text, KelTest::Utf8(Echo));
	EXPECT_EQ(KelDMLines().back(), FString(TEXT("{\"code\":0,\"you_sent\":\"\"}")));
}

// ---- Outcomes of a completion, one row per situation ----

struct FOutcomeCase
{
	const char* Name;
	// Sets the fault on "/probe" (or nothing).
	std::function<void(FDevService&)> Arrange;
	bool bClosed = false; // send to a port on which nothing listens
	int32 Timeout = 5;
	bool bRet = false;
	// Expected text; null: the probe's own body (DefaultFaceDocument).
	const char* Text = nullptr;
};

void PrintTo(const FOutcomeCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class HttpRequestOutcomeTest : public HttpRequestTest, public ::testing::WithParamInterface<FOutcomeCase>
{
};

TEST_P(HttpRequestOutcomeTest, OneCompletionOnTheGameThreadWithItsOutcome)
{
	const FOutcomeCase& Case = GetParam();
	Service.SetFile("/probe", FDevService::DefaultFaceDocument(), "application/json");
	if (Case.Arrange)
		Case.Arrange(Service);
	const auto Request = MakeRequest();
	Request->DoRequestEasy(TEXT("tok"), Case.bClosed ? ClosedUrl("/probe") : Url("/probe"), TEXT("{}"),
	                       KelDM_HttpVerb::POST, true, Case.Timeout);
	ASSERT_TRUE(WaitForOutcomes(1));
	Settle();

	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_TRUE(Outcomes[0].bOnGameThread);
	EXPECT_EQ(Outcomes[0].bRet, Case.bRet);
	EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8(Case.Text ? Case.Text : FDevService::DefaultFaceDocument()));
	EXPECT_FALSE(Request->IsRooted());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HttpRequestOutcomeTest,
    ::testing::Values(
        FOutcomeCase{"Ok", nullptr, false, 5, true},
        // Any completed status counts as success here.
        FOutcomeCase{"NotFound", [](FDevService& S) { S.SetFault("/probe", FDevFault::WithStatus(404, "gone")); },
                     false, 5, true, "gone"},
        FOutcomeCase{"ServerError", [](FDevService& S) { S.SetFault("/probe", FDevFault::WithStatus(500, "broken")); },
                     false, 5, true, "broken"},
        FOutcomeCase{"Chunked", [](FDevService& S) { S.SetFault("/probe", FDevFault::Chunked()); }, false, 5, true},
        FOutcomeCase{"Unreachable", nullptr, true, 5, false, "request error, response code:0"},
        FOutcomeCase{"TimedOut", [](FDevService& S) { S.SetFault("/probe", FDevFault::Delay(4000)); }, false, 1, false,
                     "request error, response code:0"},
        FOutcomeCase{"ResetMidBody", [](FDevService& S) { S.SetFault("/probe", FDevFault::ResetMidBody()); }, false, 5,
                     false, "request error, response code:0"},
        FOutcomeCase{"ShortBody", [](FDevService& S) { S.SetFault("/probe", FDevFault::ShortBody()); }, false, 5, false,
                     "request error, response code:0"},
        FOutcomeCase{"BadChunking", [](FDevService& S) { S.SetFault("/probe", FDevFault::BadChunking()); }, false, 5,
                     false, "request error, response code:0"}),
    [](const ::testing::TestParamInfo<FOutcomeCase>& Info) { return std::string(Info.param.Name); });

TEST_F(HttpRequestTest, InvalidUtf8AnswerArrivesDecodedWithReplacementCharacters)
{
	Service.SetFault("/bad", FDevFault::InvalidUtf8());
	const auto Request = MakeRequest();
	Request->DoRequestEasy(TEXT("tok"), Url("/bad"), TEXT("{}"), KelDM_HttpVerb::GET, false);
	ASSERT_TRUE(WaitForOutcomes(1));
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8(FDevService::InvalidUtf8Text()));
	EXPECT_TRUE(Outcomes[0].Text.Contains(TEXT("\xFFFD"), ESearchCase::CaseSensitive));
}
} // namespace

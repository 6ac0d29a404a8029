// UKelDM_HttpRequest::GetAppToken against the loopback token endpoint: the
// signed query, the outcomes, and that neither the secret nor the token is
// ever printed (the fixture checks every line of every test).
#include "KelDM_HttpRequest.h"
#include "TransportFixture.h"
#include "UObject/StrongObjectPtr.h"

#include <gmock/gmock.h>

namespace
{
using namespace KelTransportTest;

struct FTokenOutcome
{
	bool bRet = false;
	FString Text;
	bool bOnGameThread = false;
};

class AppTokenTest : public FTransportTest
{
protected:
	TStrongObjectPtr<UKelDM_HttpRequest> MakeRequest()
	{
		TStrongObjectPtr<UKelDM_HttpRequest> Request(UKelDM_HttpRequest::CreateHttpRequest());
		Request->OnGetAppTokenCompleted.AddLambda(
		    [this](bool bRet, const FString& Text) {
			    Outcomes.push_back({bRet, Text, IsInGameThread()});
		    });
		Request->OnCompleted.AddLambda([this](bool, const FString&) { ++OtherEventCalls; });
		return Request;
	}

	bool WaitForOutcome()
	{
		return Pump([&] { return !Outcomes.empty(); });
	}

	std::vector<FTokenOutcome> Outcomes;
	int OtherEventCalls = 0;
};

TEST_F(AppTokenTest, SignedQueryInOrderAndTheTokenAsOutcome)
{
	const auto Request = MakeRequest();
	Request->GetAppToken(Url(FDevService::TokenPath), KelTest::Utf8(AppId), KelTest::Utf8(Secret), KelDM_HttpVerb::GET,
	                     false, 5);
	ASSERT_TRUE(WaitForOutcome());
	Settle();

	const auto Got = Service.GetRequests(FDevService::TokenPath);
	ASSERT_EQ(Got.size(), 1u);
	EXPECT_EQ(Got[0].Method, "GET");
	EXPECT_EQ(Got[0].Header("Content-Type"), "application/json");
	EXPECT_TRUE(Got[0].Body.empty());
	// appid=A&secret=S&timestamp=T&sign=X, in this order and nothing else.
	const std::string Head = std::string("appid=") + AppId + "&secret=" + Secret + "&timestamp=";
	ASSERT_EQ(Got[0].Query.rfind(Head, 0), 0u) << "query with the secret, in order";
	const std::string Rest = Got[0].Query.substr(Head.size());
	const size_t SignAt = Rest.find("&sign=");
	ASSERT_NE(SignAt, std::string::npos);
	const std::string Timestamp = Rest.substr(0, SignAt);
	const std::string Sign = Rest.substr(SignAt + 6);
	EXPECT_EQ(Timestamp.size(), 13u);
	EXPECT_EQ(Timestamp.find_first_not_of("0123456789"), std::string::npos);
	EXPECT_EQ(Sign.size(), 40u);
	EXPECT_EQ(Sign.find_first_not_of("0123456789abcdef"), std::string::npos);
	EXPECT_EQ(Sign, FDevService::Signature(AppId, Timestamp, Secret));

	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8(Token));
	EXPECT_TRUE(Outcomes[0].bOnGameThread);
	EXPECT_EQ(OtherEventCalls, 0);

	// What is kept and printed leaves the values of the secret and the
	// signature out: with its time stamp the signature is a credential too.
	const FString Kept = Url(FDevService::TokenPath) +
	                     KelTest::Utf8("?appid=" + std::string(AppId) + "&secret=&timestamp=" + Timestamp + "&sign=");
	EXPECT_EQ(Request->GetLastContent(), Kept);
	EXPECT_EQ(Request->GetLastUrl(), Url(FDevService::TokenPath));
	// Without printLog only the "mContent:" line is written.
	EXPECT_THAT(KelDMLines(), ::testing::ElementsAre(FString(TEXT("mContent:")) + Kept));
	EXPECT_FALSE(Request->IsRooted());
}

TEST_F(AppTokenTest, DiagnosticLinesWithPrintLogShowTheAnswerWithTheTokenBlanked)
{
	const auto Request = MakeRequest();
	Request->GetAppToken(Url(FDevService::TokenPath), KelTest::Utf8(AppId), KelTest::Utf8(Secret), KelDM_HttpVerb::POST,
	                     true, 5);
	ASSERT_TRUE(WaitForOutcome());
	Settle();

	EXPECT_EQ(Service.GetRequests(FDevService::TokenPath).at(0).Method, "POST");
	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8(Token));

	const FString Id = FString::Printf(TEXT("uniqueId:0x%02X"), Request->GetUniqueID());
	const std::vector<FString> Lines = KelDMLines();
	ASSERT_EQ(Lines.size(), 9u);
	EXPECT_TRUE(Lines[0].StartsWith(TEXT("mContent:"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Lines[1], Id + TEXT(", ProcessRequest, inURL:") + Request->GetLastContent());
	EXPECT_TRUE(Lines[2].StartsWith(Id + TEXT(", OnRequestCompleted, elapsedTime:"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Lines[3].StartsWith(Id + TEXT(", --responseStr:"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Lines[3].Contains(TEXT("\"access_token\":\"\""), ESearchCase::CaseSensitive));
	EXPECT_EQ(Lines[4], FString(TEXT("Response IsValid:true")));
	EXPECT_EQ(Lines[5], FString(TEXT("IsSuccess:true")));
	EXPECT_EQ(Lines[6], FString(TEXT("ResponseCode:[200]")));
	EXPECT_EQ(Lines[7], FString(TEXT("ResponseStr:")));
	EXPECT_TRUE(Lines[8].Contains(TEXT("\"access_token\":\"\""), ESearchCase::CaseSensitive));
}

// A refusal that quotes the request: the secret comes back percent-encoded
// in an echoed URL and JSON-escaped in a message; no printed line shows it
// in any form, nor the signature.
TEST_F(AppTokenTest, ARefusalEchoingTheSecretPrintsNoFormOfItNorTheSignature)
{
	const std::string OddSecret = "s&cret=/\xC3\xA9";
	const std::string Echo = "<p>GET /users/getAppToken?appid=kel-test-app&amp;secret=s%26cret%3D%2F%C3%A9</p>"
	                         "{\"msg\":\"secret s&cret=\\/\\u00e9 is wrong\"} raw: " +
	                         OddSecret;
	Service.SetFault(FDevService::TokenPath, FDevFault::WithStatus(401, Echo, "text/html"));
	const auto Request = MakeRequest();
	Request->GetAppToken(Url(FDevService::TokenPath), KelTest::Utf8(AppId), KelTest::Utf8(OddSecret),
	                     KelDM_HttpVerb::GET, true, 5);
	ASSERT_TRUE(WaitForOutcome());
	Settle();
	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_FALSE(Outcomes[0].bRet);

	const auto Got = Service.GetRequests(FDevService::TokenPath);
	ASSERT_EQ(Got.size(), 1u);
	const std::string Sign = Got[0].QueryParameter("sign");
	ASSERT_EQ(Sign.size(), 40u);
	const std::vector<FString> Lines = KelDMLines();
	ASSERT_FALSE(Lines.empty());
	EXPECT_TRUE(Lines[0].EndsWith(TEXT("&sign="), ESearchCase::CaseSensitive)) << Lines[0].ToUtf8();
	bool bBodyPrinted = false;
	for (const FString& Line : Lines)
	{
		const std::string Text = Line.ToUtf8();
		bBodyPrinted = bBodyPrinted || Text.find("is wrong") != std::string::npos;
		for (const std::string& Form :
		     {OddSecret, std::string("s%26cret%3D%2F%C3%A9"), std::string("s&cret=\\/\\u00e9"), Sign})
			EXPECT_EQ(Text.find(Form), std::string::npos) << "printed: " << Text;
	}
	EXPECT_TRUE(bBodyPrinted) << "the refusal is printed, blanked";
}

TEST_F(AppTokenTest, ValuesArePercentEncodedAndSignedRaw)
{
	const std::string OddId = "app id&x";
	const std::string OddSecret = "s&cret=/\xC3\xA9";
	const auto Request = MakeRequest();
	Request->GetAppToken(Url(FDevService::TokenPath), KelTest::Utf8(OddId), KelTest::Utf8(OddSecret),
	                     KelDM_HttpVerb::GET, true, 5);
	ASSERT_TRUE(WaitForOutcome());
	Settle();

	const auto Got = Service.GetRequests(FDevService::TokenPath);
	ASSERT_EQ(Got.size(), 1u);
	EXPECT_EQ(Got[0].QueryParameter("appid"), "app%20id%26x");
	EXPECT_EQ(Got[0].QueryParameter("secret"), "s%26cret%3D%2F%C3%A9");
	EXPECT_EQ(Got[0].QueryParameter("sign"),
	          FDevService::Signature(OddId, Got[0].QueryParameter("timestamp"), OddSecret));
	for (const FCapturedLogLine& Line : Capture.Lines())
		EXPECT_FALSE(Line.Text.Contains(TEXT("s%26cret"), ESearchCase::CaseSensitive)) << Line.Text.ToUtf8();
	// The service signs the encoded text it got, so it refuses: the whole answer.
	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_FALSE(Outcomes[0].bRet);
	EXPECT_TRUE(Outcomes[0].Text.Contains(TEXT("10001"), ESearchCase::CaseSensitive));
}

// ---- Outcomes, one row per situation; all with printLog, so that every
// path of the handler is checked for printed secrets ----

struct FTokenCase
{
	const char* Name;
	// Answer of the token endpoint; empty: the endpoint's own.
	std::function<FDevFault()> Fault;
	bool bClosed = false;
	const char* SecretToSend = Secret;
	bool bRet = false;
	// Expected text: "$TOKEN" for the token, "$BODY" for the fault's whole
	// body, anything else as it stands.
	std::string Text;
};

void PrintTo(const FTokenCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

std::string Answer(const std::string& Json)
{
	std::string Out = Json;
	for (size_t At; (At = Out.find("$TOKEN")) != std::string::npos;)
		Out.replace(At, 6, Token);
	return Out;
}

class AppTokenOutcomeTest : public AppTokenTest, public ::testing::WithParamInterface<FTokenCase>
{
};

TEST_P(AppTokenOutcomeTest, OneCompletionWithItsOutcome)
{
	const FTokenCase& Case = GetParam();
	std::string FaultBody;
	if (Case.Fault)
	{
		FDevFault Fault = Case.Fault();
		FaultBody = Fault.Body.value_or("");
		Service.SetFault(FDevService::TokenPath, std::move(Fault));
	}
	const auto Request = MakeRequest();
	const FString Endpoint = Case.bClosed ? ClosedUrl(FDevService::TokenPath) : Url(FDevService::TokenPath);
	Request->GetAppToken(Endpoint, KelTest::Utf8(AppId), KelTest::Utf8(Case.SecretToSend), KelDM_HttpVerb::GET, true,
	                     1);
	ASSERT_TRUE(WaitForOutcome());
	Settle();

	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_TRUE(Outcomes[0].bOnGameThread);
	EXPECT_EQ(Outcomes[0].bRet, Case.bRet);
	if (Case.Text == "$TOKEN")
		EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8(Token));
	else if (Case.Text == "$BODY")
		EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8(FaultBody));
	else if (Case.Text == "$REFUSAL")
		EXPECT_TRUE(Outcomes[0].Text.Contains(TEXT("\"code\":10001"), ESearchCase::CaseSensitive))
		    << Outcomes[0].Text.ToUtf8();
	else
		EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8(Case.Text));
	EXPECT_EQ(OtherEventCalls, 0);
	EXPECT_FALSE(Request->IsRooted());
}

FDevFault JsonAnswer(int Status, const std::string& Json)
{
	return FDevFault::WithStatus(Status, Answer(Json), "application/json");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AppTokenOutcomeTest,
    ::testing::Values(
        FTokenCase{"Accepted", nullptr, false, Secret, true, "$TOKEN"},
        FTokenCase{"RefusedWrongSecret", nullptr, false, "not-the-secret", false, "$REFUSAL"},
        FTokenCase{"HtmlPageWith200", [] { return FDevFault::HtmlErrorPage(200); }, false, Secret, false, "$BODY"},
        FTokenCase{"CodeZeroWithoutData", [] { return JsonAnswer(200, R"({"code":0})"); }, false, Secret, true,
                   "$BODY"},
        FTokenCase{"CodeZeroEmptyToken", [] { return JsonAnswer(200, R"({"code":0,"data":{"access_token":""}})"); },
                   false, Secret, true, "$BODY"},
        FTokenCase{"CodeNotANumber", [] { return JsonAnswer(200, R"({"code":"0","data":{"access_token":"$TOKEN"}})"); },
                   false, Secret, false, "$BODY"},
        FTokenCase{"CodeFractional", [] { return JsonAnswer(200, R"({"code":0.5,"data":{"access_token":"$TOKEN"}})"); },
                   false, Secret, true, "$TOKEN"},
        FTokenCase{"TokenEchoedElsewhere",
                   [] { return JsonAnswer(200, R"({"code":0,"data":{"access_token":"$TOKEN"},"msg":"$TOKEN ok"})"); },
                   false, Secret, true, "$TOKEN"},
        FTokenCase{"Status401WithTokenInBody",
                   [] { return JsonAnswer(401, R"({"code":0,"data":{"access_token":"$TOKEN"}})"); }, false, Secret,
                   false, "request error, response code:401"},
        FTokenCase{"Status500", [] { return FDevFault::HtmlErrorPage(500); }, false, Secret, false,
                   "request error, response code:500"},
        FTokenCase{"Unreachable", nullptr, true, Secret, false, "request error, response code:0"},
        FTokenCase{"TimedOut", [] { return FDevFault::Delay(4000); }, false, Secret, false,
                   "request error, response code:0"},
        FTokenCase{"CutShort", [] { return FDevFault::ResetMidBody(); }, false, Secret, false,
                   "request error, response code:0"}),
    [](const ::testing::TestParamInfo<FTokenCase>& Info) { return std::string(Info.param.Name); });

TEST_F(AppTokenTest, TokenAndMotionRequestsOnOneObjectGoToTheirOwnEvents)
{
	const auto Request = MakeRequest();
	int MotionCalls = 0;
	Request->OnCompleted.AddLambda([&](bool bRet, const FString&) { MotionCalls += bRet ? 1 : 0; });
	Request->GetAppToken(Url(FDevService::TokenPath), KelTest::Utf8(AppId), KelTest::Utf8(Secret), KelDM_HttpVerb::GET,
	                     false);
	Request->DoRequestEasy(KelTest::Utf8(Token), Url(FDevService::TextBroadcastPath), TEXT("{\"text\":\"a\"}"),
	                       KelDM_HttpVerb::POST, false);
	ASSERT_TRUE(Pump([&] { return !Outcomes.empty() && OtherEventCalls == 1; }));
	Settle();
	EXPECT_EQ(Outcomes.size(), 1u);
	EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8(Token));
	EXPECT_EQ(OtherEventCalls, 1);
	EXPECT_EQ(MotionCalls, 1);
}
} // namespace

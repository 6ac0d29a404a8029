// The text helpers of the request objects: blanking of access tokens in
// printed answers, and the percent-encoding of token query values.
#include "KelDM_PercentEncoding.h"
#include "KelDM_Redaction.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct FBlankCase
{
	const char* Name;
	const char* In;
	const char* Expected; // null: the text comes back unchanged
};

void PrintTo(const FBlankCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class BlankAccessTokensTest : public ::testing::TestWithParam<FBlankCase>
{
};

TEST_P(BlankAccessTokensTest, LeavesNoTokenAndKeepsTheKey)
{
	const FBlankCase& Case = GetParam();
	const FString In = KelTest::Utf8(Case.In);
	const FString Out = KelDM_Http::BlankAccessTokens(In);
	EXPECT_EQ(Out, Case.Expected ? KelTest::Utf8(Case.Expected) : In);
	EXPECT_FALSE(Out.Contains(TEXT("SeCrEtToKeN"), ESearchCase::CaseSensitive));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankAccessTokensTest,
    ::testing::Values(FBlankCase{"Answer", R"({"code":0,"data":{"access_token":"SeCrEtToKeN","expires":7200}})",
                                 R"({"code":0,"data":{"access_token":"","expires":7200}})"},
                      FBlankCase{"PrettyAnswerIsCondensed",
                                 "{\r\n\t\"code\": 0,\r\n\t\"data\":\r\n\t{\r\n\t\t\"access_token\": "
                                 "\"SeCrEtToKeN\"\r\n\t}\r\n}",
                                 R"({"code":0,"data":{"access_token":""}})"},
                      // The escaped forms of the token are blanked as well as the plain one.
                      FBlankCase{"EscapedValue", R"({"data":{"access_token":"SeCrEt\u0054oKeN\/x"}})",
                                 R"({"data":{"access_token":""}})"},
                      FBlankCase{"EscapedKeyAndOtherCase", R"({"data":{"Access\u005fToken":"SeCrEtToKeN"}})",
                                 R"({"data":{"Access_Token":""}})"},
                      FBlankCase{"InArrays", R"([{"access_token":"SeCrEtToKeN"},[{"access_token":"SeCrEtToKeN"}]])",
                                 R"([{"access_token":""},[{"access_token":""}]])"},
                      FBlankCase{"NonStringValueKept", R"({"access_token":7})", nullptr},
                      FBlankCase{"NoToken", R"({"code":1,"msg":"sign error"})", nullptr},
                      FBlankCase{"NotJson", "<html>access denied</html>", nullptr},
                      // Text that is no JSON is blanked in place, layout kept.
                      FBlankCase{"Truncated", "{\"data\": {\"access_token\" : \"SeCrEtToKeN\", \"x\": [",
                                 "{\"data\": "
                                 "{\"access_token\" : \"\", "
                                 "\"x\": ["},
                      FBlankCase{"TruncatedInsideValue", "{\"access_token\":\"SeCrEt\\\"ToKeN", "{\"access_token\":\""},
                      // A key spelled with escapes in text that does not parse.
                      FBlankCase{"EscapedKeyInBrokenText", R"({"access_token":"\x","acc\u0065ss_token":"SeCrEtToKeN"})",
                                 R"({"access_token":"","acc\u0065ss_token":""})"},
                      FBlankCase{"TwoInBrokenText",
                                 "x \"ACCESS_TOKEN\":\"SeCrEtToKeN\" y \"access_token\":\"SeCrEtToKeN\"",
                                 "x \"ACCESS_TOKEN\":\"\" y \"access_token\":\"\""}),
    [](const ::testing::TestParamInfo<FBlankCase>& Info) { return std::string(Info.param.Name); });

// Tokens the object never saw, echoed as pairs: a URL an error page quotes,
// a header line, a message.
class BlankAccessTokenPairsTest : public ::testing::TestWithParam<FBlankCase>
{
};

TEST_P(BlankAccessTokenPairsTest, BlanksThePairsValue)
{
	const FBlankCase& Case = GetParam();
	const FString In = KelTest::Utf8(Case.In);
	const FString Out = KelDM_Http::BlankAccessTokenPairs(In);
	EXPECT_EQ(Out, Case.Expected ? KelTest::Utf8(Case.Expected) : In);
	EXPECT_FALSE(Out.Contains(TEXT("SeCrEtToKeN"), ESearchCase::CaseSensitive));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankAccessTokenPairsTest,
    ::testing::Values(
        FBlankCase{"QueryInAPage", "<p>GET /v3?access_token=SeCrEtToKeN&x=1 refused</p>",
                   "<p>GET /v3?access_token=&x=1 refused</p>"},
        FBlankCase{"EncodedQuery", "next=%2Fv3%3FACCESS_TOKEN%3DSeCrEtToKeN%26x", "next=%2Fv3%3FACCESS_TOKEN%3D"},
        FBlankCase{"HeaderLine", "access_token: SeCrEtToKeN\r\nhost: x", "access_token: \r\nhost: x"},
        FBlankCase{"QuotedInAMessage", R"({"message":"access_token='SeCrEtToKeN' expired"})",
                   R"({"message":"access_token='' expired"})"},
        FBlankCase{"EscapedQuotes", R"({"message":"access_token="SeCrEtToKeN""})", R"({"message":"access_token="""})"},
        FBlankCase{"AtTheEnd", "access_token=SeCrEtToKeN", "access_token="},
        // JSON members are BlankAccessTokens' part; an empty pair and the
        // bare word stay as they are.
        FBlankCase{"JsonMember", R"({"access_token":"kept"})", nullptr},
        FBlankCase{"EmptyPair", "access_token=&x=1 access_token", nullptr}, FBlankCase{"NoKey", "token=abc", nullptr}),
    [](const ::testing::TestParamInfo<FBlankCase>& Info) { return std::string(Info.param.Name); });

TEST(BlankValueTest, RemovesEveryOccurrenceCaseSensitively)
{
	EXPECT_EQ(KelDM_Http::BlankValue(TEXT("aTOKbTOKc tok"), TEXT("TOK")), FString(TEXT("abc tok")));
	EXPECT_EQ(KelDM_Http::BlankValue(TEXT("abc"), FString()), FString(TEXT("abc")));
	// Occurrences that a removal forms go too.
	EXPECT_EQ(KelDM_Http::BlankValue(TEXT("aabb"), TEXT("ab")), FString());
	EXPECT_EQ(KelDM_Http::BlankValue(TEXT("xTOTOKKy"), TEXT("TOK")), FString(TEXT("xy")));
}

// Each form a secret takes in printed text: quoted in a JSON answer, in a
// URL an error page echoes, in a form body.
TEST(RedactorTest, BlanksEveryFormOfEverySecret)
{
	KelDM_Http::FKelRedactor Redactor;
	const FString Secret = KelTest::Utf8("s/\xC3\xA9\"q x");
	Redactor.Add(Secret);
	Redactor.Add(TEXT("TOKEN42"));
	Redactor.Add(FString()); // nothing to blank
	const char* const Lines[] = {
	    "raw: s/\xC3\xA9\"q x!",
	    R"(json: {"msg":"secret s/\u00e9\"q x is wrong"})",
	    R"(json upper: "s\/\u00E9\"q x")",
	    "json slash, as it stands: \"s\\/\xC3\xA9\\\"q x\"",
	    "url: /token?secret=s%2F%C3%A9%22q%20x&x=1",
	    "url lower: secret=s%2f%c3%a9%22q%20x",
	    "form: secret=s%2F%C3%A9%22q+x",
	    R"(answer: {"data":{"access_token":"NEWTOKEN"}} sent TOKEN42)",
	    R"({"code":401,"message":"GET /v3?access_token=NEWTOKEN refused"})",
	};
	for (const char* Line : Lines)
	{
		const FString Out = Redactor.Blank(KelTest::Utf8(Line));
		SCOPED_TRACE(Line);
		for (const TCHAR* Piece : {TEXT("q x"), TEXT("q%20x"), TEXT("q+x"), TEXT("TOKEN42"), TEXT("NEWTOKEN")})
			EXPECT_FALSE(Out.Contains(Piece, ESearchCase::IgnoreCase)) << Out.ToUtf8();
	}
	EXPECT_EQ(Redactor.Blank(TEXT("nothing secret here")), FString(TEXT("nothing secret here")));
	Redactor.Reset();
	EXPECT_TRUE(Redactor.IsEmpty());
	EXPECT_EQ(Redactor.Blank(TEXT("TOKEN42")), FString(TEXT("TOKEN42")));
}

TEST(PercentEncodeTest, KeepsUnreservedAndEncodesTheRest)
{
	EXPECT_EQ(KelDM_Http::PercentEncode("AZaz09-._~"), FString(TEXT("AZaz09-._~")));
	EXPECT_EQ(KelDM_Http::PercentEncode("a b&c=d+e/f?%#"), FString(TEXT("a%20b%26c%3Dd%2Be%2Ff%3F%25%23")));
	EXPECT_EQ(KelDM_Http::PercentEncode("\xC3\xA9\xFF"), FString(TEXT("%C3%A9%FF")));
	EXPECT_EQ(KelDM_Http::PercentEncode(""), FString());
}
} // namespace

// The forms other writers give a value with capitals, '&', '<' and a letter
// outside ASCII: HTML-safe JSON (\u0026, \u003c), JSON with every character
// escaped, percent-encoding in lower-case hex (the value's own letters kept)
// and with every byte encoded. Each line shows the value in one form; none
// survives.
TEST(RedactorTest, BlanksTheFormsOfOtherWriters)
{
	KelDM_Http::FKelRedactor Redactor;
	Redactor.Add(KelTest::Utf8("Ab&c<D\xC3\xA9"));
	const struct
	{
		const char* Name;
		const char* Line;
	} Forms[] = {
	    {"HTML-safe JSON", R"({"m":"Ab\u0026c\u003cD\u00e9"})"},
	    {"HTML-safe JSON, upper-case hex", R"({"m":"Ab\u0026c\u003CD\u00E9"})"},
	    {"HTML-safe JSON, UTF-8 as it stands", "{\"m\":\"Ab\\u0026c\\u003cD\xC3\xA9\"}"},
	    {"every character escaped", R"("\u0041\u0062\u0026\u0063\u003c\u0044\u00e9")"},
	    {"every character escaped, upper-case hex", R"("\u0041\u0062\u0026\u0063\u003C\u0044\u00E9")"},
	    {"percent, lower-case hex", "q=Ab%26c%3cD%c3%a9"},
	    {"percent, every byte", "q=%41%62%26%63%3C%44%C3%A9"},
	    {"percent, every byte, lower-case hex", "q=%41%62%26%63%3c%44%c3%a9"},
	    {"split across lines", "value: Ab&c\r\n<D\xC3\xA9 end"},
	    {"percent, split across lines", "q=Ab%26\nc%3CD%C3%A9"},
	};
	for (const auto& Form : Forms)
	{
		SCOPED_TRACE(Form.Name);
		const FString Out = Redactor.Blank(KelTest::Utf8(Form.Line));
		EXPECT_EQ(Out.ToUtf8().find("62"), std::string::npos) << Out.ToUtf8();
		EXPECT_EQ(Out.ToUtf8().find("Ab"), std::string::npos) << Out.ToUtf8();
		EXPECT_EQ(Out.ToUtf8().find("c%3"), std::string::npos) << Out.ToUtf8();
	}
}

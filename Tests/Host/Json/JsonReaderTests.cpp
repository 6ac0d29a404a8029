#include "Json.h"
#include "Support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
bool ParseUtf16(const std::string& Bytes, TSharedPtr<FJsonValue>& Out)
{
	return FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString::FromUtf8(Bytes)), Out);
}

bool ParseUtf8(const std::string& Bytes, TSharedPtr<FJsonValue>& Out)
{
	return FJsonSerializer::Deserialize(TJsonReaderFactory<UTF8CHAR>::Create(Bytes), Out);
}

// Names of the corpus files starting with Prefix, sorted.
std::vector<std::string> CorpusFiles(const std::string& Prefix)
{
	std::vector<std::string> Names;
	const std::filesystem::path Dir = std::filesystem::path(KEL_TEST_DATA_DIR) / "JSONTestSuite" / "test_parsing";
	std::error_code Ec;
	for (const auto& Entry : std::filesystem::directory_iterator(Dir, Ec))
	{
		const std::string Name = Entry.path().filename().string();
		if (Name.rfind(Prefix, 0) == 0)
			Names.push_back(Name);
	}
	std::sort(Names.begin(), Names.end());
	return Names;
}

std::string CorpusBytes(const std::string& Name)
{
	return KelTest::ReadFileBytes(std::string(KEL_TEST_DATA_DIR) + "/JSONTestSuite/test_parsing/" + Name);
}
} // namespace

TEST(JsonReaderCorpus, AcceptsEveryValidDocument)
{
	const auto Names = CorpusFiles("y_");
	ASSERT_GT(Names.size(), 90u) << "corpus missing under " << KEL_TEST_DATA_DIR;
	for (const auto& Name : Names)
	{
		const std::string Bytes = CorpusBytes(Name);
		TSharedPtr<FJsonValue> Value;
		EXPECT_TRUE(ParseUtf8(Bytes, Value)) << Name;
		EXPECT_TRUE(ParseUtf16(Bytes, Value)) << Name;
	}
}

TEST(JsonReaderCorpus, RefusesEveryMalformedDocument)
{
	const auto Names = CorpusFiles("n_");
	ASSERT_GT(Names.size(), 180u) << "corpus missing under " << KEL_TEST_DATA_DIR;
	for (const auto& Name : Names)
	{
		const std::string Bytes = CorpusBytes(Name);
		TSharedPtr<FJsonValue> Value;
		// Ill-formed UTF-8 becomes U+FFFD on the way into FString; every
		// verdict of this corpus holds on both roads all the same.
		EXPECT_FALSE(ParseUtf8(Bytes, Value)) << Name;
		EXPECT_FALSE(ParseUtf16(Bytes, Value)) << Name;
	}
}

// Either verdict is fine here; the run must neither crash nor hang (the
// test's time-out and the sanitizer build watch for that).
TEST(JsonReaderCorpus, SurvivesEveryImplementationDefinedDocument)
{
	const auto Names = CorpusFiles("i_");
	ASSERT_GT(Names.size(), 30u) << "corpus missing under " << KEL_TEST_DATA_DIR;
	for (const auto& Name : Names)
	{
		const std::string Bytes = CorpusBytes(Name);
		TSharedPtr<FJsonValue> Value;
		ParseUtf8(Bytes, Value);
		ParseUtf16(Bytes, Value);
	}
}

TEST(JsonReader, RefusesDeepNestingAndAcceptsModerateDepth)
{
	struct FCase
	{
		const char* Name;
		std::string Open, Close;
		int Depth;
		bool bAccepted;
	};
	const FCase Cases[] = {
	    {"arrays 10000", "[", "]", 10000, false},
	    {"objects 10000", "{\"a\":", "}", 10000, false},
	    {"arrays 1000", "[", "]", 1000, true},
	    {"objects 1000", "{\"a\":", "}", 1000, true},
	};
	for (const auto& C : Cases)
	{
		std::string Text;
		for (int I = 0; I < C.Depth; ++I)
			Text += C.Open;
		Text += "0";
		for (int I = 0; I < C.Depth; ++I)
			Text += C.Close;
		TSharedPtr<FJsonValue> Value;
		EXPECT_EQ(ParseUtf8(Text, Value), C.bAccepted) << C.Name;
		EXPECT_EQ(ParseUtf16(Text, Value), C.bAccepted) << C.Name;
		// Unclosed: the parser must stop at the limit, not run off the end.
		EXPECT_FALSE(ParseUtf8(Text.substr(0, Text.size() / 2), Value)) << C.Name;
	}
}

TEST(JsonReader, RootKindDecidesWhichDeserializeSucceeds)
{
	struct FCase
	{
		const char* Text;
		bool bObject, bArray, bValue;
	};
	const FCase Cases[] = {
	    {"{}", true, false, true},
	    {" \t\r\n{\"a\":[1]}\r\n ", true, false, true},
	    {"[1,{}]", false, true, true},
	    {"\"s\"", false, false, true},
	    {"12", false, false, true},
	    {"null", false, false, true},
	    {"", false, false, false},
	    {"   ", false, false, false},
	    {"{} x", false, false, false},
	    {"{}{}", false, false, false},
	    {"[1,]", false, false, false},
	    {"{\"a\" 1}", false, false, false},
	    {"\xEF\xBB\xBF{}", true, false, true}, // byte order mark
	};
	for (const auto& C : Cases)
	{
		TSharedPtr<FJsonObject> Object;
		TArray<TSharedPtr<FJsonValue>> Array;
		TSharedPtr<FJsonValue> Value;
		const FString Text = FString::FromUtf8(C.Text);
		EXPECT_EQ(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object), C.bObject) << C.Text;
		EXPECT_EQ(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Array), C.bArray) << C.Text;
		EXPECT_EQ(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Value), C.bValue) << C.Text;
		EXPECT_EQ(FJsonSerializer::Deserialize(TJsonReaderFactory<UTF8CHAR>::Create(C.Text), Value), C.bValue)
		    << C.Text;
		EXPECT_EQ(Object.IsValid(), C.bObject) << C.Text;
	}
}

TEST(JsonReader, FailureLeavesOutputAndExplains)
{
	const TSharedPtr<FJsonObject> Before = MakeShared<FJsonObject>();
	TSharedPtr<FJsonObject> Object = Before;
	const auto Reader = TJsonReaderFactory<TCHAR>::Create(TEXT("[1]"));
	EXPECT_FALSE(FJsonSerializer::Deserialize(Reader, Object));
	EXPECT_EQ(Object, Before);
	EXPECT_FALSE(Reader->GetErrorMessage().IsEmpty());

	const auto Bad = TJsonReaderFactory<UTF8CHAR>::Create("{\"a\":tru}");
	EXPECT_FALSE(FJsonSerializer::Deserialize(Bad, Object));
	EXPECT_FALSE(Bad->GetErrorMessage().IsEmpty());

	TArray<TSharedPtr<FJsonValue>> Array;
	EXPECT_TRUE(FJsonSerializer::Deserialize(Reader, Array));
	EXPECT_TRUE(Reader->GetErrorMessage().IsEmpty());
	ASSERT_EQ(Array.Num(), 1);
}

TEST(JsonReader, NumbersBecomeDoubles)
{
	struct FCase
	{
		const char* Text;
		double Expected;
	};
	const FCase Cases[] = {
	    {"0", 0.0},
	    {"-0", 0.0}, // an integer zero has no sign
	    {"-12", -12.0},
	    {"1.5e3", 1500.0},
	    {"1E-2", 0.01},
	    {"0.1", 0.1},
	    {"-1e-400", -0.0},
	    {"9007199254740993", 9007199254740992.0},
	    {"-9223372036854775808", -9223372036854775808.0},
	    {"18446744073709551615", 18446744073709551616.0},
	    // Beyond 64 bits: valid JSON, read as the nearest double.
	    {"18446744073709551616", 18446744073709551616.0},
	    {"123456789012345678901234567890", 1.2345678901234568e29},
	    {"-237462374673276894279832749832423479823246327846", -2.374623746732769e47},
	};
	for (const auto& C : Cases)
	{
		for (const bool bUtf8 : {true, false})
		{
			const std::string Text = std::string("[") + C.Text + "]";
			TSharedPtr<FJsonValue> Value;
			ASSERT_TRUE(bUtf8 ? ParseUtf8(Text, Value) : ParseUtf16(Text, Value)) << C.Text;
			const TSharedPtr<FJsonValue>& Number = Value->AsArray()[0];
			ASSERT_EQ(Number->Type, EJson::Number) << C.Text;
			EXPECT_EQ(Number->AsNumber(), C.Expected) << C.Text;
			EXPECT_EQ(std::signbit(Number->AsNumber()), std::signbit(C.Expected)) << C.Text;
		}
	}
	TSharedPtr<FJsonValue> Value;
	EXPECT_FALSE(ParseUtf8("[1e400]", Value));
	EXPECT_FALSE(ParseUtf8("[-123456789012345678901234567890e400]", Value));
	EXPECT_FALSE(ParseUtf8("[0123456789012345678901234567890]", Value)); // leading zero stays malformed
	EXPECT_FALSE(ParseUtf8("[123456789012345678901234567890x]", Value));
}

TEST(JsonReader, LongIntegersBesideStringsKeepTheStrings)
{
	const char* Text = "{\"s\":\"123456789012345678901234567890 \\\" 99999999999999999999999\","
	                   "\"n\":-123456789012345678901234567890}";
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<UTF8CHAR>::Create(Text), Object));
	EXPECT_EQ(Object->GetStringField(TEXT("s")),
	          FString(TEXT("123456789012345678901234567890 \" 99999999999999999999999")));
	EXPECT_EQ(Object->GetNumberField(TEXT("n")), -1.2345678901234568e29);
}

TEST(JsonReader, StringsKeepEveryCodePoint)
{
	struct FCase
	{
		const char* Text; // a JSON string literal
		std::u16string Expected;
	};
	const FCase Cases[] = {
	    {"\"a\\u0000b\"", std::u16string(u"a\0b", 3)},
	    {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", u"\"\\/\b\f\n\r\t"},
	    {"\"\\u00e9\\u661F\"", u"\u00e9\u661f"},
	    {"\"\\ud83d\\ude00\"", u"\xD83D\xDE00"},
	    {"\"\xE6\x98\x9F\xF0\x9F\x98\x80\"", u"\u661f\xD83D\xDE00"},
	    {"\"\"", u""},
	};
	for (const auto& C : Cases)
	{
		for (const bool bUtf8 : {true, false})
		{
			TSharedPtr<FJsonValue> Value;
			ASSERT_TRUE(bUtf8 ? ParseUtf8(C.Text, Value) : ParseUtf16(C.Text, Value)) << C.Text;
			EXPECT_EQ(Value->AsString().Native(), C.Expected) << C.Text;
		}
	}
	// A raw NUL byte is not JSON, inside a string or out.
	TSharedPtr<FJsonValue> Value;
	EXPECT_FALSE(ParseUtf8(std::string("\"a\0b\"", 5), Value));
	EXPECT_FALSE(ParseUtf16(std::string("[1]\0", 4), Value));
}

TEST(JsonReader, DuplicateKeyKeepsTheLaterValue)
{
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(FJsonSerializer::Deserialize(
	    TJsonReaderFactory<TCHAR>::Create(TEXT("{\"a\":1,\"b\":true,\"A\":2,\"a\":3}")), Object));
	EXPECT_EQ(Object->Values.Num(), 2);
	EXPECT_EQ(Object->GetNumberField(TEXT("a")), 3.0);
	TArray<FString> Keys;
	Object->Values.GenerateKeyArray(Keys);
	EXPECT_EQ(Keys, (TArray<FString>{TEXT("a"), TEXT("b")}));
}

TEST(JsonReader, ThreadsParseSideBySide)
{
	std::vector<std::thread> Threads;
	std::atomic<int> Failures{0};
	for (int T = 0; T < 4; ++T)
		Threads.emplace_back(
		    [T, &Failures]
		    {
			    for (int I = 0; I < 200; ++I)
			    {
				    const std::string Text = "{\"t\":" + std::to_string(T) + ",\"i\":[" + std::to_string(I) + "]}";
				    TSharedPtr<FJsonObject> Object;
				    if (!FJsonSerializer::Deserialize(TJsonReaderFactory<UTF8CHAR>::Create(Text), Object) ||
				        Object->GetNumberField(TEXT("t")) != T || Object->GetArrayField(TEXT("i"))[0]->AsNumber() != I)
					    ++Failures;
			    }
		    });
	for (auto& Thread : Threads)
		Thread.join();
	EXPECT_EQ(Failures.load(), 0);
}

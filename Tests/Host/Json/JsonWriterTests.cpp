#include "Json.h"
#include "Support/TestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Writes the same small document through any writer.
template <typename WriterRef> void WriteSample(const WriterRef& W)
{
	W->WriteObjectStart();
	W->WriteValue(TEXT("text"), TEXT("a\"b\\c\nd\x01"
	                                 "e\tf"));
	W->WriteValue(TEXT("speed"), -5);
	W->WriteValue(TEXT("big"), int64(-9007199254740993LL));
	W->WriteValue(TEXT("on"), true);
	W->WriteValue(TEXT("off"), false);
	W->WriteObjectStart(TEXT("tts_config"));
	W->WriteValue(TEXT("voice"), FString(TEXT("\u661F\u671F")));
	W->WriteObjectStart(TEXT("inner"));
	W->WriteValue(TEXT("path"), TEXT("a/b"));
	W->WriteObjectEnd();
	W->WriteObjectEnd();
	W->WriteObjectEnd();
}

FString Pretty(const TSharedRef<FJsonObject>& Object)
{
	FString Out;
	FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Out));
	return Out;
}
} // namespace

TEST(JsonWriter, PrettyLayoutCharacterForCharacter)
{
	FString Out;
	const auto Writer = TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Out);
	WriteSample(Writer);
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(Out, FString(TEXT("{\r\n"
	                            "\t\"text\": \"a\\\"b\\\\c\\nd\\u0001e\\tf\",\r\n"
	                            "\t\"speed\": -5,\r\n"
	                            "\t\"big\": -9007199254740993,\r\n"
	                            "\t\"on\": true,\r\n"
	                            "\t\"off\": false,\r\n"
	                            "\t\"tts_config\":\r\n"
	                            "\t{\r\n"
	                            "\t\t\"voice\": \"\u661F\u671F\",\r\n"
	                            "\t\t\"inner\":\r\n"
	                            "\t\t{\r\n"
	                            "\t\t\t\"path\": \"a/b\"\r\n"
	                            "\t\t}\r\n"
	                            "\t}\r\n"
	                            "}")));
}

TEST(JsonWriter, CondensedLayoutHasNoWhitespace)
{
	FString Out;
	const auto Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
	WriteSample(Writer);
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(Out, FString(TEXT("{\"text\":\"a\\\"b\\\\c\\nd\\u0001e\\tf\",\"speed\":-5,\"big\":-9007199254740993,"
	                            "\"on\":true,\"off\":false,\"tts_config\":{\"voice\":\"\u661F\u671F\","
	                            "\"inner\":{\"path\":\"a/b\"}}}")));
}

TEST(JsonWriter, SmallDocumentsAndIndentLevel)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FPrettyJsonStringWriter&)> Write;
		int32 InitialIndent;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
	    {"one member",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteValue(TEXT("text"), TEXT("hi"));
		     W.WriteObjectEnd();
	     },
	     0, TEXT("{\r\n\t\"text\": \"hi\"\r\n}")},
	    {"empty root",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteObjectEnd();
	     },
	     0, TEXT("{\r\n}")},
	    {"empty nested",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteObjectStart(TEXT("o"));
		     W.WriteObjectEnd();
		     W.WriteObjectEnd();
	     },
	     0, TEXT("{\r\n\t\"o\":\r\n\t{\r\n\t}\r\n}")},
	    {"initial indent",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteValue(TEXT("a"), 1);
		     W.WriteObjectEnd();
	     },
	     1, TEXT("{\r\n\t\t\"a\": 1\r\n\t}")},
	    {"empty key and value",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteValue(TEXT(""), TEXT(""));
		     W.WriteNull(TEXT("n"));
		     W.WriteObjectEnd();
	     },
	     0, TEXT("{\r\n\t\"\": \"\",\r\n\t\"n\": null\r\n}")},
	    {"arrays",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteArrayStart(TEXT("list"));
		     W.WriteValue(1);
		     W.WriteValue(TEXT("x"));
		     W.WriteObjectStart();
		     W.WriteValue(TEXT("a"), 1);
		     W.WriteObjectEnd();
		     W.WriteArrayStart();
		     W.WriteArrayEnd();
		     W.WriteNull();
		     W.WriteArrayEnd();
		     W.WriteObjectEnd();
	     },
	     0,
	     TEXT("{\r\n\t\"list\": [\r\n\t\t1,\r\n\t\t\"x\",\r\n\t\t{\r\n\t\t\t\"a\": "
	          "1\r\n\t\t},\r\n\t\t[\r\n\t\t],\r\n\t\tnull\r\n\t]"
	          "\r\n}")},
	};
	for (const auto& C : Cases)
	{
		FString Out;
		const auto Writer = FPrettyJsonStringWriterFactory::Create(&Out, C.InitialIndent);
		C.Write(*Writer);
		EXPECT_TRUE(Writer->Close()) << C.Name;
		EXPECT_EQ(Out, FString(C.Expected)) << C.Name;
	}
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCodes)
{
	struct FCase
	{
		std::u16string In;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
	    {std::u16string(1, u'\0'), TEXT("\"\\u0000\"")},
	    {u"\x08\x09\x0A\x0B\x0C\x0D", TEXT("\"\\b\\t\\n\\u000b\\f\\r\"")},
	    {u"\x1F\x1A", TEXT("\"\\u001f\\u001a\"")},
	    {u" /\x7F", TEXT("\" /\x7F\"")},
	    {u"\u00e9\u2028\uFFFF\xD83D\xDE00", TEXT("\"\u00e9\u2028\uFFFF\xD83D\xDE00\"")},
	    {u"\xD800", TEXT("\"\xD800\"")}, // a lone surrogate passes as it is
	};
	for (const auto& C : Cases)
	{
		FString Out;
		const auto Writer = FCondensedJsonStringWriterFactory::Create(&Out);
		Writer->WriteValue(FString(C.In));
		EXPECT_TRUE(Writer->Close());
		EXPECT_EQ(Out, FString(C.Expected));
	}
}

TEST(JsonWriter, NumbersInShortestForm)
{
	struct FCase
	{
		double Value;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
	    {3.0, TEXT("3")},
	    {-0.0, TEXT("-0")},
	    {0.1, TEXT("0.1")},
	    {0.30000000000000004, TEXT("0.30000000000000004")},
	    {-1.5e-7, TEXT("-1.5e-07")},
	    {9007199254740993.0, TEXT("9007199254740992")},
	    {1e18, TEXT("1000000000000000000")},
	    {1e20, TEXT("1e+20")},
	    {std::numeric_limits<double>::max(), TEXT("1.7976931348623157e+308")},
	    {std::numeric_limits<double>::quiet_NaN(), TEXT("null")},
	    {-std::numeric_limits<double>::infinity(), TEXT("null")},
	};
	for (const auto& C : Cases)
	{
		FString Out;
		const auto Writer = FCondensedJsonStringWriterFactory::Create(&Out);
		Writer->WriteValue(C.Value);
		Writer->Close();
		EXPECT_EQ(Out, FString(C.Expected)) << C.Value;
	}
	FString Out;
	const auto Writer = FCondensedJsonStringWriterFactory::Create(&Out);
	Writer->WriteArrayStart();
	Writer->WriteValue(std::numeric_limits<int64>::min());
	Writer->WriteValue(std::numeric_limits<uint64>::max());
	Writer->WriteValue(int32(-2147483647 - 1));
	Writer->WriteArrayEnd();
	Writer->Close();
	EXPECT_EQ(Out, FString(TEXT("[-9223372036854775808,18446744073709551615,-2147483648]")));
}

TEST(JsonWriter, CloseTransfersTheText)
{
	FString Out = TEXT("before");
	const auto Writer = FPrettyJsonStringWriterFactory::Create(&Out);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("a"), 1);
	EXPECT_EQ(Out, FString(TEXT("before")));
	EXPECT_FALSE(Writer->Close()); // the root object is still open
	EXPECT_EQ(Out, FString(TEXT("{\r\n\t\"a\": 1")));
	Out = TEXT("after");
	EXPECT_FALSE(Writer->Close());
	EXPECT_EQ(Out, FString(TEXT("after")));

	FString Empty = TEXT("x");
	EXPECT_FALSE(FPrettyJsonStringWriterFactory::Create(&Empty)->Close()); // nothing written
	EXPECT_TRUE(Empty.IsEmpty());
}

TEST(JsonWriterDeathTest, MisuseIsChecked)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	FString Out;
	EXPECT_DEATH(
	    {
		    auto W = FPrettyJsonStringWriterFactory::Create(&Out);
		    W->WriteObjectStart();
		    W->WriteValue(1); // no key inside an object
	    },
	    "");
	EXPECT_DEATH(
	    {
		    auto W = FPrettyJsonStringWriterFactory::Create(&Out);
		    W->WriteArrayStart();
		    W->WriteObjectEnd(); // closes the wrong scope
	    },
	    "");
	EXPECT_DEATH(
	    {
		    auto W = FPrettyJsonStringWriterFactory::Create(&Out);
		    W->WriteValue(1);
		    W->WriteValue(2); // a second root
	    },
	    "");
}

TEST(JsonSerializer, TreeRoundTripsThroughBothLayouts)
{
	const TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetStringField(TEXT("request_id"), TEXT("q\"\\\n\x01\u661F\xD83D\xDE00/"));
	Root->SetNumberField(TEXT("speed"), -5);
	Root->SetNumberField(TEXT("ratio"), 0.1);
	Root->SetNumberField(TEXT("huge"), 1e300);
	Root->SetNumberField(TEXT("exact"), 9007199254740992.0);
	Root->SetBoolField(TEXT("compress"), false);
	Root->SetField(TEXT("nothing"), MakeShared<FJsonValueNull>());
	const TSharedRef<FJsonObject> Child = MakeShared<FJsonObject>();
	Child->SetBoolField(TEXT("limit_spine"), true);
	Child->SetObjectField(TEXT("empty"), MakeShared<FJsonObject>());
	Root->SetObjectField(TEXT("body_config"), Child);
	Root->SetArrayField(TEXT("list"), {MakeShared<FJsonValueNumber>(1.5), MakeShared<FJsonValueString>(TEXT("x")),
	                                   MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>{}),
	                                   MakeShared<FJsonValueObject>(Child)});

	FString PrettyText = Pretty(Root);
	FString CondensedText;
	EXPECT_TRUE(FJsonSerializer::Serialize(Root, FCondensedJsonStringWriterFactory::Create(&CondensedText)));
	for (const FString* Text : {&PrettyText, &CondensedText})
	{
		TSharedPtr<FJsonObject> Back;
		ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(*Text), Back)) << *Text;
		EXPECT_TRUE(FJsonValueObject(Back) == FJsonValueObject(Root)) << *Text;
		TArray<FString> Keys;
		Back->Values.GenerateKeyArray(Keys);
		ASSERT_EQ(Keys.Num(), 9);
		EXPECT_EQ(Keys[0], FString(TEXT("request_id")));
		EXPECT_EQ(Keys[8], FString(TEXT("list")));
		// Writing the parsed tree again gives the same text.
		EXPECT_EQ(Pretty(Back.ToSharedRef()), PrettyText);
	}
	// The comparison itself tells trees apart.
	Child->SetNumberField(TEXT("limit_degree"), 1);
	TSharedPtr<FJsonObject> Back;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(CondensedText), Back));
	EXPECT_FALSE(FJsonValueObject(Back) == FJsonValueObject(Root));
}

TEST(JsonSerializer, ArrayRootAndNullPointers)
{
	TArray<TSharedPtr<FJsonValue>> Items = {MakeShared<FJsonValueBoolean>(true), nullptr,
	                                        MakeShared<FJsonValueObject>(nullptr)};
	FString Out;
	EXPECT_TRUE(FJsonSerializer::Serialize(Items, FCondensedJsonStringWriterFactory::Create(&Out)));
	EXPECT_EQ(Out, FString(TEXT("[true,null,null]")));
}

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
	// The pretty policy breaks lines with the platform's terminator: Linux's.
	EXPECT_STREQ(LINE_TERMINATOR_ANSI, "\n");
	EXPECT_EQ(FString(LINE_TERMINATOR), FString(TEXT("\n")));

	FString Out;
	const auto Writer = TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Out);
	WriteSample(Writer);
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(Out, FString(TEXT("{\n"
	                            "\t\"text\": \"a\\\"b\\\\c\\nd\\u0001e\\tf\",\n"
	                            "\t\"speed\": -5,\n"
	                            "\t\"big\": -9007199254740993,\n"
	                            "\t\"on\": true,\n"
	                            "\t\"off\": false,\n"
	                            "\t\"tts_config\":\n"
	                            "\t{\n"
	                            "\t\t\"voice\": \"\u661F\u671F\",\n"
	                            "\t\t\"inner\":\n"
	                            "\t\t{\n"
	                            "\t\t\t\"path\": \"a/b\"\n"
	                            "\t\t}\n"
	                            "\t}\n"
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
	     0, TEXT("{\n\t\"text\": \"hi\"\n}")},
	    {"empty root",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteObjectEnd();
	     },
	     0, TEXT("{\n}")},
	    {"empty nested",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteObjectStart(TEXT("o"));
		     W.WriteObjectEnd();
		     W.WriteObjectEnd();
	     },
	     0, TEXT("{\n\t\"o\":\n\t{\n\t}\n}")},
	    {"initial indent",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteValue(TEXT("a"), 1);
		     W.WriteObjectEnd();
	     },
	     1, TEXT("{\n\t\t\"a\": 1\n\t}")},
	    {"empty key and value",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteValue(TEXT(""), TEXT(""));
		     W.WriteNull(TEXT("n"));
		     W.WriteObjectEnd();
	     },
	     0, TEXT("{\n\t\"\": \"\",\n\t\"n\": null\n}")},
	    // Numbers, booleans and null in an array share a line; strings,
	    // objects and arrays take lines of their own.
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
		     W.WriteValue(true);
		     W.WriteArrayEnd();
		     W.WriteArrayStart(TEXT("names"));
		     W.WriteValue(TEXT("a"));
		     W.WriteValue(2.5);
		     W.WriteArrayEnd();
		     W.WriteArrayStart(TEXT("none"));
		     W.WriteArrayEnd();
		     W.WriteObjectEnd();
	     },
	     0,
	     TEXT("{\n\t\"list\": [ 1,\n\t\t\"x\",\n\t\t{\n\t\t\t\"a\": 1\n\t\t},\n\t\t[],\n\t\tnull, true ],\n"
	          "\t\"names\": [\n\t\t\"a\",\n\t\t2.5 ],\n"
	          "\t\"none\": []\n}")},
	    {"array root of scalars",
	     [](auto& W)
	     {
		     W.WriteArrayStart();
		     W.WriteValue(1);
		     W.WriteValue(false);
		     W.WriteNull();
		     W.WriteArrayEnd();
	     },
	     0, TEXT("[ 1, false, null ]")},
	    {"array root of strings",
	     [](auto& W)
	     {
		     W.WriteArrayStart();
		     W.WriteValue(TEXT("a"));
		     W.WriteArrayStart();
		     W.WriteValue(TEXT("b"));
		     W.WriteArrayEnd();
		     W.WriteArrayEnd();
	     },
	     0, TEXT("[\n\t\"a\",\n\t[\n\t\t\"b\"\n\t]\n]")},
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

// The writer prints nothing itself: characters and strings reach its
// archive, and breaks, indents, spaces and floating numbers are the
// policy's, so a policy that hides them changes just those.
struct FMarkingPolicy : public TPrettyJsonPrintPolicy<TCHAR>
{
	static void WriteLineTerminator(FArchive* Stream) { WriteChar(Stream, TCHAR('|')); }
	static void WriteTabs(FArchive* Stream, int32 Count)
	{
		for (int32 I = 0; I < Count; ++I)
			WriteChar(Stream, TCHAR('>'));
	}
	static void WriteSpace(FArchive* Stream) { WriteChar(Stream, TCHAR('_')); }
	static void WriteFloat(FArchive* Stream, float) { WriteChar(Stream, TCHAR('F')); }
	static void WriteDouble(FArchive* Stream, double) { WriteChar(Stream, TCHAR('D')); }
};

class FRecordingArchive : public FArchive
{
public:
	void Serialize(void* V, int64 Length) override
	{
		ASSERT_EQ(Length % 2, 0);
		Text.append(static_cast<const char16_t*>(V), size_t(Length / 2));
		++Calls;
	}
	std::u16string Text;
	int Calls = 0;
};

TEST(JsonWriter, EveryCharacterGoesThroughThePolicyIntoTheStream)
{
	const auto WriteDocument = [](TJsonWriter<TCHAR, FMarkingPolicy>& W)
	{
		W.WriteObjectStart();
		W.WriteValue(TEXT("n"), 1.5);
		W.WriteValue(TEXT("f"), 2.0f);
		W.WriteArrayStart(TEXT("l"));
		W.WriteValue(1);
		W.WriteValue(TEXT("x"));
		W.WriteArrayEnd();
		W.WriteObjectEnd();
	};
	const std::u16string Expected = u"{|>\"n\":_D,|>\"f\":_F,|>\"l\":_[_1,|>>\"x\"|>]|}";

	FRecordingArchive Archive;
	const auto ToArchive = TJsonWriterFactory<TCHAR, FMarkingPolicy>::Create(&Archive);
	WriteDocument(*ToArchive);
	EXPECT_TRUE(ToArchive->Close());
	EXPECT_EQ(Archive.Text, Expected);
	EXPECT_GT(Archive.Calls, 10); // as written, not at Close

	FString Out;
	const auto ToString = TJsonWriterFactory<TCHAR, FMarkingPolicy>::Create(&Out);
	WriteDocument(*ToString);
	EXPECT_TRUE(ToString->Close());
	EXPECT_EQ(Out, FString(Expected));
}

TEST(JsonWriter, EscapesQuoteBackslashAndControlCodesUpToTheFirstNul)
{
	struct FCase
	{
		std::u16string In;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
	    {u"", TEXT("\"\"")},
	    {u"\x08\x09\x0A\x0B\x0C\x0D", TEXT("\"\\b\\t\\n\\u000b\\f\\r\"")},
	    {u"\x1F\x1A\x01", TEXT("\"\\u001f\\u001a\\u0001\"")},
	    {u"\"\\", TEXT("\"\\\"\\\\\"")},
	    {u" /\x7F", TEXT("\" /\x7F\"")},
	    {u"\u00e9\u2028\uFFFF\xD83D\xDE00", TEXT("\"\u00e9\u2028\uFFFF\xD83D\xDE00\"")},
	    {u"\xD800", TEXT("\"\xD800\"")}, // a lone surrogate passes as it is
	    // The text ends at a NUL, as the engine writes it.
	    {std::u16string(u"a\0b", 3), TEXT("\"a\"")},
	    {std::u16string(1, u'\0'), TEXT("\"\"")},
	};
	for (const auto& C : Cases)
		EXPECT_EQ(EscapeJsonString(FString(C.In)), FString(C.Expected));

	// Keys and values are written that way.
	FString Out;
	const auto Writer = FCondensedJsonStringWriterFactory::Create(&Out);
	Writer->WriteObjectStart();
	Writer->WriteValue(FString(std::u16string(u"k\0ey", 4)), FString(std::u16string(u"v\"\0x", 4)));
	Writer->WriteObjectEnd();
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(Out, FString(TEXT("{\"k\":\"v\\\"\"}")));
}

TEST(JsonWriter, NumbersInTheEnginesText)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FCondensedJsonStringWriter&)> Write;
		const TCHAR* Expected;
	};
	const auto Double = [](double V) { return [V](FCondensedJsonStringWriter& W) { W.WriteValue(V); }; };
	const FCase Cases[] = {
	    // Doubles with 17 significant digits ("%.17g").
	    {"3.0", Double(3.0), TEXT("3")},
	    {"-0.0", Double(-0.0), TEXT("-0")},
	    {"0.1", Double(0.1), TEXT("0.10000000000000001")},
	    {"0.30000000000000004", Double(0.30000000000000004), TEXT("0.30000000000000004")},
	    {"-1.5e-7", Double(-1.5e-7), TEXT("-1.4999999999999999e-07")},
	    {"2^53 + 1", Double(9007199254740993.0), TEXT("9007199254740992")},
	    {"1e16", Double(1e16), TEXT("10000000000000000")},
	    {"1e17", Double(1e17), TEXT("1e+17")},
	    {"max", Double(std::numeric_limits<double>::max()), TEXT("1.7976931348623157e+308")},
	    {"denormal", Double(std::numeric_limits<double>::denorm_min()), TEXT("4.9406564584124654e-324")},
	    // Not JSON: the engine prints what printf prints.
	    {"NaN", Double(std::numeric_limits<double>::quiet_NaN()), TEXT("nan")},
	    {"-inf", Double(-std::numeric_limits<double>::infinity()), TEXT("-inf")},
	    // Floats with six ("%g").
	    {"0.1f", [](auto& W) { W.WriteValue(0.1f); }, TEXT("0.1")},
	    {"pi f", [](auto& W) { W.WriteValue(3.14159265f); }, TEXT("3.14159")},
	    {"2^24 + 1 f", [](auto& W) { W.WriteValue(16777216.0f); }, TEXT("1.67772e+07")},
	    // Integers in decimal; the narrow types and TCHAR as int32.
	    {"int64 min", [](auto& W) { W.WriteValue(std::numeric_limits<int64>::min()); }, TEXT("-9223372036854775808")},
	    {"int32 min", [](auto& W) { W.WriteValue(int32(-2147483647 - 1)); }, TEXT("-2147483648")},
	    {"uint8", [](auto& W) { W.WriteValue(uint8(255)); }, TEXT("255")},
	    {"int16", [](auto& W) { W.WriteValue(int16(-3)); }, TEXT("-3")},
	    {"TCHAR", [](auto& W) { W.WriteValue(TCHAR('A')); }, TEXT("65")},
	};
	for (const auto& C : Cases)
	{
		FString Out;
		const auto Writer = FCondensedJsonStringWriterFactory::Create(&Out);
		Writer->WriteArrayStart();
		C.Write(*Writer);
		Writer->WriteArrayEnd();
		EXPECT_TRUE(Writer->Close()) << C.Name;
		EXPECT_EQ(Out, FString(TEXT("[")) + C.Expected + TEXT("]")) << C.Name;
	}
}

TEST(JsonWriter, CloseHandsOverTheTextSoFarEachTime)
{
	FString Out = TEXT("before");
	const auto Writer = FPrettyJsonStringWriterFactory::Create(&Out);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("a"), 1);
	EXPECT_EQ(Out, FString(TEXT("before")));
	EXPECT_FALSE(Writer->Close()); // the root object is still open
	EXPECT_EQ(Out, FString(TEXT("{\n\t\"a\": 1")));
	Out = TEXT("after");
	Writer->WriteObjectEnd();
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(Out, FString(TEXT("{\n\t\"a\": 1\n}")));

	FString Empty = TEXT("x");
	EXPECT_TRUE(FPrettyJsonStringWriterFactory::Create(&Empty)->Close()); // nothing written
	EXPECT_TRUE(Empty.IsEmpty());
}

// What the engine writes for a root that is no object or array, and for a
// second root: a comma first, text no JSON reader takes.
TEST(JsonWriter, ScalarAndSecondRootsAreNoJson)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FPrettyJsonStringWriter&)> Write;
		bool bClosed;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
	    {"number", [](auto& W) { W.WriteValue(5); }, false, TEXT(",\n5")},
	    {"string", [](auto& W) { W.WriteValue(TEXT("s")); }, false, TEXT(",\n\"s\"")},
	    {"null", [](auto& W) { W.WriteNull(); }, false, TEXT(",\nnull")},
	    {"two objects",
	     [](auto& W)
	     {
		     W.WriteObjectStart();
		     W.WriteObjectEnd();
		     W.WriteObjectStart();
		     W.WriteObjectEnd();
	     },
	     true, TEXT("{\n},\n{\n}")},
	};
	for (const auto& C : Cases)
	{
		FString Out;
		const auto Writer = FPrettyJsonStringWriterFactory::Create(&Out);
		C.Write(*Writer);
		EXPECT_EQ(Writer->Close(), C.bClosed) << C.Name;
		EXPECT_EQ(Out, FString(C.Expected)) << C.Name;
		TSharedPtr<FJsonValue> Read;
		EXPECT_FALSE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Out), Read)) << C.Name;
	}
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
		    W->WriteValue(TEXT("a"), 1); // a key outside an object
	    },
	    "");
	EXPECT_DEATH(
	    {
		    auto W = FPrettyJsonStringWriterFactory::Create(&Out);
		    W->WriteArrayEnd(); // an end without its start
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

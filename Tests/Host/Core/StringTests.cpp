#include "Support/TestSupport.h"

#include <cmath>

namespace
{
struct FUtfCase
{
	const char* Name;
	std::string Utf8;
	std::u16string Utf16;
	std::string BackToUtf8; // what the UTF-16 form encodes to
};

const FUtfCase UtfCases[] = {
    {"ascii", "Hips,Spine", u"Hips,Spine", "Hips,Spine"},
    {"empty", "", u"", ""},
    {"latin1", "caf\xC3\xA9", u"caf\u00E9", "caf\xC3\xA9"},
    {"cjk", "\xE6\x98\x9F\xE6\x9C\x9F", u"\u661F\u671F", "\xE6\x98\x9F\xE6\x9C\x9F"},
    {"surrogate pair", "a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z"},
    {"long ascii run then non-ascii", std::string(40, 'x') + "\xC3\xA9", std::u16string(40, u'x') + u"\u00E9",
     std::string(40, 'x') + "\xC3\xA9"},
    {"invalid lead byte", "a\xFFz", u"a\uFFFDz", "a\xEF\xBF\xBDz"},
    {"truncated sequence", "a\xE6\x98", u"a\uFFFD", "a\xEF\xBF\xBD"},
    {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(StringUtf, DecodesAndEncodesTable)
{
	for (const auto& C : UtfCases)
	{
		const FString S = FString::FromUtf8(C.Utf8);
		EXPECT_EQ(S.Native(), C.Utf16) << C.Name;
		EXPECT_EQ(S.ToUtf8(), C.BackToUtf8) << C.Name;
		EXPECT_EQ(StringConv::Utf8Length(*S, size_t(S.Len())), C.BackToUtf8.size()) << C.Name;

		// The engine's forms give the same text.
		const int32 NumBytes = int32(C.Utf8.size());
		const FUTF8ToTCHAR Wide(C.Utf8.data(), NumBytes);
		EXPECT_EQ(std::u16string(Wide.Get(), size_t(Wide.Length())), C.Utf16) << C.Name;
		EXPECT_EQ(Wide.Get()[Wide.Length()], u'\0') << C.Name;
		EXPECT_EQ(FUTF8ToTCHAR_Convert::ConvertedLength(C.Utf8.data(), NumBytes), int32(C.Utf16.size())) << C.Name;
		EXPECT_EQ(FString(NumBytes, reinterpret_cast<const UTF8CHAR*>(C.Utf8.data())), S) << C.Name;
		const FTCHARToUTF8 Narrow(*S, S.Len());
		EXPECT_EQ(std::string(Narrow.Get(), size_t(Narrow.Length())), C.BackToUtf8) << C.Name;
		EXPECT_EQ(FTCHARToUTF8(S).Length(), Narrow.Length()) << C.Name;
		const auto Cast = StringCast<UTF8CHAR>(*S, S.Len());
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(Cast.Get()), size_t(Cast.Length())), C.BackToUtf8)
		    << C.Name;
	}
}

TEST(StringConv, EngineFormsAtTheirEdges)
{
	// A length holds NULs; a null source is the empty text.
	const TCHAR WithNul[] = {u'a', u'\0', u'b'};
	const FTCHARToUTF8 Counted(WithNul, 3);
	EXPECT_EQ(std::string(Counted.Get(), 3), std::string("a\0b", 3));
	EXPECT_EQ(FTCHARToUTF8(static_cast<const TCHAR*>(nullptr)).Length(), 0);
	const FUTF8ToTCHAR FromNull(static_cast<const char*>(nullptr));
	EXPECT_EQ(FromNull.Length(), 0);
	EXPECT_EQ(FromNull.Get()[0], u'\0');

	// A tight buffer: the prefix that fits, and -1.
	char Dest[4] = {'-', '-', '-', '-'};
	EXPECT_EQ(FTCHARToUTF8_Convert::Convert(Dest, 3, TEXT("ab\u00E9"), 3), -1);
	EXPECT_EQ(std::string(Dest, 2), "ab");
	EXPECT_EQ(Dest[3], '-');
	EXPECT_EQ(FTCHARToUTF8_Convert::Convert(Dest, 4, TEXT("ab\u00E9"), 3), 4);
	EXPECT_EQ(std::string(Dest, 4), "ab\xC3\xA9");

	// The macros convert NUL-terminated text for the expression.
	EXPECT_STREQ(TCHAR_TO_UTF8(TEXT("caf\u00E9")), "caf\xC3\xA9");
	EXPECT_EQ(FString(UTF8_TO_TCHAR("caf\xC3\xA9")), FString(TEXT("caf\u00E9")));
	// Narrow text keeps 7 bits; the rest becomes '?'.
	EXPECT_STREQ(TCHAR_TO_ANSI(TEXT("caf\u00E9!")), "caf?!");
	EXPECT_EQ(FString(ANSI_TO_TCHAR("caf\xE9!")), FString(TEXT("caf?!")));

	// Equal encodings point at the source.
	const TCHAR* Source = TEXT("Hips");
	const auto Same = StringCast<TCHAR>(Source);
	EXPECT_EQ(Same.Get(), Source);
	EXPECT_EQ(Same.Length(), 4);
}

TEST(StringUtf, LoneSurrogatesEncodeAsReplacement)
{
	const std::u16string Lone[] = {u"\xD800", u"x\xDC00y", u"\xD83D"};
	const std::string Expected[] = {"\xEF\xBF\xBD", "x\xEF\xBF\xBDy", "\xEF\xBF\xBD"};
	for (int I = 0; I < 3; ++I)
		EXPECT_EQ(FString(Lone[I]).ToUtf8(), Expected[I]);
}

TEST(StringUtf, AsciiFastPathAgreesAtEveryAlignment)
{
	std::string Text;
	for (int I = 0; I < 200; ++I)
		Text.push_back(char('a' + I % 26));
	for (size_t Split = 0; Split < 40; ++Split)
	{
		std::string Mixed = Text;
		Mixed.insert(Split, "\xC3\xA9");
		const FString S = FString::FromUtf8(Mixed);
		ASSERT_EQ(S.Len(), 201);
		EXPECT_EQ(S[int32(Split)], u'\u00E9');
		EXPECT_EQ(S.ToUtf8(), Mixed);
		// Longer than a conversion's inline room.
		const FTCHARToUTF8 Converted(*S, S.Len());
		EXPECT_EQ(std::string(Converted.Get(), size_t(Converted.Length())), Mixed);
	}
}

TEST(StringBasics, ComparisonAndSearch)
{
	const FString A(TEXT("LeftUpLeg"));
	EXPECT_TRUE(A == FString(TEXT("LeftUpLeg")));
	// The engine's operators ignore case; Equals tells the two apart.
	EXPECT_TRUE(A == FString(TEXT("leftupleg")));
	EXPECT_TRUE(A == TEXT("LEFTUPLEG") && TEXT("leftUpLeg") == A);
	EXPECT_FALSE(A != FString(TEXT("leftupleg")));
	EXPECT_FALSE(A.Equals(TEXT("leftupleg")));
	EXPECT_FALSE(A < FString(TEXT("LEFTUPLEG")) || FString(TEXT("LEFTUPLEG")) < A);
	EXPECT_TRUE(TArray<FString>({A}) == TArray<FString>({FString(TEXT("LEFTUPLEG"))}));
	// Map keys too; adding a key that is there replaces the pair, spelling
	// included.
	TMap<FString, int32> Map;
	Map.Add(TEXT("Hips"), 1);
	Map.Add(TEXT("HIPS"), 2);
	ASSERT_EQ(Map.Num(), 1);
	EXPECT_TRUE(Map.begin()->Key.Equals(TEXT("HIPS"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Map.FindRef(TEXT("hips")), 2);
	EXPECT_TRUE(A.Equals(TEXT("LEFTUPLEG"), ESearchCase::IgnoreCase));
	EXPECT_EQ(GetTypeHash(A), GetTypeHash(FString(TEXT("leftUPleg"))));
	EXPECT_TRUE(A.StartsWith(TEXT("left")));
	EXPECT_FALSE(A.StartsWith(TEXT("left"), ESearchCase::CaseSensitive));
	EXPECT_EQ(A.Find(TEXT("Up")), 4);
	EXPECT_EQ(FString(TEXT("a/b/c")).Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd), 3);
	EXPECT_EQ(FString(TEXT("  x y \t\r\n")).TrimStartAndEnd(), FString(TEXT("x y")));
	EXPECT_EQ(FString(TEXT("abcdef")).Mid(2, 3), FString(TEXT("cde")));
	EXPECT_EQ(FString(TEXT("abcdef")).Left(2) + TEXT("|") + FString(TEXT("abcdef")).Right(2), FString(TEXT("ab|ef")));
	EXPECT_EQ(FString(TEXT("a.b.c")).Replace(TEXT("."), TEXT("::")), FString(TEXT("a::b::c")));
	EXPECT_EQ(FName().ToString(), FString(TEXT("None")));
	EXPECT_TRUE(FName(TEXT("Hips")) == FName(TEXT("HIPS")));
}

TEST(StringPrintf, ConversionsHaveTheirCMeaning)
{
	const FString Name(TEXT("ResponseCode"));
	EXPECT_EQ(FString::Printf(TEXT("%s:[%d]"), *Name, 200), FString(TEXT("ResponseCode:[200]")));
	EXPECT_EQ(FString::Printf(TEXT("%s"), TEXT("lit")), FString(TEXT("lit")));
	EXPECT_EQ(FString::Printf(TEXT("%d|%u|%lld"), -5, 4000000000u, int64(-9000000000)),
	          FString(TEXT("-5|4000000000|-9000000000")));
	EXPECT_EQ(FString::Printf(TEXT("%lf|%f"), 1.0, 0.5f), FString(TEXT("1.000000|0.500000")));
	EXPECT_EQ(FString::Printf(TEXT("0x%02X|%08x|%04x"), uint32(7), 0xBEEFu, 0x1Au),
	          FString(TEXT("0x07|0000beef|001a")));
	EXPECT_EQ(FString::Printf(TEXT("%02X"), uint32(0x1234)), FString(TEXT("1234")));
	EXPECT_EQ(FString::Printf(TEXT("100%% %c"), TCHAR(u'\u00E9')), FString(TEXT("100% \u00E9")));
	EXPECT_EQ(FString::Printf(TEXT("[%5s|%-3s]"), TEXT("ab"), TEXT("c")), FString(TEXT("[   ab|c  ]")));
	EXPECT_EQ(FString::Printf(TEXT("%s"), *FString(TEXT("\u661F\u671F"))), FString(TEXT("\u661F\u671F")));
	EXPECT_EQ(FString::Printf(TEXT("%.*f"), 2, 3.14159), FString(TEXT("3.14")));
}

TEST(StringPrintf, SanitizeFloatKeepsOneFractionalDigit)
{
	const std::pair<double, const TCHAR*> Cases[] = {
	    {62.5, TEXT("62.5")},     {60.0, TEXT("60.0")},          {59.25, TEXT("59.25")}, {4.0, TEXT("4.0")},
	    {-0.125, TEXT("-0.125")}, {1.0 / 3.0, TEXT("0.333333")}, {0.0, TEXT("0.0")},
	};
	for (const auto& [Value, Text] : Cases)
		EXPECT_EQ(FString::SanitizeFloat(Value), FString(Text)) << Value;
	EXPECT_EQ(FString::SanitizeFloat(3.0, 0), FString(TEXT("3")));
}
} // namespace

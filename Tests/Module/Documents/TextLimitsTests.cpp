// The text-length checks every text-taking function of the module runs
// first: UTF-8 sizes as the engine encodes them, counted without wrapping,
// and the bound a written JSON string stays within.
#include "KelDM_TextLimits.h"

#include <gtest/gtest.h>

namespace
{
FString Units(std::u16string_view Chars)
{
	return FString(std::u16string(Chars));
}
} // namespace

TEST(TextLimits, Utf8LengthCountsEachCharacterAsTheEngineEncodesIt)
{
	struct FCase
	{
		std::u16string_view Text;
		size_t Utf8;
		size_t JsonBound;
	};
	const FCase Cases[] = {
	    {u"", 0, 0},
	    {u"abc", 3, 3},
	    {u"\u00e9\u07ff", 4, 4},                        // two-byte characters
	    {u"\u0800\uffff", 6, 6},                        // three-byte characters
	    {u"\xd83d\xde00", 4, 6},                        // a pair: one four-byte character
	    {u"\xd83d", 3, 3},                              // a lone high surrogate: U+FFFD
	    {u"\xde00x\xd83d", 7, 7},                       // lone surrogates either way round
	    {u"\"\\/\n\x01\x7f", 6, 2 + 2 + 2 + 6 + 6 + 6}, // escapes at their longest
	};
	for (const FCase& C : Cases)
	{
		const FString Text = Units(C.Text);
		EXPECT_EQ(KelDM_Text::Utf8Length(Text), C.Utf8) << Text.ToUtf8();
		EXPECT_EQ(KelDM_Text::JsonStringBound(Text), C.JsonBound) << Text.ToUtf8();
		EXPECT_GE(KelDM_Text::JsonStringBound(Text), size_t(Text.Len()));
	}
}

TEST(TextLimits, FitsUtf8DecidesAtTheBoundWhateverTheShortcut)
{
	// Three characters of three bytes each: 9 bytes.
	const FString Wide = Units(u"\u4e00\u4e01\u4e02");
	EXPECT_TRUE(KelDM_Text::FitsUtf8(Wide, 9));
	EXPECT_FALSE(KelDM_Text::FitsUtf8(Wide, 8));
	// ASCII past a third of the bound is read, not guessed.
	const FString Ascii = TEXT("abcdefgh");
	EXPECT_TRUE(KelDM_Text::FitsUtf8(Ascii, 8));
	EXPECT_FALSE(KelDM_Text::FitsUtf8(Ascii, 7));
	EXPECT_TRUE(KelDM_Text::FitsUtf8(FString(), 0));
	EXPECT_TRUE(KelDM_Text::FitsUtf8(Ascii));
}

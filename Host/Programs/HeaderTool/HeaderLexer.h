// The header tool's tokenizer: C++ header text to tokens with their lines.
//
// Comments are dropped. A preprocessor line (a '#' first on its line, with its
// backslash continuations) becomes one Directive token holding the text after
// the '#', its trailing comment removed. String and character literals keep
// their spelling (prefix, quotes and escapes); numbers are pp-numbers
// ("1.5f", "0x1F", "1'000"). Punctuation is one character per token except
// "::", "&&", "->" and "...", so "TArray<TArray<int32>>" ends in two '>'
// tokens. Line is the line a token starts on, counted from 1.
//
// An unterminated comment or literal is an error (TokenizeHeader returns
// false with the line and message); everything else tokenizes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace KelHeaderTool
{
enum class ETokenKind
{
	Identifier,
	Number,
	String,
	Char,
	Punct,
	Directive,
	End,
};

struct FToken
{
	ETokenKind Kind = ETokenKind::End;
	std::string Text;
	int Line = 0;

	bool Is(std::string_view Spelling) const
	{
		return Kind != ETokenKind::String && Kind != ETokenKind::Char && Text == Spelling;
	}
	bool IsIdentifier() const { return Kind == ETokenKind::Identifier; }
};

struct FLexError
{
	int Line = 0;
	std::string Message;
};

// Appends the tokens of Text to Out and a final End token.
bool TokenizeHeader(std::string_view Text, std::vector<FToken>& Out, FLexError& Error);

// The characters a string literal stands for ("a\tb" -> a, tab, b), prefix
// (TEXT's u, L, u8, R...) and quotes removed; false for a malformed literal.
// Text stays in the encoding of the source (UTF-8).
bool DecodeStringLiteral(std::string_view Literal, std::string& Out);
} // namespace KelHeaderTool

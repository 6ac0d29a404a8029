/*
 * Walks a text with a single byte cursor and stops at the first place that breaks the JSON
 * grammar. Run keeps the open brackets on its own stack: Value either consumes a whole scalar or
 * pushes a bracket, and Run's loop then reads the members. The helpers share the cursor and the
 * fault record; one that returns false has already called Fail, apart from Digits, whose caller
 * does so.
 */
#include "JsonFault.h"

#include <cstdint>
#include <vector>

namespace KelMotionView
{
namespace
{
// The message in Value spells this number out, so the two must change together.
constexpr size_t MaxDepth = 1024;

// Serves one scan, since the cursor and fault are not reset. It holds only a view, so the caller's
// text must outlive it.
class FScanner
{
public:
	explicit FScanner(std::string_view InText) : Text(InText) {}

	FJsonFault Run()
	{
		// Containers open at this point ('{' or '['); bOpened: the last one
		// has just been opened, its first member or element (or its end) next.
		std::vector<char> Open;
		bool bOpened = false;
		SkipSpace();
		if (!Value(Open, bOpened))
			return Fault;
		while (!Open.empty())
		{
			SkipSpace();
			const bool bObject = Open.back() == '{';
			// Tested before the comma, so "[]" and "[1]" close here, while in "[1,]" the comma
			// leads on to Value, which faults at the ']'.
			if (At < Text.size() && Text[At] == (bObject ? '}' : ']'))
			{
				++At;
				Open.pop_back();
				// The closed container now counts as a finished member of its parent, which must
				// go on with a comma or its own bracket.
				bOpened = false;
				continue;
			}
			if (!bOpened)
			{
				if (At >= Text.size() || Text[At] != ',')
					return Fail(bObject ? "expected ',' or '}' after a member"
					                    : "expected ',' or ']' after an element");
				++At;
				SkipSpace();
			}
			// Cleared before Value, which sets it again if it opens another container.
			bOpened = false;
			if (bObject && !Key())
				return Fault;
			if (!Value(Open, bOpened))
				return Fault;
		}
		SkipSpace();
		if (At < Text.size())
			return Fail("expected the end of the document after its value");
		return Fault;
	}

private:
	std::string_view Text;
	size_t At = 0;
	FJsonFault Fault;

	// Line and column come from At, so the cursor must stand on the offending byte when this is
	// called. With a line break at byte 1 and the fault at byte 8, the line starts at 2 and the
	// column is 8 - 2 + 1 = 7.
	FJsonFault Fail(std::string What)
	{
		Fault.bFound = true;
		Fault.Offset = At;
		Fault.Line = 1;
		size_t LineStart = 0;
		for (size_t I = 0; I < At && I < Text.size(); ++I)
			if (Text[I] == '\n')
			{
				++Fault.Line;
				LineStart = I + 1;
			}
		Fault.Column = At - LineStart + 1;
		// Only printable ASCII is quoted; a lone byte of a longer UTF-8 sequence would make the
		// message itself invalid.
		if (At >= Text.size())
			What += ", found the end of the text";
		else if (const unsigned char C = static_cast<unsigned char>(Text[At]); C >= 0x20 && C < 0x7f)
			What += std::string(", found '") + char(C) + "'";
		Fault.What = std::move(What);
		return Fault;
	}

	void SkipSpace()
	{
		while (At < Text.size() && (Text[At] == ' ' || Text[At] == '\t' || Text[At] == '\n' || Text[At] == '\r'))
			++At;
	}

	// A member's name and its colon, at At.
	bool Key()
	{
		if (At >= Text.size() || Text[At] != '"')
		{
			Fail("expected a member name in double quotes");
			return false;
		}
		if (!String())
			return false;
		SkipSpace();
		if (At >= Text.size() || Text[At] != ':')
		{
			Fail("expected ':' after a member name");
			return false;
		}
		++At;
		SkipSpace();
		return true;
	}

	// One value at At; an opening bracket is pushed on Open (bOpened set),
	// its contents left to Run's loop.
	bool Value(std::vector<char>& Open, bool& bOpened)
	{
		if (At >= Text.size())
		{
			Fail("expected a value");
			return false;
		}
		const char C = Text[At];
		if (C == '{' || C == '[')
		{
			// Checked before the cursor moves, so the fault points at the 1025th open bracket.
			if (Open.size() >= MaxDepth)
			{
				Fail("nesting deeper than 1024 levels");
				return false;
			}
			++At;
			Open.push_back(C);
			bOpened = true;
			return true;
		}
		if (C == '"')
			return String();
		if (C == '-' || (C >= '0' && C <= '9'))
			return Number();
		// substr stops at the end of the text, so a cut-off "tru" just fails to match. For "truex"
		// the word is accepted and Run faults at the 'x'.
		for (const std::string_view Word :
		     {std::string_view("true"), std::string_view("false"), std::string_view("null")})
			if (Text.substr(At, Word.size()) == Word)
			{
				At += Word.size();
				return true;
			}
		Fail("expected a value");
		return false;
	}

	bool Digits()
	{
		const size_t Start = At;
		while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9')
			++At;
		return At > Start;
	}

	bool Number()
	{
		if (Text[At] == '-')
			++At;
		// A leading zero stands alone: "01" ends after the 0, and Run then reports the 1.
		if (At < Text.size() && Text[At] == '0')
			++At;
		else if (!Digits())
		{
			Fail("expected a digit in a number");
			return false;
		}
		if (At < Text.size() && Text[At] == '.')
		{
			++At;
			if (!Digits())
			{
				Fail("expected a digit after a number's '.'");
				return false;
			}
		}
		if (At < Text.size() && (Text[At] == 'e' || Text[At] == 'E'))
		{
			++At;
			if (At < Text.size() && (Text[At] == '+' || Text[At] == '-'))
				++At;
			if (!Digits())
			{
				Fail("expected a digit in a number's exponent");
				return false;
			}
		}
		return true;
	}

	static bool IsHex(char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }

	// The length of the UTF-8 sequence at At (0 when it is not one).
	size_t Utf8Length() const
	{
		// Reads past the end give 0, which is no continuation byte, so a truncated sequence is
		// refused without further bounds checks.
		const auto Byte = [this](size_t I) { return I < Text.size() ? static_cast<uint8_t>(Text[I]) : 0u; };
		const unsigned B0 = Byte(At);
		const auto Tail = [&](size_t I) { return (Byte(At + I) & 0xC0u) == 0x80u; };
		if (B0 >= 0xC2 && B0 <= 0xDF)
			return Tail(1) ? 2 : 0;
		if (B0 >= 0xE0 && B0 <= 0xEF)
		{
			const unsigned B1 = Byte(At + 1);
			// Refuses overlong forms after E0 and the surrogates U+D800 to U+DFFF after ED.
			if ((B0 == 0xE0 && B1 < 0xA0) || (B0 == 0xED && B1 > 0x9F))
				return 0;
			return Tail(1) && Tail(2) ? 3 : 0;
		}
		if (B0 >= 0xF0 && B0 <= 0xF4)
		{
			const unsigned B1 = Byte(At + 1);
			// Refuses overlong forms after F0 and values above U+10FFFF after F4.
			if ((B0 == 0xF0 && B1 < 0x90) || (B0 == 0xF4 && B1 > 0x8F))
				return 0;
			return Tail(1) && Tail(2) && Tail(3) ? 4 : 0;
		}
		return 0;
	}

	bool String()
	{
		++At; // the opening quote
		while (At < Text.size())
		{
			const auto C = static_cast<uint8_t>(Text[At]);
			if (C == '"')
			{
				++At;
				return true;
			}
			if (C < 0x20)
			{
				Fail("a control character in a string (write it escaped)");
				return false;
			}
			if (C == '\\')
			{
				++At;
				if (At >= Text.size())
					break;
				const char E = Text[At];
				if (E == 'u')
				{
					for (size_t I = 1; I <= 4; ++I)
						if (At + I >= Text.size() || !IsHex(Text[At + I]))
						{
							At += I;
							Fail("expected four hexadecimal digits after '\\u'");
							return false;
						}
					At += 5;
					continue;
				}
				if (E != '"' && E != '\\' && E != '/' && E != 'b' && E != 'f' && E != 'n' && E != 'r' && E != 't')
				{
					Fail("an unknown escape in a string");
					return false;
				}
				++At;
				continue;
			}
			if (C < 0x80)
			{
				++At;
				continue;
			}
			const size_t Length = Utf8Length();
			if (Length == 0)
			{
				Fail("invalid UTF-8 in a string");
				return false;
			}
			At += Length;
		}
		// Reached only when the text has run out, also right after a backslash.
		Fail("a string without its closing '\"'");
		return false;
	}
};
} // namespace

FJsonFault FindJsonFault(std::string_view Text)
{
	return FScanner(Text).Run();
}

std::string DescribeJsonFault(const FJsonFault& Fault)
{
	return "at line " + std::to_string(Fault.Line) + ", column " + std::to_string(Fault.Column) + " (byte " +
	       std::to_string(Fault.Offset) + "): " + Fault.What;
}
} // namespace KelMotionView

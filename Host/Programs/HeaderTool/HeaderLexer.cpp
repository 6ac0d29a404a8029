#include "HeaderLexer.h"

#include <cctype>

namespace KelHeaderTool
{
namespace
{
bool IsIdentStart(char C)
{
	return std::isalpha(static_cast<unsigned char>(C)) || C == '_';
}
bool IsIdentChar(char C)
{
	return std::isalnum(static_cast<unsigned char>(C)) || C == '_';
}

bool IsStringPrefix(std::string_view Ident)
{
	return Ident == "L" || Ident == "u" || Ident == "U" || Ident == "u8" || Ident == "R" || Ident == "LR" ||
	       Ident == "uR" || Ident == "UR" || Ident == "u8R";
}

class FLexer
{
public:
	FLexer(std::string_view InText, std::vector<FToken>& InOut) : Text(InText), Out(InOut) {}

	bool Run(FLexError& Error)
	{
		while (Pos < Text.size())
		{
			const char C = Text[Pos];
			if (C == '\n')
			{
				++Line;
				++Pos;
				bLineStart = true;
				continue;
			}
			if (C == ' ' || C == '\t' || C == '\r' || C == '\f' || C == '\v')
			{
				++Pos;
				continue;
			}
			if (C == '\\' && Pos + 1 < Text.size() && (Text[Pos + 1] == '\n' || Text[Pos + 1] == '\r'))
			{
				// A line continuation outside a directive.
				++Pos;
				continue;
			}
			if (C == '/' && Peek(1) == '/')
			{
				SkipLineComment();
				continue;
			}
			if (C == '/' && Peek(1) == '*')
			{
				if (!SkipBlockComment(Error))
					return false;
				continue;
			}
			if (C == '#' && bLineStart)
			{
				ReadDirective();
				continue;
			}
			bLineStart = false;
			if (IsIdentStart(C))
			{
				if (!ReadIdentifierOrPrefixedLiteral(Error))
					return false;
				continue;
			}
			if (std::isdigit(static_cast<unsigned char>(C)) ||
			    (C == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))))
			{
				ReadNumber();
				continue;
			}
			if (C == '"' || C == '\'')
			{
				if (!ReadQuoted(Pos, C, Error))
					return false;
				continue;
			}
			ReadPunct();
		}
		Out.push_back({ETokenKind::End, std::string(), Line});
		return true;
	}

private:
	char Peek(size_t Ahead) const { return Pos + Ahead < Text.size() ? Text[Pos + Ahead] : '\0'; }

	void SkipLineComment()
	{
		while (Pos < Text.size() && Text[Pos] != '\n')
			++Pos;
	}

	bool SkipBlockComment(FLexError& Error)
	{
		const int StartLine = Line;
		Pos += 2;
		while (Pos + 1 < Text.size() && !(Text[Pos] == '*' && Text[Pos + 1] == '/'))
		{
			if (Text[Pos] == '\n')
				++Line;
			++Pos;
		}
		if (Pos + 1 >= Text.size())
		{
			Error = {StartLine, "unterminated comment"};
			return false;
		}
		Pos += 2;
		return true;
	}

	// The directive's text after '#', continuations joined, comments dropped.
	void ReadDirective()
	{
		const int StartLine = Line;
		++Pos;
		std::string Body;
		char Quote = 0;
		while (Pos < Text.size())
		{
			const char C = Text[Pos];
			if (C == '\\' && (Peek(1) == '\n' || (Peek(1) == '\r' && Peek(2) == '\n')))
			{
				Pos += Peek(1) == '\r' ? 3 : 2;
				++Line;
				Body += ' ';
				continue;
			}
			if (C == '\n')
				break;
			if (!Quote && C == '/' && Peek(1) == '/')
			{
				SkipLineComment();
				break;
			}
			if (!Quote && C == '/' && Peek(1) == '*')
			{
				// A comment inside a directive: skipped, its lines counted.
				Pos += 2;
				while (Pos + 1 < Text.size() && !(Text[Pos] == '*' && Text[Pos + 1] == '/'))
				{
					if (Text[Pos] == '\n')
						++Line;
					++Pos;
				}
				Pos = Pos + 2 <= Text.size() ? Pos + 2 : Text.size();
				Body += ' ';
				continue;
			}
			if (Quote && C == '\\' && Pos + 1 < Text.size())
			{
				Body += C;
				Body += Text[Pos + 1];
				Pos += 2;
				continue;
			}
			if (C == '"' || C == '\'')
				Quote = Quote == C ? 0 : (Quote ? Quote : C);
			Body += C;
			++Pos;
		}
		const size_t First = Body.find_first_not_of(" \t\r");
		const size_t Last = Body.find_last_not_of(" \t\r");
		Out.push_back({ETokenKind::Directive,
		               First == std::string::npos ? std::string() : Body.substr(First, Last - First + 1), StartLine});
		bLineStart = true;
	}

	bool ReadIdentifierOrPrefixedLiteral(FLexError& Error)
	{
		const size_t Start = Pos;
		while (Pos < Text.size() && IsIdentChar(Text[Pos]))
			++Pos;
		const std::string_view Ident = Text.substr(Start, Pos - Start);
		if (Pos < Text.size() && (Text[Pos] == '"' || Text[Pos] == '\'') && IsStringPrefix(Ident))
		{
			if (Ident.back() == 'R' && Text[Pos] == '"')
				return ReadRawString(Start, Error);
			return ReadQuoted(Start, Text[Pos], Error);
		}
		Out.push_back({ETokenKind::Identifier, std::string(Ident), Line});
		return true;
	}

	void ReadNumber()
	{
		const size_t Start = Pos;
		while (Pos < Text.size())
		{
			const char C = Text[Pos];
			// A pp-number: a sign after an exponent letter belongs to it.
			if ((C == '+' || C == '-') && Pos > Start &&
			    (Text[Pos - 1] == 'e' || Text[Pos - 1] == 'E' || Text[Pos - 1] == 'p' || Text[Pos - 1] == 'P'))
			{
				++Pos;
				continue;
			}
			if (IsIdentChar(C) || C == '.' || C == '\'')
			{
				++Pos;
				continue;
			}
			break;
		}
		Out.push_back({ETokenKind::Number, std::string(Text.substr(Start, Pos - Start)), Line});
	}

	// A quoted literal whose opening quote is at Pos (prefix from Start).
	bool ReadQuoted(size_t Start, char Quote, FLexError& Error)
	{
		const int StartLine = Line;
		++Pos;
		while (Pos < Text.size() && Text[Pos] != Quote)
		{
			if (Text[Pos] == '\n')
			{
				Error = {StartLine, "unterminated literal"};
				return false;
			}
			if (Text[Pos] == '\\' && Pos + 1 < Text.size())
				++Pos;
			++Pos;
		}
		if (Pos >= Text.size())
		{
			Error = {StartLine, "unterminated literal"};
			return false;
		}
		++Pos;
		Out.push_back({Quote == '"' ? ETokenKind::String : ETokenKind::Char,
		               std::string(Text.substr(Start, Pos - Start)), StartLine});
		return true;
	}

	bool ReadRawString(size_t Start, FLexError& Error)
	{
		const int StartLine = Line;
		const size_t Open = Text.find('(', Pos);
		if (Open == std::string_view::npos)
		{
			Error = {StartLine, "unterminated raw string"};
			return false;
		}
		const std::string Closing = ")" + std::string(Text.substr(Pos + 1, Open - Pos - 1)) + "\"";
		const size_t Close = Text.find(Closing, Open);
		if (Close == std::string_view::npos)
		{
			Error = {StartLine, "unterminated raw string"};
			return false;
		}
		for (size_t I = Pos; I < Close; ++I)
			if (Text[I] == '\n')
				++Line;
		Pos = Close + Closing.size();
		Out.push_back({ETokenKind::String, std::string(Text.substr(Start, Pos - Start)), StartLine});
		return true;
	}

	void ReadPunct()
	{
		static constexpr std::string_view Multi[] = {"...", "::", "&&", "->"};
		for (const std::string_view M : Multi)
			if (Text.substr(Pos, M.size()) == M)
			{
				Out.push_back({ETokenKind::Punct, std::string(M), Line});
				Pos += M.size();
				return;
			}
		Out.push_back({ETokenKind::Punct, std::string(1, Text[Pos]), Line});
		++Pos;
	}

	std::string_view Text;
	std::vector<FToken>& Out;
	size_t Pos = 0;
	int Line = 1;
	bool bLineStart = true;
};

int HexDigit(char C)
{
	if (C >= '0' && C <= '9')
		return C - '0';
	if (C >= 'a' && C <= 'f')
		return C - 'a' + 10;
	if (C >= 'A' && C <= 'F')
		return C - 'A' + 10;
	return -1;
}

void AppendUtf8(std::string& Out, unsigned long Code)
{
	if (Code < 0x80)
		Out += char(Code);
	else if (Code < 0x800)
	{
		Out += char(0xC0 | (Code >> 6));
		Out += char(0x80 | (Code & 0x3F));
	}
	else if (Code < 0x10000)
	{
		Out += char(0xE0 | (Code >> 12));
		Out += char(0x80 | ((Code >> 6) & 0x3F));
		Out += char(0x80 | (Code & 0x3F));
	}
	else
	{
		Out += char(0xF0 | (Code >> 18));
		Out += char(0x80 | ((Code >> 12) & 0x3F));
		Out += char(0x80 | ((Code >> 6) & 0x3F));
		Out += char(0x80 | (Code & 0x3F));
	}
}
} // namespace

bool TokenizeHeader(std::string_view Text, std::vector<FToken>& Out, FLexError& Error)
{
	FLexer Lexer(Text, Out);
	return Lexer.Run(Error);
}

bool DecodeStringLiteral(std::string_view Literal, std::string& Out)
{
	Out.clear();
	const size_t Quote = Literal.find('"');
	if (Quote == std::string_view::npos || Literal.size() < Quote + 2 || Literal.back() != '"')
		return false;
	const std::string_view Prefix = Literal.substr(0, Quote);
	if (!Prefix.empty() && Prefix.back() == 'R')
	{
		const size_t Open = Literal.find('(', Quote);
		const size_t Close = Literal.rfind(')');
		if (Open == std::string_view::npos || Close == std::string_view::npos || Close < Open)
			return false;
		Out = std::string(Literal.substr(Open + 1, Close - Open - 1));
		return true;
	}
	const std::string_view Body = Literal.substr(Quote + 1, Literal.size() - Quote - 2);
	for (size_t I = 0; I < Body.size(); ++I)
	{
		const char C = Body[I];
		if (C != '\\')
		{
			Out += C;
			continue;
		}
		if (++I >= Body.size())
			return false;
		const char E = Body[I];
		switch (E)
		{
		case 'n':
			Out += '\n';
			break;
		case 't':
			Out += '\t';
			break;
		case 'r':
			Out += '\r';
			break;
		case 'a':
			Out += '\a';
			break;
		case 'b':
			Out += '\b';
			break;
		case 'f':
			Out += '\f';
			break;
		case 'v':
			Out += '\v';
			break;
		case '\\':
		case '\'':
		case '"':
		case '?':
			Out += E;
			break;
		case 'x':
		{
			unsigned long Code = 0;
			size_t Digits = 0;
			while (I + 1 < Body.size() && HexDigit(Body[I + 1]) >= 0)
			{
				Code = Code * 16 + unsigned(HexDigit(Body[++I]));
				++Digits;
			}
			if (!Digits)
				return false;
			AppendUtf8(Out, Code);
			break;
		}
		case 'u':
		case 'U':
		{
			const size_t Count = E == 'u' ? 4 : 8;
			unsigned long Code = 0;
			for (size_t D = 0; D < Count; ++D)
			{
				if (I + 1 >= Body.size() || HexDigit(Body[I + 1]) < 0)
					return false;
				Code = Code * 16 + unsigned(HexDigit(Body[++I]));
			}
			AppendUtf8(Out, Code);
			break;
		}
		default:
			if (E >= '0' && E <= '7')
			{
				unsigned long Code = unsigned(E - '0');
				for (int D = 0; D < 2 && I + 1 < Body.size() && Body[I + 1] >= '0' && Body[I + 1] <= '7'; ++D)
					Code = Code * 8 + unsigned(Body[++I] - '0');
				AppendUtf8(Out, Code);
				break;
			}
			return false;
		}
	}
	return true;
}
} // namespace KelHeaderTool

// JSON string literals from UTF-8 bytes: the text in double quotes, with
// the quote and the backslash escaped, \b \f \n \r \t for those control
// characters and \u00XX (lower-case hex) for the other ones below 0x20, as
// the engine's EscapeJsonString writes them; every other byte, non-ASCII
// and invalid UTF-8 included, is kept as it is. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace KelToolsText
{
inline void AppendJsonString(std::string& Out, std::string_view Text)
{
	static const char Hex[] = "0123456789abcdef";
	Out += '"';
	for (const char C : Text)
	{
		switch (C)
		{
		case '"':
			Out += "\\\"";
			break;
		case '\\':
			Out += "\\\\";
			break;
		case '\b':
			Out += "\\b";
			break;
		case '\f':
			Out += "\\f";
			break;
		case '\n':
			Out += "\\n";
			break;
		case '\r':
			Out += "\\r";
			break;
		case '\t':
			Out += "\\t";
			break;
		default:
			if (static_cast<unsigned char>(C) < 0x20)
			{
				Out += "\\u00";
				Out += Hex[(static_cast<unsigned char>(C) >> 4) & 0xF];
				Out += Hex[static_cast<unsigned char>(C) & 0xF];
			}
			else
				Out += C;
		}
	}
	Out += '"';
}

inline std::string JsonString(std::string_view Text)
{
	std::string Out;
	AppendJsonString(Out, Text);
	return Out;
}
} // namespace KelToolsText

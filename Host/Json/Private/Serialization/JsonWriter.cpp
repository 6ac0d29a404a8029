#include "Serialization/JsonWriter.h"

#include <charconv>
#include <cmath>

namespace
{
// True for the code units that the quoted form writes as an escape.
inline bool NeedsEscape(char16_t C)
{
	return C < 32 || C == u'"' || C == u'\\';
}

void AppendAscii(std::u16string& Out, const char* First, const char* Last)
{
	for (; First != Last; ++First)
		Out.push_back(char16_t(static_cast<unsigned char>(*First)));
}
} // namespace

void JsonWriterDetail::AppendQuoted(std::u16string& Out, std::u16string_view Text)
{
	static constexpr char16_t Hex[] = u"0123456789abcdef";
	Out.reserve(Out.size() + Text.size() + 2);
	Out.push_back(u'"');
	size_t RunStart = 0;
	for (size_t I = 0; I < Text.size(); ++I)
	{
		const char16_t C = Text[I];
		if (!NeedsEscape(C))
			continue;
		Out.append(Text.data() + RunStart, I - RunStart);
		RunStart = I + 1;
		Out.push_back(u'\\');
		switch (C)
		{
		case u'"':
			Out.push_back(u'"');
			break;
		case u'\\':
			Out.push_back(u'\\');
			break;
		case 8:
			Out.push_back(u'b');
			break;
		case 9:
			Out.push_back(u't');
			break;
		case 10:
			Out.push_back(u'n');
			break;
		case 12:
			Out.push_back(u'f');
			break;
		case 13:
			Out.push_back(u'r');
			break;
		default:
			Out.push_back(u'u');
			Out.push_back(u'0');
			Out.push_back(u'0');
			Out.push_back(Hex[C >> 4]);
			Out.push_back(Hex[C & 15]);
			break;
		}
	}
	Out.append(Text.data() + RunStart, Text.size() - RunStart);
	Out.push_back(u'"');
}

void JsonWriterDetail::AppendInteger(std::u16string& Out, int64 Value)
{
	char Buf[24];
	const auto Result = std::to_chars(Buf, Buf + sizeof Buf, Value);
	AppendAscii(Out, Buf, Result.ptr);
}

void JsonWriterDetail::AppendUnsigned(std::u16string& Out, uint64 Value)
{
	char Buf[24];
	const auto Result = std::to_chars(Buf, Buf + sizeof Buf, Value);
	AppendAscii(Out, Buf, Result.ptr);
}

void JsonWriterDetail::MoveInto(FString& Out, std::u16string&& Text)
{
	Out = FString(std::move(Text));
}

void JsonWriterDetail::AppendDouble(std::u16string& Out, double Value)
{
	if (!std::isfinite(Value))
	{
		Out += u"null";
		return;
	}
	// Integral values of int64 range: plain digits (and "-0" for negative zero).
	if (Value == std::trunc(Value) && std::fabs(Value) < 9223372036854775808.0)
	{
		if (Value == 0.0 && std::signbit(Value))
			Out.push_back(u'-');
		AppendInteger(Out, int64(Value));
		return;
	}
	char Buf[32];
	const auto Result = std::to_chars(Buf, Buf + sizeof Buf, Value);
	AppendAscii(Out, Buf, Result.ptr);
}

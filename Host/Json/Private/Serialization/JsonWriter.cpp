#include "Serialization/JsonWriter.h"

#include <cstring>

FString EscapeJsonString(const FString& StringVal)
{
	static constexpr char16_t Hex[] = u"0123456789abcdef";
	// The text up to the first NUL.
	const std::u16string_view Text(*StringVal);
	std::u16string Out;
	Out.reserve(Text.size() + 2);
	Out.push_back(u'"');
	size_t RunStart = 0;
	for (size_t I = 0; I < Text.size(); ++I)
	{
		const char16_t C = Text[I];
		if (C >= 32 && C != u'"' && C != u'\\')
			continue;
		Out.append(Text.data() + RunStart, I - RunStart);
		RunStart = I + 1;
		Out.push_back(u'\\');
		switch (C)
		{
		case u'"':
		case u'\\':
			Out.push_back(C);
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
			Out.append(u"u00");
			Out.push_back(Hex[C >> 4]);
			Out.push_back(Hex[C & 15]);
			break;
		}
	}
	Out.append(Text.data() + RunStart, Text.size() - RunStart);
	Out.push_back(u'"');
	return FString(std::move(Out));
}

void JsonWriterDetail::FTextArchive::Serialize(void* V, int64 Length)
{
	check(Length >= 0 && Length % int64(sizeof(TCHAR)) == 0);
	const size_t Count = size_t(Length) / sizeof(TCHAR);
	const size_t Old = Text.size();
	Text.resize(Old + Count);
	if (Count > 0)
		std::memcpy(Text.data() + Old, V, Count * sizeof(TCHAR));
}

void JsonWriterDetail::FTextArchive::CopyTo(FString& Out) const
{
	Out = FString(Text);
}

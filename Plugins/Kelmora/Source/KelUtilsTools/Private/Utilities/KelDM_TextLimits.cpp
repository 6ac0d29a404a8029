#include "KelDM_TextLimits.h"

#include "Containers/StringConv.h"

#include <cstdint>

namespace KelDM_Text
{
size_t Utf8Length(const FString& Text)
{
	const int32 Num = Text.Len();
	if (Num < 0)
		return SIZE_MAX;
	const TCHAR* Chars = *Text;
	size_t Bytes = 0;
	for (int32 I = 0; I < Num; ++I)
	{
		const uint32 C = uint32(Chars[I]);
		if (C < 0x80)
			Bytes += 1;
		else if (C < 0x800)
			Bytes += 2;
		else if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Num && Chars[I + 1] >= 0xDC00 && Chars[I + 1] <= 0xDFFF)
		{
			// A surrogate pair: one character of four bytes.
			Bytes += 4;
			++I;
		}
		else
			Bytes += 3;
	}
	return Bytes;
}

bool FitsUtf8(const FString& Text, size_t MaxBytes)
{
	const int32 Num = Text.Len();
	if (Num < 0)
		return false;
	// A character takes at most three bytes (a pair of surrogates four, two
	// per unit), and at least one.
	if (size_t(Num) <= MaxBytes / 3)
		return true;
	if (size_t(Num) > MaxBytes)
		return false;
	return Utf8Length(Text) <= MaxBytes;
}

size_t JsonStringBound(const FString& Text)
{
	const int32 Num = Text.Len();
	if (Num < 0)
		return SIZE_MAX;
	const TCHAR* Chars = *Text;
	size_t Bound = 0;
	for (int32 I = 0; I < Num; ++I)
	{
		const uint32 C = uint32(Chars[I]);
		if (C < 0x20 || C == 0x7F)
			Bound += 6;
		else if (C == '"' || C == '\\' || C == '/')
			Bound += 2;
		else
			// At most three bytes per code unit (a pair takes four for two).
			Bound += C < 0x80 ? 1 : C < 0x800 ? 2 : 3;
	}
	return Bound;
}
} // namespace KelDM_Text

std::string KelDM_Text::ToUtf8(const FString& Text, EUtf8Extent Extent)
{
	const TCHAR* const Chars = *Text;
	int32 Count = Text.Len();
	if (Extent == EUtf8Extent::UpToFirstNul)
		for (int32 I = 0; I < Count; ++I)
			if (Chars[I] == 0)
			{
				Count = I;
				break;
			}
	const FTCHARToUTF8 Converted(Chars, Count);
	return std::string(reinterpret_cast<const char*>(Converted.Get()), size_t(Converted.Length()));
}

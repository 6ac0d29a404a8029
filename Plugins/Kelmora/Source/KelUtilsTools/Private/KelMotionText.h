// KelMotionText: a document's text as the motion readers take it: UTF-8
// followed by the padding (SIMDJSON_PADDING bytes) that the readers may
// read past the end, in a buffer the caller's parser owns.
//
// FPaddedText is a view: Data[0, Length) is the text, Data[0, Readable) may be
// read. A padded text (Readable = Length + Padding) has zero bytes in its
// padding; a caller's bytes read in place have Readable = Length.
// FTextBuffer grows to the largest text it was given and keeps that
// storage until it is destroyed; each Pad call replaces the previous text.
// Engine text is transcoded as the engine's reader encodes it (a lone
// surrogate becomes U+FFFD); a leading byte order mark is dropped.
// ASCII runs are narrowed with SSE2 where the target has it, unless the
// build asks for the portable kernels (KEL_PORTABLE_KERNELS).
// Lengths are not checked here: callers admit at most
// KelDM_Text::MaxUtf8Bytes first.
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"

#include <simdjson.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace KelMotion::Detail
{
constexpr size_t Padding = simdjson::SIMDJSON_PADDING;

struct FPaddedText
{
	const char* Data = nullptr;
	size_t Length = 0;
	// Bytes readable from Data: the text and its padding, or (a caller's
	// bytes read in pieces) the text alone.
	size_t Readable = Length + Padding;
};

class FTextBuffer
{
public:
	// Room for Length bytes plus padding; the content is not kept.
	char* Reserve(size_t Length)
	{
		if (Length + Padding > Capacity)
		{
			Data.reset();
			Capacity = Length + Padding;
			Data.reset(new char[Capacity]);
		}
		return Data.get();
	}
	// Room for Length bytes plus padding, keeping the first Keep bytes.
	char* Grow(size_t Keep, size_t Length)
	{
		if (Length + Padding > Capacity)
		{
			std::unique_ptr<char[]> Bigger(new char[Length + Padding]);
			std::memcpy(Bigger.get(), Data.get(), Keep);
			Data = std::move(Bigger);
			Capacity = Length + Padding;
		}
		return Data.get();
	}

private:
	std::unique_ptr<char[]> Data;
	size_t Capacity = 0;
};

// The text as UTF-8 with padding, in Buffer.
FPaddedText PadUtf8(FTextBuffer& Buffer, std::string_view Utf8);
FPaddedText PadUtf16(FTextBuffer& Buffer, const FString& Text);
} // namespace KelMotion::Detail

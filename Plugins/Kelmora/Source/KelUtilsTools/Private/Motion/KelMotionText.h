// KelMotionText: a document's text as the motion readers take it: UTF-8
// followed by the padding (SIMDJSON_PADDING bytes) that the readers may
// read past the end, in a buffer the caller's parser owns.
//
// FPaddedText is a view: Data[0, Length) is the text, Data[0, Readable) may be
// read. A padded text (Readable = Length + Padding) has zero bytes in its
// padding; a caller's bytes read in place have Readable = Length.
// FTextBuffer grows to the largest text it was given and keeps that
// storage until it is destroyed; each Pad call (and each window over engine
// text, FUtf16Window) replaces the previous text.
// Engine text is transcoded as the engine's reader encodes it (a lone
// surrogate becomes U+FFFD); a leading byte order mark is dropped.
// ASCII runs are narrowed with SSE2 where the target has it, unless the
// build asks for the portable kernels (KEL_PORTABLE_KERNELS).
// Lengths are not checked here: callers admit at most
// KelDM_Text::MaxUtf8Bytes first.
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Motion/KelSimdjson.h"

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
			if (Keep > 0)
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

// Engine text transcoded as PadUtf16 does, a window at a time, for a
// reader that goes through a document once, front to back. The window is
// the UTF-8 of the text from some point on, followed by WindowPadding zero
// bytes (more than Padding, for readers that look 128 bytes ahead). Refill
// keeps the window from a byte on, moves that to the front of Buffer and
// transcodes at least Step code units more behind it (and at least as many
// as were kept, so that a value that needs many refills costs linear time).
// The text must outlive the window; Buffer's content is replaced.
class FUtf16Window
{
public:
	static constexpr size_t WindowPadding = 192;

	FUtf16Window(FTextBuffer& InBuffer, const FString& Text, size_t InStep);

	// The window; Readable includes the padding.
	FPaddedText Text() const { return FPaddedText{Data, Length, Length + WindowPadding}; }
	// Whether the window reaches the text's end.
	bool AtEnd() const { return Next >= Num; }
	// Keeps [Keep, window end), moving Keep to its new place, and adds more
	// text (at least AtLeast code units when the text has them). False (and
	// nothing changes) when the window reaches the end.
	bool Refill(const char*& Keep, size_t AtLeast = 0);

private:
	FTextBuffer& Buffer;
	const char16_t* Chars = nullptr;
	size_t Num = 0;
	// Code units transcoded so far.
	size_t Next = 0;
	size_t Step = 0;
	char* Data = nullptr;
	size_t Length = 0;
};
} // namespace KelMotion::Detail

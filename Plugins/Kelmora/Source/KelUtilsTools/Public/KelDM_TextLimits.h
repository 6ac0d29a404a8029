// KelDM_TextLimits: how long a text the module takes in.
//
// The engine counts characters and bytes in 32 bits: an FString, a TArray
// and the engine's UTF-8 conversions hold at most 2^31 - 1 elements. Every
// function of the module that takes a text (the motion parsers, the readers
// and writers of the service's documents, the text-file functions) first
// checks it against MaxUtf8Bytes, the text's size as UTF-8, and reports a
// longer text as its own failure (false, an empty result, a Warning line)
// instead of letting a 32-bit count wrap. The bound leaves 4 KiB below
// 2 GiB for a reader's padding and a document's fixed parts.
//
// Pure functions of their arguments, any thread. Lengths are counted in
// 64 bits and never wrap. A text whose Len() is negative (a host string
// past the engine's own limit) counts as longer than any bound.
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "KelUtilsTools.h"

#include <cstddef>
#include <string>

namespace KelDM_Text
{
inline constexpr size_t MaxUtf8Bytes = (size_t(1) << 31) - 4096;

// Bytes of Text's UTF-8 form as the engine encodes it (a lone surrogate
// becomes U+FFFD, three bytes); SIZE_MAX for a negative Len().
KELUTILSTOOLS_API size_t Utf8Length(const FString& Text);

// True when Text's UTF-8 form has at most MaxBytes bytes. Reads the text
// only when its length alone does not decide (more than MaxBytes / 3
// characters).
KELUTILSTOOLS_API bool FitsUtf8(const FString& Text, size_t MaxBytes = MaxUtf8Bytes);

// An upper bound of the UTF-8 bytes Text takes inside a written JSON string
// (a character the writer may escape counted at its longest escape,
// "\u00XX"); it bounds the written characters too. SIZE_MAX for a negative
// Len().
KELUTILSTOOLS_API size_t JsonStringBound(const FString& Text);

// How much of a text ToUtf8 converts.
enum class EUtf8Extent : uint8
{
	Whole,        // every character, NULs included
	UpToFirstNul, // the characters before the first NUL (all when there is none)
};

// Text's UTF-8 form as the engine encodes it (FTCHARToUTF8), whole or up to
// its first NUL.
KELUTILSTOOLS_API std::string ToUtf8(const FString& Text, EUtf8Extent Extent = EUtf8Extent::Whole);
} // namespace KelDM_Text

// KelMotionStrings: string tokens of motion documents read straight from
// the text, for the readers of the common spelling: plain ASCII runs in
// blocks, escapes decoded and raw UTF-8 checked on the way. Anything the
// parser must decide (a control character, an escape that is not one of
// JSON's, a lone surrogate, ill-formed UTF-8) is declined and left to it.
// Pure functions; any thread.
#pragma once

#include "CoreTypes.h"

#include <string>
#include <string_view>

namespace KelMotion::Detail
{
// The four hex digits at P (either case) as a code unit, or -1.
inline int32 HexUnitAt(const char* P)
{
	int32 Unit = 0;
	for (int32 I = 0; I < 4; ++I)
	{
		const char C = P[I];
		const int32 Digit = C >= '0' && C <= '9'   ? C - '0'
		                    : C >= 'a' && C <= 'f' ? C - 'a' + 10
		                    : C >= 'A' && C <= 'F' ? C - 'A' + 10
		                                           : -1;
		if (Digit < 0)
			return -1;
		Unit = Unit * 16 + Digit;
	}
	return Unit;
}

// How ReadStringToken ended.
enum class EStringToken : uint8
{
	Read,    // P is past the closing quote
	Short,   // the text (or the reader's limit) ends first
	Declined // not a string the straight readers take
};

// The string whose opening quote is at P, ending before End: on Read its
// value (escapes decoded, UTF-8) goes to Value, a view of the text where it
// holds no escape and of Scratch where it does, and P moves past it.
// Reads only [P, End).
EStringToken ReadStringToken(const char*& P, const char* End, std::string& Scratch, std::string_view& Value);
} // namespace KelMotion::Detail

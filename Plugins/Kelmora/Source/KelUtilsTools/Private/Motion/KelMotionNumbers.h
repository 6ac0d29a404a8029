// KelMotionNumbers: number tokens of motion documents read as the engine's
// JSON reader reads them: every token of RFC 8259's number grammar whose
// value is within a double's range gives the correctly rounded double
// (integers of up to 19 digits as 64-bit integers converted, so "-0" gives
// +0; longer integers as the nearest double; values below the smallest
// denormal give a signed zero); any other token is refused.
//
// FastNumber and FastNumberChunked take the common spellings straight from
// padded text (they read up to 64 bytes from the token's start) and answer
// false to leave a token to ReadNumberSlow, which decides every token.
// The digit scan uses SSE2 where the target has it, unless the build asks
// for the portable kernels (KEL_PORTABLE_KERNELS), which give the same
// results. Pure functions; any thread.
#pragma once

#include "CoreTypes.h"
#include "Math/UnrealMathUtility.h"

#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
#include <emmintrin.h>
#endif

namespace KelMotion::Detail
{
inline bool IsDigit(char C)
{
	return uint8(C - '0') < 10;
}

inline uint64 Load8(const char* P)
{
	uint64 V;
	std::memcpy(&V, P, sizeof(V));
	return V;
}

FORCEINLINE uint32 ParseEightDigits(uint64 V)
{
	V = (V & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
	V = (V & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
	return uint32((V & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
}

// How many of the eight text bytes in V (the first in the lowest byte) are
// digits before the first byte that is not: 0 to 8, without a branch per
// byte.
inline uint32 DigitRun(uint64 V)
{
	const uint64 X = V ^ 0x3030303030303030ull;
	const uint64 NotDigit = (((X & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | X) & 0x8080808080808080ull;
	return NotDigit ? uint32(FMath::CountTrailingZeros64(NotDigit)) >> 3 : 8;
}

// The value of the first Num (1 to 8) digits of V: the others are shifted
// out, and the zero bytes shifted in read as leading zeros.
FORCEINLINE uint32 ParseDigits(uint64 V, uint32 Num)
{
	return ParseEightDigits(V << (64 - 8 * Num));
}

constexpr uint64 PowersOfTen[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Powers of ten that doubles hold exactly.
constexpr double ExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The number token [Token, End) (a well-formed JSON number) as the
// correctly rounded double; a value below the smallest denormal gives a
// zero of the token's sign. False when the value is beyond a double's
// range.
bool TokenToDouble(const char* Token, const char* End, double& Out);

// Digits x 10^Exponent (negated when bNegative), correctly rounded, where
// [Token, End) is the number's text. When both the digits (at most 2^53)
// and the power of ten (|Exponent| <= 22) are exact doubles, one product
// or quotient rounds once and so is exact to the last bit; otherwise the
// text is converted. False when the value is out of a double's range.
FORCEINLINE bool DigitsToDouble(uint64 Digits, int64 Exponent, bool bNegative, const char* Token, const char* End,
                                double& Out)
{
	if (Digits <= (uint64(1) << 53) && Exponent >= -22 && Exponent <= 22)
	{
		// Digits fits a signed conversion, which is one instruction.
		const double D = double(int64(Digits));
		const double V = Exponent < 0 ? D / ExactPowersOfTen[-Exponent] : D * ExactPowersOfTen[Exponent];
		Out = bNegative ? -V : V;
		return true;
	}
	return TokenToDouble(Token, End, Out);
}

// The common numbers (at most 19 digits, a short exponent, followed by a
// separator) read as the engine's reader reads them. False when the slow
// form must decide. Reads at most 64 bytes from P, which the padding
// allows.
bool FastNumberChunked(const char* P, double& Out, const char** EndOut);

// Bit I set when byte I of P[0, 32) is a digit.
FORCEINLINE uint32 DigitMask32(const char* P)
{
#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
	// Adding 0x50 maps '0'..'9' to the sixteen lowest signed bytes -128..-119.
	const __m128i Bias = _mm_set1_epi8(char(0x50));
	const __m128i Limit = _mm_set1_epi8(char(-118));
	const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
	const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16));
	const uint32 Low = uint32(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(A, Bias), Limit)));
	const uint32 High = uint32(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(B, Bias), Limit)));
	return Low | (High << 16);
#else
	uint32 Mask = 0;
	for (int32 Word = 0; Word < 4; ++Word)
	{
		const uint64 X = Load8(P + 8 * Word) ^ 0x3030303030303030ull;
		const uint64 NotDigit = (((X & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | X) & 0x8080808080808080ull;
		const uint64 IsDigit = (NotDigit ^ 0x8080808080808080ull) >> 7;
		Mask |= uint32((IsDigit * 0x0102040810204080ull) >> 56) << (8 * Word);
	}
	return Mask;
#endif
}

// What may follow a number: ',', ']', '}' or a blank, tested as one bit of
// a mask per 64 byte values.
FORCEINLINE bool IsSeparator(char C)
{
	constexpr uint64 Low = (1ull << ',') | (1ull << ' ') | (1ull << '\n') | (1ull << '\r') | (1ull << '\t');
	constexpr uint64 High = (1ull << (']' - 64)) | (1ull << ('}' - 64));
	const uint8 B = uint8(C);
	const uint64 Mask = B < 64 ? Low : High;
	return B < 128 && ((Mask >> (B & 63)) & 1) != 0;
}

// Whether a fraction of FractionLength digits after IntLength integer
// digits (of value IntDigits) holds at most 19 significant digits: zeros
// before the first significant digit ("0.00...") do not count, so the
// digits then still fit in 64 bits.
inline bool FitsNineteenDigits(uint64 IntDigits, uint32 IntLength, const char* Fraction, uint32 FractionLength)
{
	if (IntLength + FractionLength <= 19)
		return true;
	if (IntDigits != 0)
		return false;
	uint32 Zeros = 0;
	while (Zeros < FractionLength && Fraction[Zeros] == '0')
		++Zeros;
	return FractionLength - Zeros <= 19;
}

// How a short exponent read at an 'e' or 'E' ended.
enum class EShortExponent : uint8
{
	Read,   // read; Exponent and End moved past it
	Long,   // well-formed digits but more than three: FastNumberChunked decides
	Refused // no digits: not a number the fast forms take
};

// The exponent at End (which holds 'e' or 'E') when it has one to three
// digits: added to Exponent, with End moved past it.
FORCEINLINE EShortExponent ReadShortExponent(const char*& End, int64& Exponent)
{
	const char* E = End + 1;
	const bool bNegativeExponent = *E == '-';
	E += (*E == '-' || *E == '+');
	const uint32 ExponentDigits = DigitRun(Load8(E));
	if (ExponentDigits == 0)
		return EShortExponent::Refused;
	if (ExponentDigits > 3)
		return EShortExponent::Long;
	const int64 Power = int64(ParseDigits(Load8(E), ExponentDigits));
	Exponent += bNegativeExponent ? -Power : Power;
	End = E + ExponentDigits;
	return EShortExponent::Read;
}

// IntDigits followed by the FractionLength (at most 19) digits at
// Fraction, as one integer.
FORCEINLINE uint64 AppendFraction(uint64 IntDigits, const char* Fraction, uint32 FractionLength)
{
	uint64 Digits = IntDigits;
	for (uint32 Done = 0; Done < FractionLength; Done += 8)
	{
		const uint32 Run = FractionLength - Done < 8 ? FractionLength - Done : 8;
		Digits = Digits * PowersOfTen[Run] + ParseDigits(Load8(Fraction + Done), Run);
	}
	return Digits;
}

// The digits of a short number whose IntLength integer digits, the point
// and its FractionLength digits all lie in the eight bytes of Head (the
// first in the lowest byte): the point is taken out and the digits read
// as one run.
FORCEINLINE uint64 ShortFractionDigits(uint64 Head, uint32 IntLength, uint32 FractionLength)
{
	const uint64 Low = Head & ((uint64(1) << (8 * IntLength)) - 1);
	const uint64 High = (Head >> (8 * (IntLength + 1))) << (8 * IntLength);
	return ParseDigits(Low | High, IntLength + FractionLength);
}

// FastNumber's fraction step: the number whose IntLength integer digits
// end at the '.' at P + IntLength, Digit being the digit mask of P and
// Head its first eight bytes. Token is the number's first byte.
FORCEINLINE bool FastFraction(const char* Token, const char* P, uint32 Digit, uint64 Head, uint32 IntLength,
                              bool bNegative, double& Out, const char** EndOut)
{
	const char* const Fraction = P + IntLength + 1;
	const uint32 FractionLength = FMath::CountTrailingZeros(~(Digit >> (IntLength + 1)));
	if (FractionLength == 0)
		return false;
	const bool bShort = IntLength + 1 + FractionLength <= 8;
	const uint64 IntDigits = bShort ? 0 : ParseDigits(Head, IntLength);
	if (!bShort && !FitsNineteenDigits(IntDigits, IntLength, Fraction, FractionLength))
		return false;
	const char* End = Fraction + FractionLength;
	int64 Exponent = -int64(FractionLength);
	if (*End == 'e' || *End == 'E')
	{
		const EShortExponent Read = ReadShortExponent(End, Exponent);
		if (Read != EShortExponent::Read)
			return Read == EShortExponent::Long && FastNumberChunked(Token, Out, EndOut);
	}
	if (!IsSeparator(*End))
		return false;
	if (EndOut)
		*EndOut = End;
	const uint64 Digits = bShort ? ShortFractionDigits(Head, IntLength, FractionLength)
	                             : AppendFraction(IntDigits, Fraction, FractionLength);
	return DigitsToDouble(Digits, Exponent, bNegative, Token, End, Out);
}

// FastNumberChunked for the spelling of almost every number in a motion
// document: up to seven integer digits and an optional fraction (at most 19
// digits from the first that is not zero) with an optional exponent of up
// to three digits. Where every digit
// run ends is found from one mask of 32 bytes, so the end of the number
// (which the next number's reading waits for) is known a few instructions
// after the load; the digits' values, the conversion and its division are
// off that path. Anything else is left to FastNumberChunked. Reads at most
// 64 bytes from P, which the padding allows.
FORCEINLINE bool FastNumber(const char* P, double& Out, const char** EndOut = nullptr)
{
	const char* const Token = P;
	const bool bNegative = *P == '-';
	P += bNegative;
	const uint32 Digit = DigitMask32(P);
	const uint32 IntLength = FMath::CountTrailingZeros(~Digit);
	if (IntLength - 1 >= 7)
		return IntLength != 0 && FastNumberChunked(Token, Out, EndOut);
	if (P[0] == '0' && IntLength > 1)
		return false;
	const uint64 Head = Load8(P);
	const char After = P[IntLength];
	if (After == '.')
		return FastFraction(Token, P, Digit, Head, IntLength, bNegative, Out, EndOut);
	if (!IsSeparator(After))
		return (After == 'e' || After == 'E') && FastNumberChunked(Token, Out, EndOut);
	if (EndOut)
		*EndOut = P + IntLength;
	const uint64 IntDigits = ParseDigits(Head, IntLength);
	Out = double(bNegative ? -int64(IntDigits) : int64(IntDigits));
	return true;
}

// Any token (trailing blanks allowed): the number's value, or false when
// the token is not a JSON number or is out of a double's range.
bool ReadNumberSlow(std::string_view Token, double& Out);
} // namespace KelMotion::Detail

#include "Motion/KelMotionNumbers.h"

THIRD_PARTY_INCLUDES_START
#include "fast_float/fast_float.h"
THIRD_PARTY_INCLUDES_END

#include <cmath>
#include <system_error>

namespace KelMotion::Detail
{
namespace
{
// The parts of a number token as FastNumberChunked reads them.
struct FChunkedNumber
{
	uint64 Digits = 0;
	int64 NumDigits = 0;
	int64 Exponent = 0;
	bool bInteger = true;
};

// The integer digits at P (at most 19, no leading zero). False when the
// slow form must decide.
bool ReadIntegerDigits(const char*& P, FChunkedNumber& N)
{
	const char* const Start = P;
	const uint64 V = Load8(P);
	const uint32 Run = DigitRun(V);
	if (Run == 0 || (*P == '0' && Run > 1))
		return false;
	if (Run < 8)
	{
		N.Digits = ParseDigits(V, Run);
		P += Run;
	}
	else
		while (IsDigit(*P))
		{
			// More than 19 digits are never read here.
			if (P - Start >= 19)
				return false;
			N.Digits = N.Digits * 10 + uint64(*P++ - '0');
		}
	N.NumDigits = P - Start;
	return true;
}

// The fraction after the point at P, eight digits at a time.
bool ReadFractionDigits(const char*& P, FChunkedNumber& N)
{
	N.bInteger = false;
	const char* const Fraction = ++P;
	for (;;)
	{
		const uint64 V = Load8(P);
		const uint32 Run = DigitRun(V);
		if (Run == 0)
			break;
		N.NumDigits += Run;
		if (N.NumDigits > 19)
			return false;
		N.Digits = N.Digits * PowersOfTen[Run] + ParseDigits(V, Run);
		P += Run;
		if (Run < 8)
			break;
	}
	N.Exponent = -(P - Fraction);
	return P != Fraction;
}

// The exponent after the letter at P.
bool ReadExponentDigits(const char*& P, FChunkedNumber& N)
{
	N.bInteger = false;
	++P;
	const bool bNegativeExponent = *P == '-';
	P += (*P == '-' || *P == '+');
	const char* const ExponentStart = P;
	int64 Power = 0;
	while (IsDigit(*P))
	{
		// An exponent of 18 digits still fits; a longer one is left to the
		// slow form before it can overflow Power.
		if (P - ExponentStart >= 18)
			return false;
		Power = Power * 10 + (*P++ - '0');
	}
	N.Exponent += bNegativeExponent ? -Power : Power;
	return P != ExponentStart;
}
} // namespace

// The common numbers (at most 19 digits, a short exponent, followed by a
// separator) read as the engine's reader reads them: integers of up to 18
// digits as integers, others through the same correctly rounded conversion
// of digits and power of ten. False when the slow form must decide. Reads
// at most 64 bytes from P (up to 8 bytes past a digit), which the padding
// allows. Digits are taken eight bytes at a time.
bool FastNumberChunked(const char* P, double& Out, const char** EndOut)
{
	const char* const Token = P;
	const bool bNegative = *P == '-';
	P += bNegative;
	FChunkedNumber N;
	if (!ReadIntegerDigits(P, N))
		return false;
	if (*P == '.' && !ReadFractionDigits(P, N))
		return false;
	if (N.NumDigits > 19)
		return false;
	if ((*P == 'e' || *P == 'E') && !ReadExponentDigits(P, N))
		return false;
	if (!IsSeparator(*P))
		return false;
	if (EndOut)
		*EndOut = P;
	if (N.bInteger)
	{
		if (N.NumDigits > 18)
			return false;
		Out = double(bNegative ? -int64(N.Digits) : int64(N.Digits));
		return true;
	}
	if (N.Exponent < -342 || N.Exponent > 308)
		return false;
	return DigitsToDouble(N.Digits, N.Exponent, bNegative, Token, P, Out);
}

// fast_float (the plug-in's FastFloat ThirdParty module) converts correctly
// rounded, as std::from_chars would; the engine's bundled C++ library has
// no floating-point from_chars. It reports no range errors: a value beyond
// a double's range comes back infinite, one below the smallest denormal as
// a zero of the token's sign.
bool TokenToDouble(const char* Token, const char* End, double& Out)
{
	double V = 0.0;
	const fast_float::from_chars_result Result = fast_float::from_chars(Token, End, V);
	if (Result.ec != std::errc() || Result.ptr != End || std::isinf(V))
		return false;
	Out = V;
	return true;
}

namespace
{
// Where the integer digits of the JSON number that is Text start and end,
// and whether it has a fraction or an exponent, or false when Text is not
// exactly one JSON number.
struct FNumberShape
{
	size_t IntBegin = 0, IntEnd = 0;
	bool bInteger = true;
};

bool ShapeOf(std::string_view Text, FNumberShape& Shape)
{
	size_t I = 0;
	const size_t N = Text.size();
	auto Digits = [&]
	{
		const size_t From = I;
		while (I < N && IsDigit(Text[I]))
			++I;
		return I - From;
	};
	if (I < N && Text[I] == '-')
		++I;
	Shape.IntBegin = I;
	const size_t IntDigits = Digits();
	if (IntDigits == 0 || (IntDigits > 1 && Text[Shape.IntBegin] == '0'))
		return false;
	Shape.IntEnd = I;
	if (I < N && Text[I] == '.')
	{
		Shape.bInteger = false;
		++I;
		if (Digits() == 0)
			return false;
	}
	if (I < N && (Text[I] == 'e' || Text[I] == 'E'))
	{
		Shape.bInteger = false;
		++I;
		if (I < N && (Text[I] == '+' || Text[I] == '-'))
			++I;
		if (Digits() == 0)
			return false;
	}
	return I == N;
}
} // namespace

bool ReadNumberSlow(std::string_view Token, double& Out)
{
	while (!Token.empty() &&
	       (Token.back() == ' ' || Token.back() == '\t' || Token.back() == '\n' || Token.back() == '\r'))
		Token.remove_suffix(1);
	FNumberShape Shape;
	if (!ShapeOf(Token, Shape))
		return false;
	const bool bNegative = Token[0] == '-';
	const size_t IntDigits = Shape.IntEnd - Shape.IntBegin;
	if (Shape.bInteger && IntDigits <= 19)
	{
		// A 64-bit integer: a negative one must fit int64 (a positive one
		// of 19 digits always fits uint64).
		uint64 Value = 0;
		for (size_t I = Shape.IntBegin; I < Shape.IntEnd; ++I)
			Value = Value * 10 + uint64(Token[I] - '0');
		if (bNegative && Value > (uint64(1) << 63))
			return false;
		Out = bNegative ? double(-int64(Value - 1) - 1) : double(Value);
		return true;
	}
	// Too large a value is refused; too small a one is a signed zero.
	return TokenToDouble(Token.data(), Token.data() + Token.size(), Out);
}
} // namespace KelMotion::Detail

#include "KelMotionNumbers.h"

#include <charconv>
#include <system_error>

namespace KelMotion::Detail
{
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
	const char* const Start = P;
	uint64 V = Load8(P);
	uint32 Run = DigitRun(V);
	if (Run == 0)
		return false;
	if (*P == '0' && Run > 1)
		return false;
	uint64 Digits = 0;
	if (Run < 8)
	{
		Digits = ParseDigits(V, Run);
		P += Run;
	}
	else
		while (IsDigit(*P))
		{
			// More than 19 digits are never read here.
			if (P - Start >= 19)
				return false;
			Digits = Digits * 10 + uint64(*P++ - '0');
		}
	int64 Exponent = 0;
	bool bInteger = true;
	int64 NumDigits = P - Start;
	if (*P == '.')
	{
		bInteger = false;
		const char* const Fraction = ++P;
		for (;;)
		{
			V = Load8(P);
			Run = DigitRun(V);
			if (Run == 0)
				break;
			NumDigits += Run;
			if (NumDigits > 19)
				return false;
			Digits = Digits * PowersOfTen[Run] + ParseDigits(V, Run);
			P += Run;
			if (Run < 8)
				break;
		}
		if (P == Fraction)
			return false;
		Exponent = -(P - Fraction);
	}
	if (NumDigits > 19)
		return false;
	if (*P == 'e' || *P == 'E')
	{
		bInteger = false;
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
		if (P == ExponentStart)
			return false;
		Exponent += bNegativeExponent ? -Power : Power;
	}
	const char End = *P;
	if (!(End == ',' || End == ']' || End == '}' || End == ' ' || End == '\n' || End == '\r' || End == '\t'))
		return false;
	if (EndOut)
		*EndOut = P;
	if (bInteger)
	{
		if (NumDigits > 18)
			return false;
		Out = double(bNegative ? -int64(Digits) : int64(Digits));
		return true;
	}
	if (Exponent < -342 || Exponent > 308)
		return false;
	return DigitsToDouble(Digits, Exponent, bNegative, Token, P, Out);
}

bool TokenToDouble(const char* Token, const char* End, double& Out)
{
	double V = 0.0;
	const std::from_chars_result Result = std::from_chars(Token, End, V, std::chars_format::general);
	if (Result.ec != std::errc() || Result.ptr != End)
		return false;
	Out = V;
	return true;
}

namespace
{
// Where the JSON number that starts at Text's beginning ends, with where
// its fraction and exponent start (End when absent), or false when Text
// is not exactly one JSON number.
struct FNumberShape
{
	size_t IntBegin = 0, IntEnd = 0, Fraction = 0, Exponent = 0;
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
	Shape.Fraction = Shape.Exponent = N;
	if (I < N && Text[I] == '.')
	{
		Shape.bInteger = false;
		++I;
		Shape.Fraction = I;
		if (Digits() == 0)
			return false;
	}
	if (I < N && (Text[I] == 'e' || Text[I] == 'E'))
	{
		Shape.bInteger = false;
		++I;
		if (I < N && (Text[I] == '+' || Text[I] == '-'))
			++I;
		Shape.Exponent = I;
		if (Digits() == 0)
			return false;
	}
	return I == N;
}

// For a token out of a double's range: true when it is so because it is
// too small (the value is then a signed zero), false when too large.
bool IsTooSmall(std::string_view Text, const FNumberShape& Shape)
{
	// The decimal exponent of the first significant digit, saturated.
	int64 Exponent = 0;
	if (Shape.Exponent < Text.size())
	{
		const bool bNegative = Text[Shape.Exponent - 1] == '-';
		for (size_t I = Shape.Exponent; I < Text.size() && Exponent < (int64(1) << 40); ++I)
			Exponent = Exponent * 10 + (Text[I] - '0');
		Exponent = bNegative ? -Exponent : Exponent;
	}
	const int64 IntDigits = int64(Shape.IntEnd - Shape.IntBegin);
	if (Text[Shape.IntBegin] != '0')
		return IntDigits - 1 + Exponent < 0;
	size_t Zeros = 0;
	const size_t FractionEnd = Shape.Exponent < Text.size() ? Shape.Exponent - 1 : Text.size();
	for (size_t I = Shape.Fraction; I < FractionEnd && Text[I] == '0'; ++I)
		++Zeros;
	return -int64(Zeros) - 1 + Exponent < 0;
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
	double V = 0.0;
	const std::from_chars_result Result =
	    std::from_chars(Token.data(), Token.data() + Token.size(), V, std::chars_format::general);
	if (Result.ec == std::errc::result_out_of_range)
	{
		if (!IsTooSmall(Token, Shape))
			return false;
		Out = bNegative ? -0.0 : 0.0;
		return true;
	}
	if (Result.ec != std::errc() || Result.ptr != Token.data() + Token.size())
		return false;
	Out = V;
	return true;
}
} // namespace KelMotion::Detail

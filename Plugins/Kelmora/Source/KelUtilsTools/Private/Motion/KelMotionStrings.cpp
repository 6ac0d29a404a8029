#include "Motion/KelMotionStrings.h"

#include "Math/UnrealMathUtility.h"

#include <cstring>

#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
#include <emmintrin.h>
#endif

namespace KelMotion::Detail
{
namespace
{
// Past the bytes from P that stand for themselves: printable ASCII other
// than the quote and the backslash.
inline const char* SkipPlain(const char* P, const char* End)
{
#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
	const __m128i Quote = _mm_set1_epi8('"');
	const __m128i Backslash = _mm_set1_epi8('\\');
	// Adding 0x60 maps printable ASCII (0x20..0x7E) to the lowest signed
	// bytes, -128..-34, and every other byte above them.
	const __m128i Bias = _mm_set1_epi8(char(0x60));
	const __m128i Bound = _mm_set1_epi8(char(-33));
	for (; End - P >= 16; P += 16)
	{
		const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
		const __m128i Printable = _mm_cmplt_epi8(_mm_add_epi8(V, Bias), Bound);
		const __m128i Special = _mm_or_si128(_mm_cmpeq_epi8(V, Quote), _mm_cmpeq_epi8(V, Backslash));
		const int Stop = _mm_movemask_epi8(_mm_andnot_si128(Special, Printable)) ^ 0xFFFF;
		if (Stop != 0)
			return P + FMath::CountTrailingZeros(uint32(Stop));
	}
#endif
	while (P < End && uint8(*P) >= 0x20 && uint8(*P) <= 0x7E && *P != '"' && *P != '\\')
		++P;
	return P;
}

void AppendUtf8(std::string& Out, uint32 C)
{
	if (C < 0x80)
		Out += char(C);
	else if (C < 0x800)
	{
		Out += char(0xC0 | (C >> 6));
		Out += char(0x80 | (C & 0x3F));
	}
	else if (C < 0x10000)
	{
		Out += char(0xE0 | (C >> 12));
		Out += char(0x80 | ((C >> 6) & 0x3F));
		Out += char(0x80 | (C & 0x3F));
	}
	else
	{
		Out += char(0xF0 | (C >> 18));
		Out += char(0x80 | ((C >> 12) & 0x3F));
		Out += char(0x80 | ((C >> 6) & 0x3F));
		Out += char(0x80 | (C & 0x3F));
	}
}

inline bool IsContinuation(char C)
{
	return (uint8(C) & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at P
// (before End), or 0: no overlong forms, no surrogates, nothing above
// U+10FFFF.
size_t Utf8SequenceLength(const char* P, const char* End)
{
	const uint8 Lead = uint8(P[0]);
	const size_t Room = size_t(End - P);
	if (Lead >= 0xC2 && Lead <= 0xDF)
		return Room >= 2 && IsContinuation(P[1]) ? 2 : 0;
	if (Lead >= 0xE0 && Lead <= 0xEF)
	{
		if (Room < 3 || !IsContinuation(P[1]) || !IsContinuation(P[2]))
			return 0;
		const uint8 Second = uint8(P[1]);
		if ((Lead == 0xE0 && Second < 0xA0) || (Lead == 0xED && Second >= 0xA0))
			return 0;
		return 3;
	}
	if (Lead >= 0xF0 && Lead <= 0xF4)
	{
		if (Room < 4 || !IsContinuation(P[1]) || !IsContinuation(P[2]) || !IsContinuation(P[3]))
			return 0;
		const uint8 Second = uint8(P[1]);
		if ((Lead == 0xF0 && Second < 0x90) || (Lead == 0xF4 && Second >= 0x90))
			return 0;
		return 4;
	}
	return 0;
}

// The escape after the backslash at P (before End), appended to Out;
// P moves past it. False for anything but JSON's escapes with their
// surrogates paired.
bool DecodeEscape(const char*& P, const char* End, std::string& Out)
{
	if (End - P < 2)
		return false;
	const char C = P[1];
	const char* const Simple = "\"\\/bfnrt";
	const char* const Meaning = "\"\\/\b\f\n\r\t";
	if (const char* Found = C ? std::strchr(Simple, C) : nullptr)
	{
		Out += Meaning[Found - Simple];
		P += 2;
		return true;
	}
	if (C != 'u' || End - P < 6)
		return false;
	const int32 Unit = HexUnitAt(P + 2);
	if (Unit < 0 || (Unit >= 0xDC00 && Unit <= 0xDFFF))
		return false;
	if (Unit < 0xD800 || Unit > 0xDBFF)
	{
		AppendUtf8(Out, uint32(Unit));
		P += 6;
		return true;
	}
	if (End - P < 12 || P[6] != '\\' || P[7] != 'u')
		return false;
	const int32 Low = HexUnitAt(P + 8);
	if (Low < 0xDC00 || Low > 0xDFFF)
		return false;
	AppendUtf8(Out, 0x10000 + ((uint32(Unit) - 0xD800) << 10) + (uint32(Low) - 0xDC00));
	P += 12;
	return true;
}
} // namespace

EStringToken ReadStringToken(const char*& P, const char* End, std::string& Scratch, std::string_view& Value)
{
	if (P >= End)
		return EStringToken::Short;
	if (*P != '"')
		return EStringToken::Declined;
	const char* const Begin = P + 1;
	const char* Q = SkipPlain(Begin, End);
	if (Q < End && *Q == '"')
	{
		Value = std::string_view(Begin, size_t(Q - Begin));
		P = Q + 1;
		return EStringToken::Read;
	}
	Scratch.assign(Begin, Q);
	for (;;)
	{
		if (Q >= End)
			return EStringToken::Short;
		const char C = *Q;
		if (C == '"')
			break;
		if (C == '\\')
		{
			if (!DecodeEscape(Q, End, Scratch))
				return End - Q < 12 ? EStringToken::Short : EStringToken::Declined;
		}
		else if (uint8(C) >= 0x80)
		{
			const size_t Length = Utf8SequenceLength(Q, End);
			if (Length == 0)
				return End - Q < 4 ? EStringToken::Short : EStringToken::Declined;
			Scratch.append(Q, Length);
			Q += Length;
		}
		else if (uint8(C) < 0x20)
			return EStringToken::Declined;
		else
		{
			// DEL (0x7F), which stands for itself but not in the block test.
			Scratch += C;
			++Q;
		}
		const char* const Run = SkipPlain(Q, End);
		Scratch.append(Q, Run);
		Q = Run;
	}
	Value = std::string_view(Scratch);
	P = Q + 1;
	return EStringToken::Read;
}
} // namespace KelMotion::Detail

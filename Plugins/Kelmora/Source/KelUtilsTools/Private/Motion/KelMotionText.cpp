#include "Motion/KelMotionText.h"

#include "Containers/StringConv.h"

#include <algorithm>

#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
#include <emmintrin.h>
#endif

namespace KelMotion::Detail
{
namespace
{
// Narrows the run of code units below 0x80 at the start of Chars into Out,
// in one pass; answers its length.
size_t NarrowAsciiRun16(char* Out, const char16_t* Chars, size_t Num)
{
	size_t I = 0;
#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
	const __m128i High = _mm_set1_epi16(short(0xFF80));
	for (; I + 16 <= Num; I += 16)
	{
		const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Chars + I));
		const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Chars + I + 8));
		const __m128i Any = _mm_and_si128(_mm_or_si128(A, B), High);
		if (_mm_movemask_epi8(_mm_cmpeq_epi16(Any, _mm_setzero_si128())) != 0xFFFF)
			break;
		_mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm_packus_epi16(A, B));
	}
#endif
	for (; I < Num && Chars[I] < 0x80; ++I)
		Out[I] = char(Chars[I]);
	return I;
}

// Encodes the code point of Chars[I] (a surrogate pair taking two units,
// a lone surrogate giving U+FFFD) at D; answers the bytes written and moves
// I past the units read.
size_t EncodeOne(char* D, const char16_t* Chars, size_t Num, size_t& I)
{
	uint32 C = Chars[I++];
	if (C >= 0xD800 && C <= 0xDFFF)
	{
		if (C <= 0xDBFF && I < Num && Chars[I] >= 0xDC00 && Chars[I] <= 0xDFFF)
			C = 0x10000 + ((C - 0xD800) << 10) + (uint32(Chars[I++]) - 0xDC00);
		else
			C = 0xFFFD;
	}
	if (C < 0x80)
	{
		D[0] = char(C);
		return 1;
	}
	if (C < 0x800)
	{
		D[0] = char(0xC0 | (C >> 6));
		D[1] = char(0x80 | (C & 0x3F));
		return 2;
	}
	if (C < 0x10000)
	{
		D[0] = char(0xE0 | (C >> 12));
		D[1] = char(0x80 | ((C >> 6) & 0x3F));
		D[2] = char(0x80 | (C & 0x3F));
		return 3;
	}
	D[0] = char(0xF0 | (C >> 18));
	D[1] = char(0x80 | ((C >> 12) & 0x3F));
	D[2] = char(0x80 | ((C >> 6) & 0x3F));
	D[3] = char(0x80 | (C & 0x3F));
	return 4;
}

// The UTF-8 length of one code unit at Chars[I] as EncodeOne writes it
// (a surrogate pair counting 4 for both units); moves I past the units.
inline size_t CountOne(const char16_t* Chars, size_t Num, size_t& I)
{
	const uint32 C = Chars[I++];
	if (C < 0x80)
		return 1;
	if (C < 0x800)
		return 2;
	if (C >= 0xD800 && C <= 0xDBFF && I < Num && Chars[I] >= 0xDC00 && Chars[I] <= 0xDFFF)
	{
		++I;
		return 4;
	}
	return 3;
}

#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
// The number of bits set in a 16-bit value.
inline uint32 BitsSet16(uint32 X)
{
	X = X - ((X >> 1) & 0x5555);
	X = (X & 0x3333) + ((X >> 2) & 0x3333);
	X = (X + (X >> 4)) & 0x0F0F;
	return (X + (X >> 8)) & 0x1F;
}
#endif

// The bytes EncodeOne writes for Chars[0, Num), counted eight code units at
// a time: a block without surrogates takes 1 byte per unit, one more from
// 0x80 on and another from 0x800 on; blocks with surrogates unit by unit.
size_t CountUtf8(const char16_t* Chars, size_t Num)
{
	size_t Bytes = 0;
	size_t I = 0;
#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
	const __m128i Above7F = _mm_set1_epi16(short(0xFF80));
	const __m128i Above7FF = _mm_set1_epi16(short(0xF800));
	const __m128i Surrogate = _mm_set1_epi16(short(0xD800));
	const __m128i Zero = _mm_setzero_si128();
	while (I + 8 <= Num)
	{
		const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Chars + I));
		const __m128i Top = _mm_and_si128(V, Above7FF);
		if (_mm_movemask_epi8(_mm_cmpeq_epi16(Top, Surrogate)) != 0)
		{
			const size_t Stop = I + 8;
			while (I < Stop)
				Bytes += CountOne(Chars, Num, I);
			continue;
		}
		// Each comparison gives 2 mask bits per unit that is not below the
		// bound.
		const uint32 Wide = uint32(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(V, Above7F), Zero))) ^ 0xFFFF;
		const uint32 Wider = uint32(_mm_movemask_epi8(_mm_cmpeq_epi16(Top, Zero))) ^ 0xFFFF;
		Bytes += 8 + BitsSet16(Wide & 0x5555) + BitsSet16(Wider & 0x5555);
		I += 8;
	}
#endif
	while (I < Num)
		Bytes += CountOne(Chars, Num, I);
	return Bytes;
}

// Chars[0, Num) as UTF-8 after the first At bytes of Buffer (which are
// kept), with room for Slack more bytes after it (and the buffer's
// padding): sized for ASCII first and grown once, to the exact length, at
// the first other character. Out is where the buffer's bytes now are;
// answers the length.
size_t AppendUtf16(FTextBuffer& Buffer, char*& Out, size_t At, const char16_t* Chars, size_t Num, size_t Slack)
{
	Out = Buffer.Grow(At, At + Num + Slack);
	size_t Length = At;
	bool bExact = false;
	size_t I = 0;
	while (I < Num)
	{
		const size_t Run = NarrowAsciiRun16(Out + Length, Chars + I, Num - I);
		Length += Run;
		I += Run;
		if (I >= Num)
			break;
		if (!bExact)
		{
			const size_t Rest = CountUtf8(Chars + I, Num - I);
			Out = Buffer.Grow(Length, Length + Rest + Slack);
			bExact = true;
		}
		Length += EncodeOne(Out + Length, Chars, Num, I);
	}
	return Length;
}

} // namespace

FUtf16Window::FUtf16Window(FTextBuffer& InBuffer, const FString& Text, size_t InStep)
    : Buffer(InBuffer), Chars(*Text), Num(size_t(Text.Len())), Step(InStep > 0 ? InStep : 1)
{
	if (Num > 0 && Chars[0] == 0xFEFF)
	{
		++Chars;
		--Num;
	}
	Data = Buffer.Reserve(WindowPadding);
	std::memset(Data, 0, WindowPadding);
	const char* Start = Data;
	Refill(Start);
}

bool FUtf16Window::Refill(const char*& Keep, size_t AtLeast)
{
	if (AtEnd())
		return false;
	const size_t Kept = size_t(Data + Length - Keep);
	size_t Units = std::max({Kept, Step, AtLeast});
	if (Units > Num - Next)
		Units = Num - Next;
	// A surrogate pair is not split between two refills.
	if (Next + Units < Num && Chars[Next + Units - 1] >= 0xD800 && Chars[Next + Units - 1] <= 0xDBFF)
		++Units;
	// Keep lies in the buffer being replaced: moved to the front first.
	std::memmove(Data, Keep, Kept);
	Length = AppendUtf16(Buffer, Data, Kept, Chars + Next, Units, WindowPadding);
	Next += Units;
	std::memset(Data + Length, 0, WindowPadding);
	Keep = Data;
	return true;
}

FPaddedText PadUtf8(FTextBuffer& Buffer, std::string_view Utf8)
{
	if (Utf8.rfind("\xEF\xBB\xBF", 0) == 0)
		Utf8.remove_prefix(3);
	char* Out = Buffer.Reserve(Utf8.size());
	if (!Utf8.empty())
		std::memcpy(Out, Utf8.data(), Utf8.size());
	std::memset(Out + Utf8.size(), 0, Padding);
	return FPaddedText{Out, Utf8.size(), Utf8.size() + Padding};
}

// The engine text as UTF-8 (as the engine's reader encodes it: a lone
// surrogate becomes U+FFFD), without a leading byte order mark. The buffer
// is sized for ASCII first and grown once, to the exact length, at the
// first other character.
FPaddedText PadUtf16(FTextBuffer& Buffer, const FString& Text)
{
	const char16_t* Chars = *Text;
	size_t Num = size_t(Text.Len());
	if (Num > 0 && Chars[0] == 0xFEFF)
	{
		++Chars;
		--Num;
	}
	char* Out = nullptr;
	const size_t Length = AppendUtf16(Buffer, Out, 0, Chars, Num, 0);
	std::memset(Out + Length, 0, Padding);
	return FPaddedText{Out, Length, Length + Padding};
}

} // namespace KelMotion::Detail

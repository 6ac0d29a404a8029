#include "Containers/StringConv.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr char16_t ReplacementChar = 0xFFFD;

// Widens Count ASCII bytes (already known to be ASCII) into Dst.
inline void WidenAscii(char16_t* Dst, const unsigned char* Src, size_t Count)
{
	size_t I = 0;
#if defined(__SSE2__)
	const __m128i Zero = _mm_setzero_si128();
	for (; I + 16 <= Count; I += 16)
	{
		const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I), _mm_unpacklo_epi8(Bytes, Zero));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I + 8), _mm_unpackhi_epi8(Bytes, Zero));
	}
#endif
	for (; I < Count; ++I)
		Dst[I] = char16_t(Src[I]);
}

// Length of the ASCII run at the start of [Src, Src+Count).
inline size_t AsciiPrefix(const unsigned char* Src, size_t Count)
{
	size_t I = 0;
#if defined(__SSE2__)
	for (; I + 16 <= Count; I += 16)
	{
		const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
		const int Mask = _mm_movemask_epi8(Bytes);
		if (Mask != 0)
			return I + size_t(__builtin_ctz(unsigned(Mask)));
	}
#endif
	while (I < Count && Src[I] < 0x80)
		++I;
	return I;
}

// Length of the run of code units below 0x80 at the start of [Src, Src+Count).
inline size_t AsciiPrefix16(const char16_t* Src, size_t Count)
{
	size_t I = 0;
#if defined(__SSE2__)
	const __m128i High = _mm_set1_epi16(int16_t(0xFF80));
	for (; I + 8 <= Count; I += 8)
	{
		const __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
		const __m128i NonAscii = _mm_and_si128(Units, High);
		const int Mask = _mm_movemask_epi8(_mm_cmpeq_epi16(NonAscii, _mm_setzero_si128()));
		if (Mask != 0xFFFF)
			return I + size_t(__builtin_ctz(unsigned(~Mask & 0xFFFF))) / 2;
	}
#endif
	while (I < Count && Src[I] < 0x80)
		++I;
	return I;
}

inline void NarrowAscii(char* Dst, const char16_t* Src, size_t Count)
{
	size_t I = 0;
#if defined(__SSE2__)
	for (; I + 16 <= Count; I += 16)
	{
		const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
		const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I + 8));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I), _mm_packus_epi16(A, B));
	}
#endif
	for (; I < Count; ++I)
		Dst[I] = char(Src[I]);
}

// Decodes UTF-8 bytes into at most DestLen code units of Dst (nothing is
// written when bWrite is false); answers the code units of the whole
// result. Ill-formed input becomes U+FFFD, one per maximal ill-formed
// subpart.
template <bool bWrite> size_t DecodeUtf8(char16_t* Dst, size_t DestLen, const unsigned char* S, size_t NumBytes)
{
	size_t Out = 0;
	const auto Put = [&](char16_t C)
	{
		if constexpr (bWrite)
			if (Out < DestLen)
				Dst[Out] = C;
		++Out;
	};
	size_t I = 0;
	while (I < NumBytes)
	{
		const size_t Run = AsciiPrefix(S + I, NumBytes - I);
		if (Run)
		{
			if constexpr (bWrite)
				if (Out < DestLen)
					WidenAscii(Dst + Out, S + I, Run < DestLen - Out ? Run : DestLen - Out);
			Out += Run;
			I += Run;
			if (I >= NumBytes)
				break;
		}
		const unsigned char B0 = S[I];
		uint32 CodePoint = 0;
		size_t Need = 0;
		unsigned char Lo = 0x80, Hi = 0xBF;
		if (B0 >= 0xC2 && B0 <= 0xDF)
		{
			Need = 1;
			CodePoint = B0 & 0x1F;
		}
		else if (B0 >= 0xE0 && B0 <= 0xEF)
		{
			Need = 2;
			CodePoint = B0 & 0x0F;
			if (B0 == 0xE0)
				Lo = 0xA0;
			else if (B0 == 0xED)
				Hi = 0x9F;
		}
		else if (B0 >= 0xF0 && B0 <= 0xF4)
		{
			Need = 3;
			CodePoint = B0 & 0x07;
			if (B0 == 0xF0)
				Lo = 0x90;
			else if (B0 == 0xF4)
				Hi = 0x8F;
		}
		else
		{
			Put(ReplacementChar);
			++I;
			continue;
		}
		// Consume continuation bytes; a bad one ends the maximal subpart.
		size_t J = 1;
		bool Ok = true;
		for (; J <= Need; ++J)
		{
			if (I + J >= NumBytes)
			{
				Ok = false;
				break;
			}
			const unsigned char B = S[I + J];
			const unsigned char L = (J == 1) ? Lo : 0x80;
			const unsigned char H = (J == 1) ? Hi : 0xBF;
			if (B < L || B > H)
			{
				Ok = false;
				break;
			}
			CodePoint = (CodePoint << 6) | (B & 0x3F);
		}
		if (!Ok)
		{
			Put(ReplacementChar);
			I += J;
			continue;
		}
		I += Need + 1;
		if (CodePoint >= 0x10000)
		{
			CodePoint -= 0x10000;
			Put(char16_t(0xD800 + (CodePoint >> 10)));
			Put(char16_t(0xDC00 + (CodePoint & 0x3FF)));
		}
		else
			Put(char16_t(CodePoint));
	}
	return Out;
}

// Encodes UTF-16 code units as UTF-8 into Dst, which has room for at least
// three bytes per code unit; answers the bytes written. A lone surrogate
// becomes U+FFFD.
size_t EncodeUtf16(char* D0, const char16_t* Chars, size_t NumChars)
{
	char* D = D0;
	size_t I = 0;
	while (I < NumChars)
	{
		const size_t Run = AsciiPrefix16(Chars + I, NumChars - I);
		if (Run)
		{
			NarrowAscii(D, Chars + I, Run);
			D += Run;
			I += Run;
			if (I >= NumChars)
				break;
		}
		uint32 C = Chars[I++];
		if (C >= 0xD800 && C <= 0xDFFF)
		{
			if (C <= 0xDBFF && I < NumChars && Chars[I] >= 0xDC00 && Chars[I] <= 0xDFFF)
				C = 0x10000 + ((C - 0xD800) << 10) + (uint32(Chars[I++]) - 0xDC00);
			else
				C = ReplacementChar;
		}
		if (C < 0x800)
		{
			*D++ = char(0xC0 | (C >> 6));
			*D++ = char(0x80 | (C & 0x3F));
		}
		else if (C < 0x10000)
		{
			*D++ = char(0xE0 | (C >> 12));
			*D++ = char(0x80 | ((C >> 6) & 0x3F));
			*D++ = char(0x80 | (C & 0x3F));
		}
		else
		{
			*D++ = char(0xF0 | (C >> 18));
			*D++ = char(0x80 | ((C >> 12) & 0x3F));
			*D++ = char(0x80 | ((C >> 6) & 0x3F));
			*D++ = char(0x80 | (C & 0x3F));
		}
	}
	return size_t(D - D0);
}

size_t Utf8LengthOf(const char16_t* Chars, size_t NumChars)
{
	size_t I = AsciiPrefix16(Chars, NumChars);
	size_t Bytes = I;
	for (; I < NumChars; ++I)
	{
		const char16_t C = Chars[I];
		if (C < 0x80)
			Bytes += 1;
		else if (C < 0x800)
			Bytes += 2;
		else if (C >= 0xD800 && C <= 0xDBFF && I + 1 < NumChars && Chars[I + 1] >= 0xDC00 && Chars[I + 1] <= 0xDFFF)
		{
			Bytes += 4;
			++I;
		}
		else
			Bytes += 3;
	}
	return Bytes;
}
} // namespace

// ---- The engine's converters ----

int32 FTCHARToUTF8_Convert::ConvertedLength(const TCHAR* Source, int32 SourceLen)
{
	return (Source && SourceLen > 0) ? int32(Utf8LengthOf(Source, size_t(SourceLen))) : 0;
}

int32 FTCHARToUTF8_Convert::Convert(ANSICHAR* Dest, int32 DestLen, const TCHAR* Source, int32 SourceLen)
{
	if (!Source || SourceLen <= 0)
		return 0;
	if (DestLen < 0)
		DestLen = 0;
	if (size_t(DestLen) >= size_t(SourceLen) * 3)
		return int32(EncodeUtf16(Dest, Source, size_t(SourceLen)));
	// A tight buffer: encode a copy, then hand over what fits.
	std::string Bytes;
	StringConv::AppendUtf16(Bytes, Source, size_t(SourceLen));
	const size_t Fit = Bytes.size() < size_t(DestLen) ? Bytes.size() : size_t(DestLen);
	std::memcpy(Dest, Bytes.data(), Fit);
	return Bytes.size() <= size_t(DestLen) ? int32(Bytes.size()) : -1;
}

int32 FUTF8ToTCHAR_Convert::ConvertedLength(const ANSICHAR* Source, int32 SourceLen)
{
	if (!Source || SourceLen <= 0)
		return 0;
	return int32(DecodeUtf8<false>(nullptr, 0, reinterpret_cast<const unsigned char*>(Source), size_t(SourceLen)));
}

void FUTF8ToTCHAR_Convert::Convert(TCHAR* Dest, int32 DestLen, const ANSICHAR* Source, int32 SourceLen)
{
	if (!Source || SourceLen <= 0 || DestLen <= 0)
		return;
	DecodeUtf8<true>(Dest, size_t(DestLen), reinterpret_cast<const unsigned char*>(Source), size_t(SourceLen));
}

// ---- Host extensions ----

void StringConv::AppendUtf8(std::u16string& Out, const char* Utf8, size_t NumBytes)
{
	const size_t Start = Out.size();
	// Never more code units than bytes.
	Out.resize(Start + NumBytes);
	const size_t Written =
	    DecodeUtf8<true>(Out.data() + Start, NumBytes, reinterpret_cast<const unsigned char*>(Utf8), NumBytes);
	Out.resize(Start + Written);
}

size_t StringConv::Utf8Length(const char16_t* Chars, size_t NumChars)
{
	return Utf8LengthOf(Chars, NumChars);
}

void StringConv::AppendUtf16(std::string& Out, const char16_t* Chars, size_t NumChars)
{
	const size_t Start = Out.size();
	// At most three bytes per code unit (a pair of units gives four bytes).
	Out.resize(Start + NumChars * 3);
	Out.resize(Start + EncodeUtf16(Out.data() + Start, Chars, NumChars));
}

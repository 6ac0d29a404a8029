#include "Motion/KelMotionScan.h"

#include "Math/UnrealMathUtility.h"

#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
#include <emmintrin.h>
#endif

namespace KelMotion::Detail
{
namespace
{
#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
// Bit I set when an odd number of bits at or below I are set in X.
inline uint64 PrefixXor(uint64 X)
{
	X ^= X << 1;
	X ^= X << 2;
	X ^= X << 4;
	X ^= X << 8;
	X ^= X << 16;
	X ^= X << 32;
	return X;
}

// Set bits (without relying on a population-count instruction).
inline int64 CountBits(uint64 X)
{
	X = X - ((X >> 1) & 0x5555555555555555ull);
	X = (X & 0x3333333333333333ull) + ((X >> 2) & 0x3333333333333333ull);
	X = (X + (X >> 4)) & 0x0F0F0F0F0F0F0F0Full;
	return int64((X * 0x0101010101010101ull) >> 56);
}

inline uint64 Mask64(const __m128i (&Chunks)[4], char C)
{
	const __m128i Needle = _mm_set1_epi8(C);
	uint64 Mask = 0;
	for (int32 I = 0; I < 4; ++I)
		Mask |= uint64(uint32(_mm_movemask_epi8(_mm_cmpeq_epi8(Chunks[I], Needle)))) << (16 * I);
	return Mask;
}
#endif

// The state of a scan for a container's end: the depth of brackets and
// where the scan stands in strings, carried from block to block.
class FContainerScan
{
public:
	const char* Scan(const char* P, const char* End)
	{
		const char* Block = P;
#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
		for (; End - Block >= 64; Block += 64)
			if (const char* Found = ScanBlock(Block))
				return Found;
#endif
		return ScanBytes(Block, End);
	}

private:
	// One byte at a time.
	const char* ScanBytes(const char* From, const char* To)
	{
		for (const char* C = From; C < To; ++C)
		{
			if (bInString)
				StepInString(*C);
			else if (*C == '"')
				bInString = true;
			else if (*C == '{' || *C == '[')
				++Depth;
			else if ((*C == '}' || *C == ']') && --Depth == 0)
				return C + 1;
		}
		return nullptr;
	}

	void StepInString(char C)
	{
		if (bEscape)
			bEscape = false;
		else if (C == '\\')
			bEscape = true;
		else if (C == '"')
			bInString = false;
	}

#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
	// The 64 bytes at Block: past the container's end when it lies in
	// them, else null. Blocks with a backslash go byte by byte.
	const char* ScanBlock(const char* Block)
	{
		__m128i Chunks[4];
		for (int32 I = 0; I < 4; ++I)
			Chunks[I] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 16 * I));
		if (Mask64(Chunks, '\\') != 0 || bEscape)
			return ScanBytes(Block, Block + 64);
		const uint64 InString = PrefixXor(Mask64(Chunks, '"')) ^ (bInString ? ~uint64(0) : 0);
		bInString = (InString >> 63) != 0;
		// '[' and '{' (and ']' and '}') differ only in bit 0x20.
		__m128i Folded[4];
		for (int32 I = 0; I < 4; ++I)
			Folded[I] = _mm_or_si128(Chunks[I], _mm_set1_epi8(0x20));
		const uint64 Opens = Mask64(Folded, '{') & ~InString;
		const uint64 Closes = Mask64(Folded, '}') & ~InString;
		const int64 NumCloses = CountBits(Closes);
		if (Depth - NumCloses > 0)
		{
			Depth += CountBits(Opens) - NumCloses;
			return nullptr;
		}
		for (uint64 All = Opens | Closes; All != 0; All &= All - 1)
		{
			const int32 Bit = __builtin_ctzll(All);
			if (Opens & (uint64(1) << Bit))
				++Depth;
			else if (--Depth == 0)
				return Block + Bit + 1;
		}
		return nullptr;
	}
#endif

	int64 Depth = 0;
	bool bInString = false;
	bool bEscape = false;
};
} // namespace

// Past the end of the array or object that starts at P, or null when the
// text ends first. Brackets of both kinds count alike; the pieces' parse
// catches mismatches.
const char* FindContainerEnd(const char* P, const char* End)
{
	return FContainerScan().Scan(P, End);
}

// Past the end of the value that starts at P (not blank), or null.
const char* FindValueEnd(const char* P, const char* End)
{
	if (P >= End)
		return nullptr;
	if (*P == '{' || *P == '[')
		return FindContainerEnd(P, End);
	if (*P == '"')
	{
		for (const char* C = P + 1; C < End; ++C)
		{
			if (*C == '\\')
				++C;
			else if (*C == '"')
				return C + 1;
		}
		return nullptr;
	}
	const char* C = P;
	while (C < End && !IsBlank(*C) && *C != ',' && *C != '}' && *C != ']' && *C != ':' && *C != '[' && *C != '{' &&
	       *C != '"')
		++C;
	return C;
}

// A piece of the text read as a document of its own: in place when enough
// readable bytes follow it for the parser's padding, else from a padded copy.
} // namespace KelMotion::Detail

// KelMotionScan: the structural scanner behind reading a large document
// piece by piece: where a value that starts at P ends, found without
// parsing it (strings and escapes are followed; brackets of both kinds
// count alike, so mismatches are left to the parse of the piece). Reads
// only [P, End). With it, the skip over blanks every straight reader
// uses. SSE2 where the target has it, unless the build asks for the
// portable kernels (KEL_PORTABLE_KERNELS). Pure functions; any thread.
#pragma once

#include "CoreTypes.h"
#include "Math/UnrealMathUtility.h"

#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
#include <emmintrin.h>
#endif

namespace KelMotion::Detail
{
inline bool IsBlank(char C)
{
	return C == ' ' || C == '\n' || C == '\r' || C == '\t';
}

// Past the blanks from P to End (null: up to the padding's zero bytes,
// which are not blank), byte by byte: the best for the short runs between
// the elements of shallow arrays, which the branch predictor learns line
// to line.
FORCEINLINE const char* SkipBlankBytes(const char* P, const char* End)
{
	if (End)
		while (P < End && IsBlank(*P))
			++P;
	else
		while (IsBlank(*P))
			++P;
	return P;
}

// The same for text with long runs (a line break and a deep indent, with
// blanks of two or four per level): no blank and one (compact text, a
// blank after a colon) are answered from the first two bytes, an indent of
// tabs goes on byte by byte, and an indent of blanks 16 bytes at a time. Reads only [P, End), or with End null
// 16 bytes past the text at most.
FORCEINLINE const char* SkipBlankRun(const char* P, const char* End)
{
	if ((End && P >= End) || !IsBlank(*P))
		return P;
	++P;
	if ((End && P >= End) || !IsBlank(*P))
		return P;
	// An indent of tabs (one byte per level) is short: byte by byte.
	const char Indent = *P == '\n' && (!End || End - P >= 2) ? P[1] : *P;
	if (Indent == '\t')
		return SkipBlankBytes(P, End);
#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
	while (!End || End - P >= 16)
	{
		const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
		const __m128i Blank =
		    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(V, _mm_set1_epi8('\t'))),
		                 _mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(V, _mm_set1_epi8('\r'))));
		const uint32 Other = uint32(_mm_movemask_epi8(Blank)) ^ 0xFFFF;
		if (Other != 0)
			return P + FMath::CountTrailingZeros(Other);
		P += 16;
	}
#endif
	return SkipBlankBytes(P, End);
}

inline const char* SkipBlanks(const char* P, const char* End)
{
	return SkipBlankRun(P, End);
}

// Past the end of the array or object that starts at P, or null when the
// text ends first.
const char* FindContainerEnd(const char* P, const char* End);

// Past the end of the value that starts at P (not blank), or null.
const char* FindValueEnd(const char* P, const char* End);
} // namespace KelMotion::Detail

// KelMotionScan: the structural scanner behind reading a large document
// piece by piece: where a value that starts at P ends, found without
// parsing it (strings and escapes are followed; brackets of both kinds
// count alike, so mismatches are left to the parse of the piece). Reads
// only [P, End). SSE2 where the target has it, unless the build asks for
// the portable kernels (KEL_PORTABLE_KERNELS). Pure functions; any thread.
#pragma once

#include "CoreTypes.h"

namespace KelMotion::Detail
{
inline bool IsBlank(char C)
{
	return C == ' ' || C == '\n' || C == '\r' || C == '\t';
}

inline const char* SkipBlanks(const char* P, const char* End)
{
	while (P < End && IsBlank(*P))
		++P;
	return P;
}

// Past the end of the array or object that starts at P, or null when the
// text ends first.
const char* FindContainerEnd(const char* P, const char* End);

// Past the end of the value that starts at P (not blank), or null.
const char* FindValueEnd(const char* P, const char* End);
} // namespace KelMotion::Detail

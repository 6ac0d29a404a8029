// FKelDocumentPrintPolicy: the print policy of the module's request
// documents. They keep one text on every platform: CR LF line breaks
// (the engine's pretty policy breaks lines with LINE_TERMINATOR, "\n" on
// Linux and Mac), one tab per indent level, a space after a key's colon.
// Everything else is the engine's pretty policy's.
//
// Numbers: the documents carry int32 members only, which the writer prints
// itself ("%lld"). WriteDouble and WriteFloat are deleted, so a member of a
// floating type does not compile: the engine would print it "%.17g" (0.1 as
// 0.10000000000000001) or "%g" (six digits), and such a member needs a text
// chosen here first.
//
// Static members only: no state, any thread.
#pragma once

#include "CoreMinimal.h"
#include "Policies/PrettyJsonPrintPolicy.h"

struct FKelDocumentPrintPolicy : public TPrettyJsonPrintPolicy<TCHAR>
{
	static inline void WriteLineTerminator(FArchive* Stream)
	{
		WriteChar(Stream, TCHAR('\r'));
		WriteChar(Stream, TCHAR('\n'));
	}

	static void WriteFloat(FArchive* Stream, float Value) = delete;
	static void WriteDouble(FArchive* Stream, double Value) = delete;
};

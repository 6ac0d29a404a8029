// TCondensedJsonPrintPolicy: the print policy of TJsonWriter without any
// whitespace between tokens: line breaks, indents and spaces write nothing.
#pragma once

#include "CoreMinimal.h"
#include "Policies/JsonPrintPolicy.h"

template <class CharType> struct TCondensedJsonPrintPolicy : public TJsonPrintPolicy<CharType>
{
	static inline void WriteLineTerminator(FArchive* /*Stream*/) {}
	static inline void WriteTabs(FArchive* /*Stream*/, int32 /*Count*/) {}
	static inline void WriteSpace(FArchive* /*Stream*/) {}
};

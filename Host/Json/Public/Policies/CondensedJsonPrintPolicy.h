// TCondensedJsonPrintPolicy: the print policy of TJsonWriter without any
// whitespace between tokens.
#pragma once

#include "CoreTypes.h"

#include <string>

template <typename CharType = TCHAR> struct TCondensedJsonPrintPolicy
{
	using FText = std::basic_string<CharType>;
	static void WriteLineTerminator(FText&) {}
	static void WriteTabs(FText&, int32) {}
	static void WriteSpace(FText&) {}
};

// TPrettyJsonPrintPolicy: the print policy of TJsonWriter for text people
// read. Line breaks are CR LF, indents are tab characters, a space follows
// the colon of a member with a scalar or array value.
//
// Where the breaks and indents go is the writer's layout (Serialization/JsonWriter.h); a
// policy only says what each of them is.
#pragma once

#include "CoreTypes.h"

#include <string>

template <typename CharType = TCHAR> struct TPrettyJsonPrintPolicy
{
	using FText = std::basic_string<CharType>;
	static void WriteLineTerminator(FText& Out)
	{
		Out.push_back(CharType('\r'));
		Out.push_back(CharType('\n'));
	}
	static void WriteTabs(FText& Out, int32 Count)
	{
		if (Count > 0)
			Out.append(size_t(Count), CharType('\t'));
	}
	static void WriteSpace(FText& Out) { Out.push_back(CharType(' ')); }
};

// TPrettyJsonPrintPolicy: the print policy of TJsonWriter for text people
// read. A line break is the platform's LINE_TERMINATOR (HAL/Platform.h: "\n"
// on Linux and Mac, "\r\n" on Windows), an indent level one tab, a space
// one ' '. Text that must keep one layout on every platform takes a policy
// of its own that hides WriteLineTerminator.
//
// Where the breaks, indents and spaces go is the writer's layout
// (Serialization/JsonWriter.h); a policy only says what each of them is.
#pragma once

#include "CoreMinimal.h"
#include "Policies/JsonPrintPolicy.h"

template <class CharType> struct TPrettyJsonPrintPolicy : public TJsonPrintPolicy<CharType>
{
	static inline void WriteLineTerminator(FArchive* Stream)
	{
		TJsonPrintPolicy<CharType>::WriteString(Stream, LINE_TERMINATOR);
	}

	static inline void WriteTabs(FArchive* Stream, int32 Count)
	{
		for (int32 Index = 0; Index < Count; ++Index)
			TJsonPrintPolicy<CharType>::WriteChar(Stream, CharType('\t'));
	}

	static inline void WriteSpace(FArchive* Stream) { TJsonPrintPolicy<CharType>::WriteChar(Stream, CharType(' ')); }
};

// TJsonPrintPolicy: how TJsonWriter puts characters, text and numbers into
// its stream; the base of the pretty and condensed policies, which add the
// line break, the indent and the space.
//
// Every member is static and writes to the FArchive it is given, in
// CharType units. WriteString of TCHAR hands the string's code units to the
// stream in one call (the host's TCHAR is UTF-16, so this is also the
// engine's UTF-16 form); of another CharType, one unit per call, each cut
// to CharType. WriteFloat writes "%g" (six significant digits), WriteDouble
// "%.17g" (enough for every double to read back as itself; integral values
// up to 17 digits without fraction, larger ones with an exponent, so 1e18 is
// "1e+18"). Neither is JSON for NaN and the infinities: they come out as
// "nan", "-nan", "inf", "-inf", which no JSON reader takes.
//
// A policy of one's own derives from one of these and hides the members it
// changes: the writer calls PrintPolicy::Member, so the derived ones are
// used there. The policies' own members call their base's by name, so
// hiding WriteChar or WriteString does not change the breaks, indents and
// spaces.
#pragma once

#include "CoreMinimal.h"
#include "Serialization/Archive.h"

template <class CharType> struct TJsonPrintPolicy
{
	static inline void WriteChar(FArchive* Stream, CharType Char) { Stream->Serialize(&Char, sizeof(CharType)); }

	static inline void WriteString(FArchive* Stream, const FString& String)
	{
		const TCHAR* Chars = *String;
		for (int32 Index = 0; Index < String.Len(); ++Index)
			WriteChar(Stream, CharType(Chars[Index]));
	}

	static inline void WriteFloat(FArchive* Stream, float Value)
	{
		WriteString(Stream, FString::Printf(TEXT("%g"), Value));
	}

	static inline void WriteDouble(FArchive* Stream, double Value)
	{
		WriteString(Stream, FString::Printf(TEXT("%.17g"), Value));
	}
};

template <> inline void TJsonPrintPolicy<TCHAR>::WriteString(FArchive* Stream, const FString& String)
{
	Stream->Serialize(const_cast<TCHAR*>(*String), String.Len() * int64(sizeof(TCHAR)));
}

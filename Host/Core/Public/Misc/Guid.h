// FGuid: a 128-bit globally unique identifier, four 32-bit words.
//
// NewGuid() draws the 128 bits from the operating system's cryptographic
// random source (getrandom), so a new identifier can be neither predicted
// nor repeated in practice; names built from it cannot be guessed by another
// user of the machine. Any thread. ToString() writes the engine's formats;
// the default, EGuidFormats::Digits, is 32 upper-case hexadecimal digits (A,
// then B, C, D, each as eight digits).
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"

enum class EGuidFormats
{
	Digits,                    // 00000000000000000000000000000000
	DigitsWithHyphens,         // 00000000-0000-0000-0000-000000000000
	DigitsWithHyphensInBraces, // {00000000-0000-0000-0000-000000000000}
};

struct HOST_API FGuid
{
	uint32 A = 0;
	uint32 B = 0;
	uint32 C = 0;
	uint32 D = 0;

	FGuid() = default;
	FGuid(uint32 InA, uint32 InB, uint32 InC, uint32 InD) : A(InA), B(InB), C(InC), D(InD) {}

	static FGuid NewGuid();

	bool IsValid() const { return (A | B | C | D) != 0; }
	FString ToString(EGuidFormats Format = EGuidFormats::Digits) const;

	friend bool operator==(const FGuid& X, const FGuid& Y)
	{
		return X.A == Y.A && X.B == Y.B && X.C == Y.C && X.D == Y.D;
	}
	friend bool operator!=(const FGuid& X, const FGuid& Y) { return !(X == Y); }
};

#include "Misc/Guid.h"

#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

FGuid FGuid::NewGuid()
{
	uint32 Words[4] = {};
	unsigned char* const Bytes = reinterpret_cast<unsigned char*>(Words);
	size_t Got = 0;
	while (Got < sizeof(Words))
	{
		const ssize_t N = ::getrandom(Bytes + Got, sizeof(Words) - Got, 0);
		// getrandom fails only for bad arguments or an interrupted wait for
		// the pool at boot; without randomness there is no safe identifier.
		if (N < 0)
			std::abort();
		Got += size_t(N);
	}
	FGuid Guid(Words[0], Words[1], Words[2], Words[3]);
	if (!Guid.IsValid())
		Guid.D = 1;
	return Guid;
}

FString FGuid::ToString(EGuidFormats Format) const
{
	char Text[48];
	switch (Format)
	{
	case EGuidFormats::DigitsWithHyphens:
		std::snprintf(Text, sizeof(Text), "%08X-%04X-%04X-%04X-%04X%08X", A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF,
		              D);
		break;
	case EGuidFormats::DigitsWithHyphensInBraces:
		std::snprintf(Text, sizeof(Text), "{%08X-%04X-%04X-%04X-%04X%08X}", A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF,
		              D);
		break;
	case EGuidFormats::Digits:
	default:
		std::snprintf(Text, sizeof(Text), "%08X%08X%08X%08X", A, B, C, D);
		break;
	}
	return FString(Text);
}

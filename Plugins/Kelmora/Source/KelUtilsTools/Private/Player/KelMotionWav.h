// KelMotionWav: the PCM of a RIFF/WAVE file, for the motion player's
// procedural sound. Accepted: "RIFF" <size> "WAVE" and chunks of <id>
// <32-bit little-endian size> <data, padded to even>; a "fmt " of format 1
// (PCM) or extensible with a PCM sub-format, 16 bits a sample, 1 or 2
// channels, a rate above 0; and a "data" chunk (a data size past the end of
// the bytes counts the bytes present). Anything else fails with Error
// saying why. The result points into the caller's bytes.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"

namespace KelMotion::Detail
{
struct FWavPcm
{
	int32 SampleRate = 0;
	int32 Channels = 0;
	// Into the bytes given: the interleaved 16-bit samples.
	const uint8* Data = nullptr;
	int32 NumBytes = 0;

	double Duration() const
	{
		return SampleRate > 0 && Channels > 0 ? double(NumBytes / (2 * Channels)) / double(SampleRate) : 0.0;
	}
};

bool ReadWavPcm(const TArray<uint8>& Bytes, FWavPcm& Out, FString& Error);
} // namespace KelMotion::Detail

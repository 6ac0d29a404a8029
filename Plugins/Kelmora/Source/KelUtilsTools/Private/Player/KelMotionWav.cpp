/*
 * Walks the chunks of an in-memory WAVE file once, front to back, and returns a view of the
 * samples without copying them. An accepted format has to be found before the sample chunk,
 * because reaching that chunk ends the walk. On failure Out may already hold the rejected format's
 * values, so callers must go by the return value.
 */
#include "Player/KelMotionWav.h"

#include <cstring>

namespace KelMotion::Detail
{
namespace
{
uint32 Le32(const uint8* P)
{
	return uint32(P[0]) | (uint32(P[1]) << 8) | (uint32(P[2]) << 16) | (uint32(P[3]) << 24);
}
uint16 Le16(const uint8* P)
{
	return uint16(P[0] | (P[1] << 8));
}
} // namespace

bool ReadWavPcm(const TArray<uint8>& Bytes, FWavPcm& Out, FString& Error)
{
	Out = FWavPcm();
	const uint8* P = Bytes.GetData();
	const int64 Size = Bytes.Num();
	if (Size < 12 || std::memcmp(P, "RIFF", 4) != 0 || std::memcmp(P + 8, "WAVE", 4) != 0)
	{
		Error = TEXT("the audio is not a RIFF/WAVE file");
		return false;
	}
	bool bFormat = false;
	int64 At = 12;
	while (At + 8 <= Size)
	{
		const uint8* Chunk = P + At;
		const int64 ChunkSize = int64(Le32(Chunk + 4));
		const int64 Body = At + 8;
		if (std::memcmp(Chunk, "fmt ", 4) == 0)
		{
			if (ChunkSize < 16 || Body + 16 > Size)
			{
				Error = TEXT("the audio's \"fmt \" chunk is short");
				return false;
			}
			uint16 Tag = Le16(P + Body);
			// The extensible header keeps its real format code in the first two bytes of the
			// sub-format at offset 24, so 26 bytes must be both declared and present.
			if (Tag == 0xFFFE && ChunkSize >= 26 && Body + 26 <= Size)
				Tag = Le16(P + Body + 24);
			Out.Channels = Le16(P + Body + 2);
			Out.SampleRate = int32(Le32(P + Body + 4));
			const uint16 Bits = Le16(P + Body + 14);
			if (Tag != 1 || Bits != 16 || Out.Channels < 1 || Out.Channels > 2 || Out.SampleRate <= 0)
			{
				Error = FString::Printf(TEXT("the audio is not 16-bit PCM of 1 or 2 channels (format %d, %d bits, "
				                             "%d channels, %d Hz)"),
				                        int32(Tag), int32(Bits), Out.Channels, Out.SampleRate);
				return false;
			}
			bFormat = true;
		}
		else if (std::memcmp(Chunk, "data", 4) == 0)
		{
			if (!bFormat)
			{
				Error = TEXT("the audio's \"data\" chunk comes before its \"fmt \"");
				return false;
			}
			const int64 Present = Size - Body < ChunkSize ? Size - Body : ChunkSize;
			const int32 Frame = 2 * Out.Channels;
			Out.Data = P + Body;
			// Drops a trailing partial frame: stereo frames take 4 bytes, so 1003 bytes present
			// give 1000.
			Out.NumBytes = int32(Present - Present % Frame);
			return true;
		}
		// An odd-sized body has a pad byte after it: 5 bytes starting at 20 put the next header at
		// 26.
		At = Body + ChunkSize + (ChunkSize & 1);
	}
	Error = bFormat ? TEXT("the audio has no \"data\" chunk") : TEXT("the audio has no \"fmt \" chunk");
	return false;
}
} // namespace KelMotion::Detail

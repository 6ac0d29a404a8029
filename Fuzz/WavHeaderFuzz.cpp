// Fuzz target of the WAV header reader (Tools/MotionView/WavHeader.h).
//
// The input is a file's bytes, copied into a heap block of exactly that size
// so that AddressSanitizer sees any read past the end. Checked:
//  - a refusal says why;
//  - a valid result has a sample rate, channel count and block align, and
//    its format fields are those of a "fmt " chunk in the bytes (the tag, or
//    for the extensible tag its sub-format);
//  - DataBytes never exceeds the bytes present: it is the size of a "data"
//    chunk whose bytes are all there, or, with bTruncated, the bytes from a
//    "data" chunk header to the end, which claims more;
//  - SampleFrames follows from the fields (data bytes / block align for the
//    framed formats; else a "fact" chunk's count or the byte-rate estimate),
//    and Duration = SampleFrames / SampleRate.
#include "FuzzSupport.h"

#include "WavHeader.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using KelFuzz::FuzzFail;

constexpr const char* Target = "wav-header";

uint32 Le32(const uint8_t* P)
{
	return uint32(P[0]) | (uint32(P[1]) << 8) | (uint32(P[2]) << 16) | (uint32(P[3]) << 24);
}

uint16 Le16(const uint8_t* P)
{
	return uint16(P[0] | (P[1] << 8));
}

// True when some chunk header Id at an offset from 12 on satisfies Fits.
template <typename FFits> bool AnyChunk(const uint8_t* Data, size_t Size, const char* Id, FFits&& Fits)
{
	for (size_t At = 12; At + 8 <= Size; ++At)
		if (std::memcmp(Data + At, Id, 4) == 0 && Fits(At, uint64(Le32(Data + At + 4))))
			return true;
	return false;
}

bool IsFramed(uint16 Tag)
{
	return Tag == 1 || Tag == 3 || Tag == 6 || Tag == 7;
}

void Check(const uint8_t* Data, size_t Size)
{
	const KelMotionView::FWavInfo Info =
	    KelMotionView::ReadWavHeader(std::string_view(reinterpret_cast<const char*>(Data), Size));
	(void)KelMotionView::DescribeWav(Info);
	if (!Info.bValid)
	{
		if (Info.Error.empty())
			FuzzFail(Target, "a refusal without a reason");
		return;
	}
	if (Size < 20 || std::memcmp(Data, "RIFF", 4) != 0 || std::memcmp(Data + 8, "WAVE", 4) != 0)
		FuzzFail(Target, "accepted bytes without a RIFF/WAVE signature and a chunk");
	if (Info.SampleRate == 0 || Info.Channels == 0 || Info.BlockAlign == 0)
		FuzzFail(Target, "accepted a format without sample rate, channels or block align");

	const bool bFormat =
	    AnyChunk(Data, Size, "fmt ",
	             [&](size_t At, uint64 ChunkSize)
	             {
		             const uint8_t* F = Data + At + 8;
		             if (ChunkSize < 16 || At + 8 + 16 > Size)
			             return false;
		             const uint16 Tag = Le16(F);
		             const bool bTag = Tag == Info.FormatTag || (Tag == 0xFFFE && ChunkSize >= 40 &&
		                                                         At + 8 + 40 <= Size && Le16(F + 24) == Info.FormatTag);
		             return bTag && Le16(F + 2) == Info.Channels && Le32(F + 4) == Info.SampleRate &&
		                    Le32(F + 8) == Info.ByteRate && Le16(F + 12) == Info.BlockAlign &&
		                    Le16(F + 14) == Info.BitsPerSample;
	             });
	if (!bFormat)
		FuzzFail(Target, "the format fields match no \"fmt \" chunk of the bytes");

	if (Info.DataBytes + 20 > Size)
		FuzzFail(Target, "DataBytes exceeds the bytes present");
	const bool bData = AnyChunk(Data, Size, "data",
	                            [&](size_t At, uint64 ChunkSize)
	                            {
		                            const uint64 Present = Size - (At + 8);
		                            return Info.bTruncated ? ChunkSize > Present && Info.DataBytes == Present
		                                                   : ChunkSize == Info.DataBytes && ChunkSize <= Present;
	                            });
	if (!bData)
		FuzzFail(Target, Info.bTruncated ? "a truncated data size that does not reach the end"
		                                 : "DataBytes matches no complete \"data\" chunk");

	if (IsFramed(Info.FormatTag))
	{
		if (Info.SampleFrames != Info.DataBytes / Info.BlockAlign)
			FuzzFail(Target, "SampleFrames is not data bytes / block align");
	}
	else
	{
		const bool bFact =
		    AnyChunk(Data, Size, "fact",
		             [&](size_t At, uint64 ChunkSize)
		             { return ChunkSize >= 4 && At + 12 <= Size && Le32(Data + At + 8) == Info.SampleFrames; });
		const uint64 Estimate =
		    Info.ByteRate > 0 ? uint64(double(Info.DataBytes) / Info.ByteRate * Info.SampleRate + 0.5) : 0;
		if (!bFact && Info.SampleFrames != Estimate)
			FuzzFail(Target, "SampleFrames is neither a fact count nor the byte-rate estimate");
	}
	if (!std::isfinite(Info.Duration) || Info.Duration != double(Info.SampleFrames) / Info.SampleRate)
		FuzzFail(Target, "Duration is not SampleFrames / SampleRate");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > (size_t(1) << 20))
		return 0;
	// An exact-size copy: the replay's buffers may have slack past the end.
	const std::unique_ptr<uint8_t[]> Exact(new uint8_t[Size ? Size : 1]);
	if (Size)
		std::memcpy(Exact.get(), Data, Size);
	Check(Exact.get(), Size);
	return 0;
}

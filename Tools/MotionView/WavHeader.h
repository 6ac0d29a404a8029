// ReadWavHeader: the facts of a RIFF/WAVE audio file that tell its length,
// read from its chunk headers (the samples themselves are not decoded).
//
// Accepted: "RIFF" <size> "WAVE" followed by chunks of <4-byte id> <32-bit
// little-endian size> <data, padded to an even length>. The "fmt " chunk
// (at least 16 bytes: format tag, channels, sample rate, byte rate, block
// align, bits per sample; the extensible tag 0xFFFE takes its sub-format
// from the extension) and the "data" chunk are required, "fact" is used
// when present, every other chunk is skipped. Chunks may come in any order.
//
// Length:
//  - PCM (1), IEEE float (3), A-law (6), mu-law (7) and extensible with
//    such a sub-format: SampleFrames = data bytes / block align;
//  - any other format: the "fact" chunk's sample count when there is one,
//    else data bytes / byte rate seconds;
//  Duration = SampleFrames / SampleRate seconds.
// A "data" chunk that claims more bytes than the file holds (a truncated
// file, or a size of 0xFFFFFFFF written by a streaming recorder) counts
// the bytes actually present and sets bTruncated.
//
// Failure (bValid false, Error saying why): fewer than 12 bytes, no
// RIFF/WAVE signature, no "fmt " or "data" chunk, a "fmt " shorter than 16
// bytes, or a sample rate, channel count or block align of 0. Reading
// stops at the first chunk that runs past the end of the bytes.
#pragma once

#include "CoreTypes.h"

#include <string>
#include <string_view>

namespace KelMotionView
{
struct FWavInfo
{
	bool bValid = false;
	std::string Error;

	uint16 FormatTag = 0; // the sub-format for extensible files
	uint16 Channels = 0;
	uint32 SampleRate = 0;
	uint32 ByteRate = 0;
	uint16 BlockAlign = 0;
	uint16 BitsPerSample = 0;
	uint64 DataBytes = 0;
	uint64 SampleFrames = 0;
	double Duration = 0.0;
	bool bTruncated = false;
};

FWavInfo ReadWavHeader(std::string_view Bytes);
FWavInfo ReadWavFile(const std::string& Path);

// "PCM 16-bit, 1 channel, 16000 Hz" and the like.
std::string DescribeWav(const FWavInfo& Info);
} // namespace KelMotionView

#include "WavHeader.h"

#include "MotionDocument.h"

#include <cstring>

namespace KelMotionView
{
namespace
{
uint16 Le16(const char* P)
{
	const auto* U = reinterpret_cast<const unsigned char*>(P);
	return uint16(U[0] | (U[1] << 8));
}

uint32 Le32(const char* P)
{
	const auto* U = reinterpret_cast<const unsigned char*>(P);
	return uint32(U[0]) | (uint32(U[1]) << 8) | (uint32(U[2]) << 16) | (uint32(U[3]) << 24);
}

bool IsFramed(uint16 Tag)
{
	return Tag == 1 || Tag == 3 || Tag == 6 || Tag == 7;
}

FWavInfo Fail(const char* Why)
{
	FWavInfo Info;
	Info.Error = Why;
	return Info;
}
} // namespace

FWavInfo ReadWavHeader(std::string_view Bytes)
{
	if (Bytes.size() < 12)
		return Fail("too short for a WAV file");
	if (std::memcmp(Bytes.data(), "RIFF", 4) != 0 || std::memcmp(Bytes.data() + 8, "WAVE", 4) != 0)
		return Fail("not a WAV file (no RIFF/WAVE signature)");

	FWavInfo Info;
	bool bFormat = false, bData = false, bFact = false;
	uint64 FactFrames = 0;
	size_t At = 12;
	while (At + 8 <= Bytes.size())
	{
		const char* Header = Bytes.data() + At;
		const uint64 Size = Le32(Header + 4);
		const size_t Body = At + 8;
		const uint64 Present = Bytes.size() - Body;
		if (std::memcmp(Header, "fmt ", 4) == 0)
		{
			if (Size < 16 || Present < 16)
				return Fail("the \"fmt \" chunk is shorter than 16 bytes");
			const char* F = Bytes.data() + Body;
			Info.FormatTag = Le16(F);
			Info.Channels = Le16(F + 2);
			Info.SampleRate = Le32(F + 4);
			Info.ByteRate = Le32(F + 8);
			Info.BlockAlign = Le16(F + 12);
			Info.BitsPerSample = Le16(F + 14);
			// Extensible: the sub-format GUID's first two bytes are the tag.
			if (Info.FormatTag == 0xFFFE && Size >= 40 && Present >= 40)
				Info.FormatTag = Le16(F + 24);
			bFormat = true;
		}
		else if (std::memcmp(Header, "data", 4) == 0)
		{
			Info.DataBytes = Size;
			if (Size > Present)
			{
				Info.DataBytes = Present;
				Info.bTruncated = true;
			}
			bData = true;
		}
		else if (std::memcmp(Header, "fact", 4) == 0 && Size >= 4 && Present >= 4)
		{
			FactFrames = Le32(Bytes.data() + Body);
			bFact = true;
		}
		if (Size > Present)
			break;
		At = Body + size_t(Size) + size_t(Size & 1);
	}
	if (!bFormat)
		return Fail("no \"fmt \" chunk");
	if (!bData)
		return Fail("no \"data\" chunk");
	if (Info.SampleRate == 0 || Info.Channels == 0 || Info.BlockAlign == 0)
		return Fail("the \"fmt \" chunk gives no sample rate, channels or block size");

	if (IsFramed(Info.FormatTag))
		Info.SampleFrames = Info.DataBytes / Info.BlockAlign;
	else if (bFact)
		Info.SampleFrames = FactFrames;
	else if (Info.ByteRate > 0)
		Info.SampleFrames = uint64(double(Info.DataBytes) / Info.ByteRate * Info.SampleRate + 0.5);
	Info.Duration = double(Info.SampleFrames) / Info.SampleRate;
	Info.bValid = true;
	return Info;
}

FWavInfo ReadWavFile(const std::string& Path)
{
	std::string Bytes, Error;
	if (!ReadWholeFile(Path, Bytes, Error))
	{
		FWavInfo Info;
		Info.Error = Error;
		return Info;
	}
	return ReadWavHeader(Bytes);
}

std::string DescribeWav(const FWavInfo& Info)
{
	std::string Kind;
	switch (Info.FormatTag)
	{
	case 1:
		Kind = "PCM " + std::to_string(Info.BitsPerSample) + "-bit";
		break;
	case 3:
		Kind = "float " + std::to_string(Info.BitsPerSample) + "-bit";
		break;
	case 6:
		Kind = "A-law";
		break;
	case 7:
		Kind = "mu-law";
		break;
	default:
		Kind = "format " + std::to_string(Info.FormatTag);
		break;
	}
	return Kind + ", " + std::to_string(Info.Channels) + (Info.Channels == 1 ? " channel, " : " channels, ") +
	       std::to_string(Info.SampleRate) + " Hz";
}
} // namespace KelMotionView

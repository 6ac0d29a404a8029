// The WAV header reader: the length of the formats the service may send,
// chunk layouts readers trip over, and what is refused.
#include "ViewTestSupport.h"
#include "WavHeader.h"
#include "WavWriter.h"

using namespace KelViewTest;

namespace
{
void Put16(std::string& S, uint32 V)
{
	S += char(V & 0xFF);
	S += char((V >> 8) & 0xFF);
}

void Put32(std::string& S, uint32 V)
{
	Put16(S, V & 0xFFFF);
	Put16(S, V >> 16);
}

std::string Chunk(const char* Id, const std::string& Body, int64 Size = -1)
{
	std::string C = Id;
	Put32(C, Size < 0 ? uint32(Body.size()) : uint32(Size));
	C += Body;
	if (Body.size() % 2 == 1)
		C += '\0';
	return C;
}

std::string Format(uint16 Tag, uint16 Channels, uint32 Rate, uint16 Bits, uint16 Block = 0, uint32 ByteRate = 0,
                   uint16 SubTag = 0)
{
	if (Block == 0)
		Block = uint16(Channels * Bits / 8);
	std::string F;
	Put16(F, Tag);
	Put16(F, Channels);
	Put32(F, Rate);
	Put32(F, ByteRate != 0 ? ByteRate : Rate * Block);
	Put16(F, Block);
	Put16(F, Bits);
	if (Tag == 0xFFFE)
	{
		Put16(F, 22);
		Put16(F, Bits);
		Put32(F, 3); // channel mask
		Put16(F, SubTag);
		F += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
	}
	return F;
}

std::string Riff(const std::string& Chunks)
{
	std::string W = "RIFF";
	Put32(W, uint32(4 + Chunks.size()));
	return W + "WAVE" + Chunks;
}
} // namespace

TEST(WavHeader, LengthOfEveryLayout)
{
	const std::string OneSecond16(32000, '\0'); // 16 kHz, 16-bit mono
	std::string Fact;
	Put32(Fact, 24000);
	struct FCase
	{
		const char* Name;
		std::string Bytes;
		double Duration;
		uint16 Tag;
		bool bTruncated;
	};
	const FCase Cases[] = {
	    {"pcm 16-bit mono", Riff(Chunk("fmt ", Format(1, 1, 16000, 16)) + Chunk("data", OneSecond16)), 1.0, 1, false},
	    {"pcm stereo 8-bit", Riff(Chunk("fmt ", Format(1, 2, 8000, 8)) + Chunk("data", std::string(4000, '\x80'))),
	     0.25, 1, false},
	    {"float 32-bit", Riff(Chunk("fmt ", Format(3, 1, 8000, 32)) + Chunk("data", std::string(16000, '\0'))), 0.5, 3,
	     false},
	    {"extensible pcm", Riff(Chunk("fmt ", Format(0xFFFE, 1, 16000, 16, 0, 0, 1)) + Chunk("data", OneSecond16)), 1.0,
	     1, false},
	    // An odd-sized chunk before the data is padded to an even length.
	    {"odd LIST chunk first",
	     Riff(Chunk("fmt ", Format(1, 1, 16000, 16)) + Chunk("LIST", "INFOabc") + Chunk("data", OneSecond16)), 1.0, 1,
	     false},
	    {"data before fmt", Riff(Chunk("data", OneSecond16) + Chunk("fmt ", Format(1, 1, 16000, 16))), 1.0, 1, false},
	    // A compressed format: the fact chunk's sample count.
	    {"compressed with fact",
	     Riff(Chunk("fmt ", Format(0x55, 1, 24000, 0, 1, 4000)) + Chunk("fact", Fact) +
	          Chunk("data", std::string(4000, '\0'))),
	     1.0, 0x55, false},
	    {"compressed without fact",
	     Riff(Chunk("fmt ", Format(0x55, 1, 24000, 0, 1, 4000)) + Chunk("data", std::string(2000, '\0'))), 0.5, 0x55,
	     false},
	    // A streaming recorder's size, and a file cut short.
	    {"streamed data size", Riff(Chunk("fmt ", Format(1, 1, 16000, 16)) + Chunk("data", OneSecond16, 0xFFFFFFFF)),
	     1.0, 1, true},
	    {"truncated", Riff(Chunk("fmt ", Format(1, 1, 16000, 16)) + Chunk("data", std::string(16000, '\0'), 32000)),
	     0.5, 1, true},
	};
	for (const FCase& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		const FWavInfo Info = ReadWavHeader(C.Bytes);
		ASSERT_TRUE(Info.bValid) << Info.Error;
		EXPECT_DOUBLE_EQ(Info.Duration, C.Duration);
		EXPECT_EQ(Info.FormatTag, C.Tag);
		EXPECT_EQ(Info.bTruncated, C.bTruncated);
	}
	const FWavInfo Info = ReadWavHeader(Cases[0].Bytes);
	EXPECT_EQ(Info.Channels, 1);
	EXPECT_EQ(Info.SampleRate, 16000u);
	EXPECT_EQ(Info.BitsPerSample, 16);
	EXPECT_EQ(Info.DataBytes, 32000u);
	EXPECT_EQ(Info.SampleFrames, 16000u);
	EXPECT_EQ(DescribeWav(Info), "PCM 16-bit, 1 channel, 16000 Hz");
}

TEST(WavHeader, RefusesWhatIsNotAWave)
{
	const std::string Fmt = Chunk("fmt ", Format(1, 1, 16000, 16));
	const std::pair<std::string, const char*> Cases[] = {
	    {"", "too short"},
	    {std::string("ID3\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00", 13), "no RIFF/WAVE"},
	    {std::string("RIFF\x10\x00\x00\x00"
	                 "AVI LIST",
	                 16),
	     "no RIFF/WAVE"},
	    {Riff(Chunk("data", "ab")), "no \"fmt \" chunk"},
	    {Riff(Fmt), "no \"data\" chunk"},
	    {Riff(Chunk("fmt ", "short") + Chunk("data", "ab")), "shorter than 16"},
	    {Riff(Chunk("fmt ", Format(1, 0, 16000, 16, 2)) + Chunk("data", "ab")), "no sample rate, channels"},
	    {Riff(Chunk("fmt ", Format(1, 1, 0, 16)) + Chunk("data", "ab")), "no sample rate, channels"},
	};
	for (const auto& [Bytes, Why] : Cases)
	{
		const FWavInfo Info = ReadWavHeader(Bytes);
		EXPECT_FALSE(Info.bValid) << Why;
		EXPECT_NE(Info.Error.find(Why), std::string::npos) << Info.Error;
	}
	const FWavInfo Missing = ReadWavFile("/nonexistent/speech.wav");
	EXPECT_FALSE(Missing.bValid);
	EXPECT_NE(Missing.Error.find("/nonexistent/speech.wav"), std::string::npos);
}

TEST(WavWriter, WritesTheLayoutTheReaderReads)
{
	const std::string Stereo8(6, '\x80');
	struct FCase
	{
		const char* Name;
		std::string Written, Expected;
		uint64 SampleFrames;
	};
	const FCase Cases[] = {
	    {"16-bit mono samples", KelMotionGen::PcmWav(16000, {1, -2, 32767, -32768}),
	     Riff(Chunk("fmt ", Format(1, 1, 16000, 16)) +
	          Chunk("data", std::string("\x01\x00\xfe\xff\xff\x7f\x00\x80", 8))),
	     4},
	    {"8-bit stereo bytes", KelMotionGen::PcmWav(8000, 2, 8, Stereo8),
	     Riff(Chunk("fmt ", Format(1, 2, 8000, 8)) + Chunk("data", Stereo8)), 3},
	    {"no samples", KelMotionGen::PcmWav(44100, {}),
	     Riff(Chunk("fmt ", Format(1, 1, 44100, 16)) + Chunk("data", "")), 0},
	};
	for (const FCase& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		EXPECT_EQ(C.Written, C.Expected);
		const FWavInfo Info = ReadWavHeader(C.Written);
		ASSERT_TRUE(Info.bValid) << Info.Error;
		EXPECT_EQ(Info.SampleFrames, C.SampleFrames);
		EXPECT_FALSE(Info.bTruncated);
	}
}

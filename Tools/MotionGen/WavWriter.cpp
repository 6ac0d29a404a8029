/*
 * Builds a WAV file in memory. Header writes the 44 bytes before the samples and reserves room for
 * the rest, and both PcmWav overloads append their samples to its result. Numbers go through
 * Little, low byte first, whatever the machine's byte order.
 */
#include "WavWriter.h"

namespace KelMotionGen
{
namespace
{
void Little(std::string& Out, uint32_t Value, int Bytes)
{
	for (int I = 0; I < Bytes; ++I)
		Out += char((Value >> (8 * I)) & 0xFF);
}

std::string Header(uint32_t SampleRate, uint16_t Channels, uint16_t BitsPerSample, size_t DataBytes)
{
	const uint32_t BlockAlign = uint32_t(Channels) * BitsPerSample / 8;
	std::string Wav;
	Wav.reserve(44 + DataBytes);
	Wav += "RIFF";
	// The RIFF size leaves out its own 8 bytes, the tag and this field: 44 - 8 = 36.
	Little(Wav, uint32_t(36 + DataBytes), 4);
	Wav += "WAVEfmt ";
	Little(Wav, 16, 4); // the format chunk's size
	Little(Wav, 1, 2);  // integer PCM
	Little(Wav, Channels, 2);
	Little(Wav, SampleRate, 4);
	Little(Wav, SampleRate * BlockAlign, 4);
	Little(Wav, BlockAlign, 2);
	Little(Wav, BitsPerSample, 2);
	Wav += "data";
	Little(Wav, uint32_t(DataBytes), 4);
	return Wav;
}
} // namespace

std::string PcmWav(uint32_t SampleRate, uint16_t Channels, uint16_t BitsPerSample, std::string_view SampleBytes)
{
	std::string Wav = Header(SampleRate, Channels, BitsPerSample, SampleBytes.size());
	Wav += SampleBytes;
	return Wav;
}

std::string PcmWav(uint32_t SampleRate, const std::vector<int16_t>& Samples)
{
	std::string Wav = Header(SampleRate, 1, 16, Samples.size() * 2);
	for (const int16_t Sample : Samples)
		Little(Wav, uint16_t(Sample), 2);
	return Wav;
}
} // namespace KelMotionGen

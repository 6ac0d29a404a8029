// The tools' WAV writer: RIFF/WAVE files of integer PCM as the motion
// service sends speech audio (the development service's, the tests').
//
// Layout: "RIFF" <36 + data bytes> "WAVE", a 16-byte "fmt " chunk (format
// 1, Channels, SampleRate, byte rate = SampleRate * block align, block
// align = Channels * BitsPerSample / 8, BitsPerSample), then "data" <data
// bytes> and the sample bytes as given (interleaved, little-endian); 44
// bytes before the samples. An odd number of data bytes gets no pad byte.
// Sizes are 32-bit: data beyond 4 GiB - 37 bytes is not representable and
// is the caller's to avoid.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace KelMotionGen
{
std::string PcmWav(uint32_t SampleRate, uint16_t Channels, uint16_t BitsPerSample, std::string_view SampleBytes);
// Mono, 16-bit.
std::string PcmWav(uint32_t SampleRate, const std::vector<int16_t>& Samples);
} // namespace KelMotionGen

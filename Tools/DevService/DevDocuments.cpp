// The service's fixed content: a short WAV, small face and body motion
// documents, and test bodies.
#include "DevService.h"

#include <cmath>
#include <cstdio>

namespace
{
void AppendLittleEndian(std::string& Out, uint32_t Value, int Bytes)
{
	for (int I = 0; I < Bytes; ++I)
		Out += char((Value >> (8 * I)) & 0xFF);
}

std::string Number(double Value)
{
	char Text[32];
	std::snprintf(Text, sizeof Text, "%.6f", Value);
	return Text;
}
} // namespace

std::string FDevService::DefaultAudio()
{
	// 0.1 s of a 440 Hz tone: 16 kHz, mono, 16-bit PCM.
	constexpr uint32_t SampleRate = 16000;
	constexpr uint32_t Samples = SampleRate / 10;
	constexpr uint32_t DataBytes = Samples * 2;
	std::string Wav = "RIFF";
	AppendLittleEndian(Wav, 36 + DataBytes, 4);
	Wav += "WAVEfmt ";
	AppendLittleEndian(Wav, 16, 4);         // format chunk size
	AppendLittleEndian(Wav, 1, 2);          // PCM
	AppendLittleEndian(Wav, 1, 2);          // channels
	AppendLittleEndian(Wav, SampleRate, 4); // sample rate
	AppendLittleEndian(Wav, SampleRate * 2, 4);
	AppendLittleEndian(Wav, 2, 2);  // block align
	AppendLittleEndian(Wav, 16, 2); // bits per sample
	Wav += "data";
	AppendLittleEndian(Wav, DataBytes, 4);
	for (uint32_t I = 0; I < Samples; ++I)
	{
		const double Phase = 2.0 * 3.14159265358979323846 * 440.0 * double(I) / double(SampleRate);
		const int16_t Sample = int16_t(std::lround(8000.0 * std::sin(Phase)));
		AppendLittleEndian(Wav, uint16_t(Sample), 2);
	}
	return Wav;
}

std::string FDevService::DefaultFaceDocument()
{
	// Three frames of the 51 facial curves, values in percent.
	std::string Doc = "[";
	for (int Frame = 0; Frame < 3; ++Frame)
	{
		Doc += Frame ? ",[" : "[";
		for (int Curve = 0; Curve < 51; ++Curve)
		{
			if (Curve)
				Doc += ",";
			Doc += std::to_string((Curve * 7 + Frame * 13) % 101);
		}
		Doc += "]";
	}
	return Doc + "]";
}

std::string FDevService::DefaultBodyDocument()
{
	// Three frames (0.1 s) of three bones and the hips' position.
	static const char* const Bones[] = {"Hips", "Spine", "LeftUpLeg"};
	std::string Doc = "{\"totalTime\":0.1,\"curves\":[";
	for (int Bone = 0; Bone < 3; ++Bone)
	{
		if (Bone)
			Doc += ",";
		Doc += std::string("{\"name\":\"") + Bones[Bone] + "\",\"path\":\"" + Bones[Bone] + "\",\"rotas\":[";
		for (int Frame = 0; Frame < 3; ++Frame)
		{
			// A small turn about the service's Y axis, growing per frame.
			const double Half = 0.05 * double(Frame + Bone) / 2.0;
			if (Frame)
				Doc += ",";
			Doc += "{\"x\":0.000000,\"y\":" + Number(std::sin(Half)) +
			       ",\"z\":0.000000,\"w\":" + Number(std::cos(Half)) + "}";
		}
		Doc += "]}";
	}
	Doc += "],\"Hips\":{\"name\":\"Hips\",\"path\":\"Hips\",\"pos\":[";
	for (int Frame = 0; Frame < 3; ++Frame)
	{
		if (Frame)
			Doc += ",";
		Doc += "{\"x\":" + Number(0.01 * Frame) + ",\"y\":1.000000,\"z\":" + Number(0.02 * Frame) + "}";
	}
	return Doc + "]}}";
}

std::string FDevService::PatternBytes(size_t Count)
{
	static const char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
	std::string Out(Count, '\n');
	for (size_t I = 0; I < Count; ++I)
		if (I % 64 != 63)
			Out[I] = Alphabet[(I / 64 + I) % (sizeof Alphabet - 1)];
	return Out;
}

std::string FDevService::InvalidUtf8Text()
{
	// A lone continuation byte, a truncated two-byte sequence, an overlong
	// slash and a byte that never appears in UTF-8.
	return std::string("start \x80 middle \xC3( overlong \xC0\xAF end \xFF.");
}

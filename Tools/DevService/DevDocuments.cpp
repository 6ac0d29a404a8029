// The service's fixed content: a short WAV, small face and body motion
// documents, and test bodies.
#include "DevService.h"

#include "KelHuman_Skeleton.h"
#include "MotionWriter.h"
#include "WavWriter.h"

#include <cmath>
#include <vector>

std::string FDevService::DefaultAudio()
{
	// 0.1 s of a 440 Hz tone: 16 kHz, mono, 16-bit PCM.
	constexpr uint32_t SampleRate = 16000;
	std::vector<int16_t> Samples(SampleRate / 10);
	for (size_t I = 0; I < Samples.size(); ++I)
	{
		const double Phase = 2.0 * 3.14159265358979323846 * 440.0 * double(I) / double(SampleRate);
		Samples[I] = int16_t(std::lround(8000.0 * std::sin(Phase)));
	}
	return KelMotionGen::PcmWav(SampleRate, Samples);
}

std::string FDevService::DefaultFaceDocument()
{
	// Three frames of the facial curves, whole percent values.
	const size_t Curves = size_t(KelHuman_Skeleton().faceCurveNames.Num());
	std::vector<std::vector<double>> Frames(3, std::vector<double>(Curves));
	for (size_t Frame = 0; Frame < Frames.size(); ++Frame)
		for (size_t Curve = 0; Curve < Curves; ++Curve)
			Frames[Frame][Curve] = double((Curve * 7 + Frame * 13) % 101);
	return KelMotionGen::WriteFaceWhole(Frames, 0);
}

std::string FDevService::DefaultBodyDocument()
{
	// Three frames (0.1 s) of three bones and the hips' position.
	KelMotionGen::FBodyMotion Motion;
	Motion.TotalTime = 0.1;
	for (const char* Bone : {"Hips", "Spine", "LeftUpLeg"})
		Motion.Curves.push_back({Bone, Bone, {}});
	for (int Frame = 0; Frame < 3; ++Frame)
	{
		for (size_t Bone = 0; Bone < Motion.Curves.size(); ++Bone)
		{
			// A small turn about the service's Y axis, growing per frame.
			const double Half = 0.05 * double(Frame + int(Bone)) / 2.0;
			Motion.Curves[Bone].Rotations.push_back({0.0, std::sin(Half), 0.0, std::cos(Half)});
		}
		Motion.RootPositions.push_back({0.01 * Frame, 1.0, 0.02 * Frame});
	}
	return KelMotionGen::WriteBodyWhole(Motion, 6);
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

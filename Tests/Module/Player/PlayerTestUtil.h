// Records and audio for the player's tests and its benchmark: a body record
// of the 52 service bones and a face record of the 51 curves, keyed at 30
// frames a second, moving smoothly (or held still), and a WAV of 16-bit
// mono PCM.
#pragma once

#include "CoreMinimal.h"
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "KelHuman_Skeleton.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace KelPlayerTest
{
constexpr double Fps = 30.0;

// A unit rotation about a fixed axis per bone, its angle a sine of time
// (Still: a constant angle, different per bone).
inline FQuat4d BoneRotation(int32 Bone, double Time, bool bStill)
{
	const FVector Axis = FVector(std::sin(Bone * 1.3 + 0.2), std::cos(Bone * 0.7), 0.5 + 0.1 * Bone).GetSafeNormal();
	const double Angle = bStill ? 0.3 + 0.01 * Bone : 0.6 * std::sin(2.0 * 3.14159265358979 * 0.7 * Time + Bone);
	const double S = std::sin(Angle / 2.0);
	return FQuat4d(Axis.X * S, Axis.Y * S, Axis.Z * S, std::cos(Angle / 2.0));
}

inline FKelBodyData MakeBody(double Seconds, bool bStill = false, const TArray<FString>* Names = nullptr)
{
	const KelHuman_Skeleton Tables;
	FKelBodyData Body;
	Body.names = Names ? *Names : Tables.dmTree;
	const int32 Frames = int32(Seconds * Fps) + 1;
	Body.frameRotations.SetNum(Body.names.Num());
	Body.curves.SetNum(Body.names.Num());
	for (int32 Frame = 0; Frame < Frames; ++Frame)
	{
		const float Time = float(double(Frame) / Fps);
		for (int32 Bone = 0; Bone < Body.names.Num(); ++Bone)
		{
			const FQuat4d Q = BoneRotation(Bone, Time, bStill);
			Body.frameRotations[Bone].Add(Q);
			Body.curves[Bone].UpdateOrAddKey(Time, Q, 0.0001f);
		}
		Body.hipsPosCurve.UpdateOrAddKey(
		    FVector(3.0 * std::sin(Time), 2.0 * std::cos(Time), bStill ? 95.0 : 95.0 + std::sin(3.0 * Time)), Time);
	}
	Body.totalTime = float(double(Frames - 1) / Fps);
	return Body;
}

inline FKelFaceData MakeFace(double Seconds, bool bStill = false)
{
	const KelHuman_Skeleton Tables;
	FKelFaceData Face;
	Face.names = Tables.faceCurveNames;
	const int32 Frames = int32(Seconds * Fps) + 1;
	Face.frameValues.SetNum(Face.names.Num());
	Face.curves.SetNum(Face.names.Num());
	for (int32 Frame = 0; Frame < Frames; ++Frame)
	{
		const float Time = float(double(Frame) / Fps);
		for (int32 Slot = 0; Slot < Face.names.Num(); ++Slot)
		{
			const float Value = bStill ? 0.02f * float(Slot % 40)
			                           : float(0.5 + 0.5 * std::sin(2.0 * 3.14159265358979 * 1.1 * Time + Slot));
			Face.frameValues[Slot].Add(Value);
			Face.curves[Slot].UpdateOrAddKey(Value, Time);
		}
	}
	Face.totalTime = float(double(Frames - 1) / Fps);
	return Face;
}

inline void Put(TArray<uint8>& Out, uint32_t Value, int Bytes)
{
	for (int I = 0; I < Bytes; ++I)
		Out.Add(uint8((Value >> (8 * I)) & 0xFF));
}

inline TArray<uint8> MakeWav(double Seconds, uint32_t Rate = 16000)
{
	const uint32_t Samples = uint32_t(Seconds * Rate);
	TArray<uint8> Wav;
	for (const char C : std::string("RIFF"))
		Wav.Add(uint8(C));
	Put(Wav, 36 + Samples * 2, 4);
	for (const char C : std::string("WAVEfmt "))
		Wav.Add(uint8(C));
	Put(Wav, 16, 4);
	Put(Wav, 1, 2);
	Put(Wav, 1, 2);
	Put(Wav, Rate, 4);
	Put(Wav, Rate * 2, 4);
	Put(Wav, 2, 2);
	Put(Wav, 16, 2);
	for (const char C : std::string("data"))
		Wav.Add(uint8(C));
	Put(Wav, Samples * 2, 4);
	for (uint32_t I = 0; I < Samples; ++I)
		Put(Wav, uint32_t(uint16_t(int16_t(8000.0 * std::sin(I * 0.05)))), 2);
	return Wav;
}

// The angle between two unit rotations, radians.
inline double Angle(const FQuat4d& A, const FQuat4d& B)
{
	const double Dot = std::fabs(A.X * B.X + A.Y * B.Y + A.Z * B.Z + A.W * B.W);
	return 2.0 * std::acos(Dot > 1.0 ? 1.0 : Dot);
}
} // namespace KelPlayerTest

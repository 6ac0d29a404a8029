// KelMotionFrames: one frame document of the streamed forms as read, apart
// from the accumulation it goes into (KelMotionParse.h: Read...V2Frame and
// Apply...V2Frame), and what applying one reports (KelMotionAsync.h).
//
// Plain values owned by whoever holds them; any thread may fill one, the
// module's streams apply them on the game thread only.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "KelHuman_Skeleton.h"
#include "Math/Quat.h"

#include <functional>

namespace KelMotion
{
// Values a face frame document carries in "bs": one past the facial
// curves (the service writes it; the stream keeps a slot for it, the
// whole and array forms keep only the named curves).
inline constexpr int32 FaceFrameValues = KelHumanNames::NumFaceCurves + 1;

// One body frame document as read, for the bone list it was read with (the
// streams read into the same type and keep rotations in their lookup).
struct FKelBodyV2Frame
{
	bool bHasIndex = false;
	uint64 Index = 0;
	bool bHasPos = false;
	double Pos[3] = {0.0, 0.0, 0.0};
	// The bone list, and per entry whether the frame holds a rotation for
	// it (1) and which (converted and normalised).
	TArray<FString> Bones;
	TArray<uint8> HasRotation;
	TArray<FQuat4d> Rotations;
};

// One face frame document as read: its index and its first FaceFrameValues
// "bs" values.
struct FKelFaceV2Frame
{
	bool bHasIndex = false;
	uint64 Index = 0;
	int32 NumValues = 0;
	double Values[FaceFrameValues] = {};
};

// What applying a streamed frame reports.
struct FFrameResult
{
	bool bApplied = false;
	// The stream's total time after the frame (when applied).
	float TotalTime = 0.0f;
	FString Error;
};

// Called on the game thread once the frame is applied or refused.
using FOnFrameApplied = std::function<void(const FFrameResult& Result)>;
} // namespace KelMotion

// The pose of a motion at a time: FKelMotionPose (a plain snapshot value),
// FKelMotionCursor (where the last sample was, per curve) and
// FKelMotionSampler (the body and face records read through a profile).
//
// FKelMotionPose is what the player publishes each frame and an animation
// node copies whole: indices are the profile's (UKelMotionProfile:
// Entries.Bones[i] and Entries.Curves[i]), so a reader resolves names once,
// at bind time.
//  - Time: the motion time sampled, seconds.
//  - Weight: how much of the motion the pose is, 0 (the character's own
//    pose) to 1; the player's blends set it, the sampler writes 1.
//  - BoneRotations[i]: local rotation of Bones[i] (unit quaternion, engine
//    frame); the identity where the record has no such bone.
//  - RootPosition: the record's root position in centimetres, engine frame.
//  - CurveValues[i]: the face record's value of Curves[i].Source times
//    Multiplier plus Offset; Offset alone where the record lacks the curve.
// It owns its arrays; copies are deep.
//
// FKelMotionSampler::Prepare resolves the profile's source names against
// the records once (bone names compare ignoring case, as the engine's names
// do; a record named in the mannequin's scheme is read through the naming
// tables; a face record without names is in the order of
// KelHuman_Skeleton::faceCurveNames). Sample(Time, Cursor, Pose) then costs
// no search while Time moves forward: each curve's window steps on from the
// last one. Curves keyed at the same times (as the parsers key every bone,
// and every face curve, of a frame) share one window: one step and one
// interpolation weight for all, and Prepare packs their keys frame by frame
// (a frame's rotations, or values, side by side, the slerp's angle and sine
// of every key interval computed once), so a sample reads two adjacent rows
// and calls no acos; the cursor then holds only the window. A curve keyed at
// times of its own keeps a window of its own in the cursor, with its two
// keys and the slerp's terms. A Time before the window (a seek backwards)
// finds it again by bisection.
// The values are those of FKelQuatCurve::Evaluate(Time, OneKeyTolerance)
// and of the face and root curves' Evaluate(Time), bit for bit, ends
// included (a rotation before the first key or after the last is the first
// key's), for keys more than 2e-4 s apart (any motion of fewer than 5,000
// frames a second): the same arithmetic as FQuat4d::Slerp_NotNormalized
// and FRichCurve::Eval, not an approximation.
//
// The sampler points at the records given to Prepare: the caller keeps them
// alive and unchanged while it samples. It owns the packed rows (per frame
// of a shared timeline: 32 bytes a bone plus 16 for its interval, 4 a
// curve; Prepare computes one acos and one sine per bone and interval).
// Sample is const and touches only the cursor and the pose it is
// given, so threads may sample one sampler at once, each with its own
// cursor and pose.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "KelUtilsTools.h"
#include "Math/Quat.h"
#include "Math/Vector.h"

class UKelMotionProfile;

struct KELUTILSTOOLS_API FKelMotionPose
{
	float Time = 0.0f;
	float Weight = 0.0f;
	TArray<FQuat4d> BoneRotations;
	FVector RootPosition = FVector(0.0, 0.0, 0.0);
	TArray<float> CurveValues;
};

// Per curve, the window of keys the last sample fell in, with what the
// interpolation needs of it, so a frame inside the same window reads no key
// (Low = INDEX_NONE: no window yet).
struct FKelMotionBoneWindow
{
	FQuat4d Q0 = FQuat4d::Identity;
	FQuat4d Q1 = FQuat4d::Identity;
	// Of the slerp between Q0 and Q1, as FKelMotionSampler::FSlerpTerms.
	double Omega = 0.0;
	double InvSin = 1.0;
	float T0 = 0.0f;
	float T1 = 0.0f;
	int32 Low = INDEX_NONE;
	// The window ends at the last key (Time may equal T1).
	bool bLastWindow = false;
};

struct FKelMotionCurveWindow
{
	float T0 = 0.0f;
	float T1 = 0.0f;
	float V0 = 0.0f;
	float V1 = 0.0f;
	int32 Low = INDEX_NONE;
};

// The window of curves that share one timeline.
struct FKelMotionTimelineWindow
{
	float T0 = 0.0f;
	float T1 = 0.0f;
	int32 Low = INDEX_NONE;
	bool bLastWindow = false;
};

struct KELUTILSTOOLS_API FKelMotionCursor
{
	FKelMotionTimelineWindow BoneTimeline;
	FKelMotionTimelineWindow CurveTimeline;
	TArray<FKelMotionBoneWindow> Bones;
	TArray<FKelMotionCurveWindow> Curves;
	FKelMotionCurveWindow Root[3];
};

class KELUTILSTOOLS_API FKelMotionSampler
{
public:
	// Key tolerance for a curve of one key (FKelQuatCurve::Evaluate's).
	static constexpr float OneKeyTolerance = 0.0001f;

	// Either record may be null (no body: identity rotations and a zero
	// root; no face: offsets only).
	void Prepare(const FKelBodyData* Body, const FKelFaceData* Face, const UKelMotionProfile& Profile);
	// A cursor at the start, sized for this sampler.
	void ResetCursor(FKelMotionCursor& Cursor) const;
	// Writes the pose at Time (Weight 1); sizes the pose's arrays once.
	void Sample(float Time, FKelMotionCursor& Cursor, FKelMotionPose& Pose) const;

	int32 NumBones() const { return BoneSource.Num(); }
	int32 NumCurves() const { return CurveSource.Num(); }
	// The motion's length: the longer of the records' totalTime.
	float GetDuration() const { return Duration; }
	// Profile entries the records do not carry.
	int32 NumUnresolvedBones() const;
	int32 NumUnresolvedCurves() const;

	// A rotation curve's keys and ends, read once at Prepare.
	struct FBoneTrack
	{
		const FKelQuatCurveKey* Keys = nullptr;
		int32 Num = 0;
		float FirstTime = 0.0f;
		float LastTime = 0.0f;
	};
	struct FCurveTrack
	{
		const FRichCurveKey* Keys = nullptr;
		int32 Num = 0;
		FRichCurveKey First;
		FRichCurveKey Last;
	};

	// The slerp's terms of one key interval (as FQuat4d::Slerp_NotNormalized
	// has them): Omega the angle, 0 when the keys are within 0.9999 of each
	// other (linear weights); InvSin 1 / sin(Omega) (1 when linear), negated
	// when the second key's weight is.
	struct FSlerpTerms
	{
		double Omega = 0.0;
		double InvSin = 1.0;
	};

private:
	static FCurveTrack MakeCurveTrack(const FRichCurve& Curve);
	void PackSharedBones();
	void PackSharedCurves();
	void SampleSharedBones(float Time, FKelMotionCursor& Cursor, FQuat4d* Rotations) const;
	void SampleSharedCurves(float Time, FKelMotionCursor& Cursor, float* Values) const;

	const FKelBodyData* BodyRecord = nullptr;
	const FKelFaceData* FaceRecord = nullptr;
	TArray<FBoneTrack> BoneTracks;
	// Bones whose keys lie at the times of BoneTimes (sampled through the
	// cursor's BoneTimeline window), and the others. Their keys packed by
	// frame: BoneRows[Frame * SharedBones.Num() + J] is the rotation of
	// SharedBones[J] at BoneTimes[Frame], BoneIntervals[Frame * ... + J] the
	// slerp from it to the next frame's.
	TArray<float> BoneTimes;
	TArray<int32> SharedBones;
	TArray<int32> OwnBones;
	TArray<FQuat4d> BoneRows;
	TArray<FSlerpTerms> BoneIntervals;
	TArray<FCurveTrack> CurveTracks;
	// As the bones: CurveRows[Frame * SharedCurves.Num() + J] is the value
	// of SharedCurves[J] at CurveTimes[Frame].
	TArray<float> CurveTimes;
	TArray<int32> SharedCurves;
	TArray<int32> OwnCurves;
	TArray<float> CurveRows;
	FCurveTrack RootTracks[3];
	// Per profile entry: the record's index, or INDEX_NONE.
	TArray<int32> BoneSource;
	TArray<int32> CurveSource;
	TArray<float> CurveMultiplier;
	TArray<float> CurveOffset;
	float Duration = 0.0f;
};

/*
 * Turns recorded body and face keys into a pose at a given time, in the order of a profile's
 * entries. Prepare resolves each entry to a slot of the records, points a track at its keys and
 * packs the tracks that share key times into common rows. Sample then evaluates the packed and the
 * remaining tracks, and scales and offsets the curves. What changes from sample to sample lives in
 * the caller's cursor, which remembers the last key window so that steady playback seldom
 * searches. Tracks point into the records' key arrays, so the records must outlive the sampler's
 * use of them and keep their keys unchanged.
 */
#include "KelMotionSampler.h"

#include "HAL/PlatformMisc.h"
#include "KelHuman_Skeleton.h"
#include "KelMotionProfile.h"
#include "Math/UnrealMathUtility.h"

#include <algorithm>

namespace
{
using KelQuatCurveConstants::KeyHitTolerance;
using KelQuatCurveConstants::MinSquaredSize;

// Built once, on the first call, and shared by the lookups below.
const KelHuman_Skeleton& Tables()
{
	static const KelHuman_Skeleton Skeleton;
	return Skeleton;
}

// The record's slot of a service bone: by name, else by its mannequin name
// (TArray<FString>::Find ignores case, as FString's == does).
int32 ResolveBone(const FKelBodyData& Body, const FString& Source)
{
	const int32 Direct = Body.names.Find(Source);
	if (Direct != INDEX_NONE)
		return Direct;
	// dmTree and ueTree are read as parallel lists: the same index names the same bone in both.
	const int32 InTree = Tables().dmTree.Find(Source);
	return InTree == INDEX_NONE ? INDEX_NONE : Body.names.Find(Tables().ueTree[InTree]);
}

// A record with names is searched by name alone. One without names is taken to hold its curves in
// faceCurveNames order, and a slot past its end is unresolved: with 40 curves, slot 45 gives
// INDEX_NONE.
int32 ResolveCurve(const FKelFaceData& Face, const FString& Source)
{
	if (Face.names.Num() > 0)
		return Face.names.Find(Source);
	const int32 Slot = Tables().faceCurveNames.Find(Source);
	return Slot != INDEX_NONE && Slot < Face.curves.Num() ? Slot : INDEX_NONE;
}

// The window's first key: the last key not later than Time, at most Num - 2
// (Time lies within the keys). A cursor ahead of Time is found again.
template <typename KeyT, typename TimeOf>
int32 StepWindow(const KeyT* Data, int32 Num, float Time, int32& Cursor, TimeOf&& KeyTime)
{
	int32 Index = Cursor;
	// An unset, out-of-range or too-late cursor is replaced by a binary search. Num must be at
	// least 2, or there is no window to return.
	if (Index < 0 || Index > Num - 2 || KeyTime(Data[Index]) > Time)
	{
		const KeyT* Next =
		    std::upper_bound(Data, Data + Num, Time, [&KeyTime](float T, const KeyT& K) { return T < KeyTime(K); });
		// upper_bound gives the first key later than Time, so one before it starts the window.
		// With keys at 0, 1, 2, 3 and Time 3 it gives 4, less one is 3, and the clamp makes it 2,
		// the window from 2 to 3.
		Index = FMath::Clamp(int32(Next - Data) - 1, 0, Num - 2);
	}
	// Steady playback moves a step or so here without a search. The <= passes over keys of equal
	// time: with 0, 1, 1, 2 and Time 1 the window starts at the second 1, so it has a length to
	// divide by.
	while (Index < Num - 2 && KeyTime(Data[Index + 1]) <= Time)
		++Index;
	Cursor = Index;
	return Index;
}

template <typename KeyT> int32 StepWindow(const KeyT* Data, int32 Num, float Time, int32& Cursor)
{
	return StepWindow(Data, Num, Time, Cursor, [](const KeyT& K) { return K.Time; });
}

int32 StepTimes(const float* Times, int32 Num, float Time, int32& Cursor)
{
	return StepWindow(Times, Num, Time, Cursor, [](float T) { return T; });
}

// As FQuat4d::Slerp_NotNormalized: what depends on the two keys only.
FKelMotionSampler::FSlerpTerms SlerpTerms(const FQuat4d& Q0, const FQuat4d& Q1)
{
	FKelMotionSampler::FSlerpTerms Terms;
	const double RawCosom = Q0 | Q1;
	const double Cosom = RawCosom >= 0.0 ? RawCosom : -RawCosom;
	// Nearly parallel keys skip this, since dividing by a sine close to 0 loses precision; they
	// keep the struct's initial terms. For a dot product of 0.7071, Omega is about 0.785 and
	// InvSin about 1.414.
	if (Cosom < double(0.9999f))
	{
		Terms.Omega = FMath::Acos(Cosom);
		Terms.InvSin = 1.0 / FMath::Sin(Terms.Omega);
	}
	// A quaternion and its negative are the same rotation, so a negative dot product means the
	// short way runs to -Q1. The minus sign is stored in InvSin: a dot product of -0.7071 gives
	// about -1.414.
	if (!(RawCosom >= 0.0))
		Terms.InvSin = -Terms.InvSin;
	return Terms;
}

// Copies both keys and their slerp terms into the window, so later samples inside it need not
// touch the key array. Low + 1 must be a valid key. bLastWindow is left for the caller to set.
void FillWindow(FKelMotionBoneWindow& W, const FKelQuatCurveKey* Data, int32 Low)
{
	W.Low = Low;
	W.Q0 = Data[Low].Value;
	W.Q1 = Data[Low + 1].Value;
	W.T0 = Data[Low].Time;
	W.T1 = Data[Low + 1].Time;
	const FKelMotionSampler::FSlerpTerms Terms = SlerpTerms(W.Q0, W.Q1);
	W.Omega = Terms.Omega;
	W.InvSin = Terms.InvSin;
}

// Slerp_NotNormalized(A, B, Alpha) from the interval's terms, normalised as
// FKelQuatCurve normalises. The sign rides on InvSin: x * -y is -(x * y)
// exactly, so Scale1 is the slerp's, bit for bit.
FORCEINLINE FQuat4d Interpolate(const FQuat4d& A, const FQuat4d& B, double Omega, double InvSin, double Alpha)
{
	double Scale0;
	double Scale1;
	if (Omega != 0.0)
	{
		// Only B may be flipped, so A's scale takes InvSin without its sign. Halfway between keys
		// with Omega 0.785 and InvSin 1.414, both scales are about 0.3827 * 1.414 = 0.541.
		Scale0 = FMath::Sin((1.0 - Alpha) * Omega) * FMath::Abs(InvSin);
		Scale1 = FMath::Sin(Alpha * Omega) * InvSin;
	}
	else
	{
		// With Omega 0 the blend is linear, and the sign of InvSin still decides whether B is
		// flipped.
		Scale0 = 1.0 - Alpha;
		Scale1 = InvSin < 0.0 ? -Alpha : Alpha;
	}
	const double X = Scale0 * A.X + Scale1 * B.X;
	const double Y = Scale0 * A.Y + Scale1 * B.Y;
	const double Z = Scale0 * A.Z + Scale1 * B.Z;
	const double Wc = Scale0 * A.W + Scale1 * B.W;
	const double S = X * X + Y * Y + Z * Z + Wc * Wc;
	// A sum this close to zero has no usable direction, and dividing by its root would blow up.
	if (S < MinSquaredSize)
		return FQuat4d::Identity;
	const double Root = FMath::Sqrt(S);
	return FQuat4d(X / Root, Y / Root, Z / Root, Wc / Root);
}

FQuat4d EvaluateQuat(const FKelMotionSampler::FBoneTrack& Track, float Time, FKelMotionBoneWindow& W)
{
	// Inside the last window: within the keys, so no end needs a look (the
	// common case of a frame, which then reads no key and no track).
	if (!(W.Low != INDEX_NONE && W.T0 <= Time && (Time < W.T1 || (W.bLastWindow && Time <= W.T1))))
	{
		const int32 Num = Track.Num;
		if (Num == 0)
			return FQuat4d::Identity;
		const FKelQuatCurveKey* Data = Track.Keys;
		// A single key counts only near its own time; further off than the tolerance the result is
		// the identity.
		if (Num == 1)
			return FMath::Abs(Time - Track.FirstTime) > FKelMotionSampler::OneKeyTolerance ? FQuat4d::Identity
			                                                                               : Data[0].Value;
		// A time before the first key or after the last gives the first key's value, whereas
		// EvaluateRich holds the last value past the end. The negated test also sends a NaN time
		// here, before the search.
		if (!(Time >= Track.FirstTime && Time <= Track.LastTime))
			return Data[0].Value;
		int32 Low = W.Low;
		StepWindow(Data, Num, Time, Low);
		FillWindow(W, Data, Low);
		// The last window alone includes its end time. In the others T1 belongs to the next
		// window, so Time == T1 has to move on.
		W.bLastWindow = Low == Num - 2;
	}
	// Times close to a key return it untouched. Both tests come before the division below, so a
	// window whose two keys share one time never divides by zero.
	if (FMath::Abs(Time - W.T0) <= KeyHitTolerance)
		return W.Q0;
	if (FMath::Abs(Time - W.T1) <= KeyHitTolerance)
		return W.Q1;
	return Interpolate(W.Q0, W.Q1, W.Omega, W.InvSin, double((Time - W.T0) / (W.T1 - W.T0)));
}

// Interpolates linearly between keys, whatever mode the keys carry, and holds the end values
// outside them. An empty track gives 0.
float EvaluateRich(const FKelMotionSampler::FCurveTrack& Track, float Time, FKelMotionCurveWindow& W)
{
	// Inside the last window (T0 <= Time < T1) lies inside the keys; at
	// Time == T0 == the first key's time the interpolation gives its value,
	// as the curve's clamp does.
	if (!(W.Low != INDEX_NONE && W.T0 <= Time && Time < W.T1))
	{
		const int32 Num = Track.Num;
		if (Num == 0)
			return 0.0f;
		const FRichCurveKey* Data = Track.Keys;
		// This test and the next cover a single key completely, since First and Last are then the
		// same, so StepWindow is never called with fewer than two keys.
		if (!(Time > Track.First.Time))
			return Track.First.Value;
		if (Time >= Track.Last.Time)
			return Track.Last.Value;
		int32 Low = W.Low;
		StepWindow(Data, Num, Time, Low);
		W.Low = Low;
		W.T0 = Data[Low].Time;
		W.T1 = Data[Low + 1].Time;
		W.V0 = Data[Low].Value;
		W.V1 = Data[Low + 1].Value;
	}
	const float Span = W.T1 - W.T0;
	if (Span <= 0.0f)
		return W.V1;
	return FMath::Lerp(W.V0, W.V1, (Time - W.T0) / Span);
}
} // namespace

// Borrows the curve's key array but copies the first and last key, so that times outside the keys
// are answered without reading the array.
FKelMotionSampler::FCurveTrack FKelMotionSampler::MakeCurveTrack(const FRichCurve& Curve)
{
	FCurveTrack Track;
	Track.Keys = Curve.Keys.GetData();
	Track.Num = Curve.Keys.Num();
	if (Track.Num > 0)
	{
		Track.First = Curve.Keys[0];
		Track.Last = Curve.Keys.Last();
	}
	return Track;
}

// Builds one slot for each profile entry, in the order Check uses for OutBinding, so a pose slot
// and a bound target index belong together. Either record may be null; its entries are then
// unresolved. Reset a cursor kept from an earlier Prepare, because Sample notices only a change in
// the number of entries.
void FKelMotionSampler::Prepare(const FKelBodyData* Body, const FKelFaceData* Face, const UKelMotionProfile& Profile)
{
	BodyRecord = Body;
	FaceRecord = Face;
	BoneSource.Reset();
	CurveSource.Reset();
	CurveMultiplier.Reset();
	CurveOffset.Reset();
	BoneTracks.Reset();
	CurveTracks.Reset();
	for (const FKelMotionBoneMap& Map : Profile.Entries.Bones)
	{
		const int32 Source = Body ? ResolveBone(*Body, Map.Source) : INDEX_NONE;
		BoneSource.Add(Source);
		// Added even when the source is unresolved, to keep BoneTracks in step with BoneSource;
		// the track then stays empty.
		FBoneTrack& Track = BoneTracks.Emplace_GetRef();
		if (Source != INDEX_NONE)
		{
			const TArray<FKelQuatCurveKey>& Keys = Body->curves[Source].Keys;
			Track.Keys = Keys.GetData();
			Track.Num = Keys.Num();
			Track.FirstTime = Keys.IsEmpty() ? 0.0f : Keys[0].Time;
			Track.LastTime = Keys.IsEmpty() ? 0.0f : Keys.Last().Time;
		}
	}
	// Must follow the loop: packing compares all the tracks and holds a pointer into BoneTracks,
	// which growth of the array could invalidate.
	PackSharedBones();
	for (const FKelMotionCurveMap& Map : Profile.Entries.Curves)
	{
		const int32 Source = Face ? ResolveCurve(*Face, Map.Source) : INDEX_NONE;
		CurveSource.Add(Source);
		CurveMultiplier.Add(Map.Multiplier);
		CurveOffset.Add(Map.Offset);
		FCurveTrack& Track = CurveTracks.Emplace_GetRef();
		if (Source != INDEX_NONE)
		{
			Track = MakeCurveTrack(Face->curves[Source].FloatCurve);
		}
	}
	PackSharedCurves();
	for (int32 Axis = 0; Axis < 3; ++Axis)
	{
		RootTracks[Axis] = Body ? MakeCurveTrack(Body->hipsPosCurve.FloatCurves[Axis]) : FCurveTrack();
	}
	// The longer record decides: a body of 4 seconds with a face of 4.5 gives 4.5.
	Duration = FMath::Max(Body ? Body->totalTime : 0.0f, Face ? Face->totalTime : 0.0f);
}

// Curves keyed at the same times (as the parsers key every bone of a frame)
// share one window: one search and one interpolation weight, their keys
// packed frame by frame, the slerp of every interval computed here once.
void FKelMotionSampler::PackSharedBones()
{
	SharedBones.Reset();
	OwnBones.Reset();
	BoneTimes.Reset();
	BoneRows.Reset();
	BoneIntervals.Reset();
	// The first track with two or more keys sets the common times. Tracks with none or one go to
	// OwnBones, so the packed data has at least two frames.
	const FBoneTrack* Timeline = nullptr;
	for (const FBoneTrack& Track : BoneTracks)
		if (Track.Num >= 2 && !Timeline)
			Timeline = &Track;
	for (int32 Index = 0; Index < BoneTracks.Num(); ++Index)
	{
		const FBoneTrack& Track = BoneTracks[Index];
		bool bShared = Timeline && Track.Num == Timeline->Num;
		// Times must be exactly equal, as the shared path reads only the one list; a track that
		// differs in a single key keeps its own window.
		for (int32 Key = 0; bShared && Key < Track.Num; ++Key)
			bShared = Track.Keys[Key].Time == Timeline->Keys[Key].Time;
		(bShared ? SharedBones : OwnBones).Add(Index);
	}
	if (SharedBones.IsEmpty())
		return;
	const int32 Frames = Timeline->Num;
	const int32 Width = SharedBones.Num();
	// The loops below write every element, so the arrays need no initial values. With 3 frames and
	// 4 bones there are 12 rotations and 8 intervals, and frame 2 of bone 1 sits at 2 * 4 + 1 = 9.
	BoneTimes.SetNumUninitialized(Frames);
	BoneRows.SetNumUninitialized(Frames * Width);
	BoneIntervals.SetNumUninitialized((Frames - 1) * Width);
	for (int32 Frame = 0; Frame < Frames; ++Frame)
		BoneTimes[Frame] = Timeline->Keys[Frame].Time;
	for (int32 J = 0; J < Width; ++J)
	{
		const FKelQuatCurveKey* Keys = BoneTracks[SharedBones[J]].Keys;
		for (int32 Frame = 0; Frame < Frames; ++Frame)
			BoneRows[Frame * Width + J] = Keys[Frame].Value;
		for (int32 Frame = 0; Frame + 1 < Frames; ++Frame)
			BoneIntervals[Frame * Width + J] = SlerpTerms(Keys[Frame].Value, Keys[Frame + 1].Value);
	}
}

// Packs the curves as PackSharedBones packs the bones, with a timeline of their own. No intervals
// are stored, because a linear blend has nothing costly to work out ahead.
void FKelMotionSampler::PackSharedCurves()
{
	SharedCurves.Reset();
	OwnCurves.Reset();
	CurveTimes.Reset();
	CurveRows.Reset();
	const FCurveTrack* Timeline = nullptr;
	for (const FCurveTrack& Track : CurveTracks)
		if (Track.Num >= 2 && !Timeline)
			Timeline = &Track;
	for (int32 Index = 0; Index < CurveTracks.Num(); ++Index)
	{
		const FCurveTrack& Track = CurveTracks[Index];
		bool bShared = Timeline && Track.Num == Timeline->Num;
		for (int32 Key = 0; bShared && Key < Track.Num; ++Key)
			bShared = Track.Keys[Key].Time == Timeline->Keys[Key].Time;
		(bShared ? SharedCurves : OwnCurves).Add(Index);
	}
	if (SharedCurves.IsEmpty())
		return;
	const int32 Frames = Timeline->Num;
	const int32 Width = SharedCurves.Num();
	CurveTimes.SetNumUninitialized(Frames);
	CurveRows.SetNumUninitialized(Frames * Width);
	for (int32 Frame = 0; Frame < Frames; ++Frame)
		CurveTimes[Frame] = Timeline->Keys[Frame].Time;
	for (int32 J = 0; J < Width; ++J)
	{
		const FRichCurveKey* Keys = CurveTracks[SharedCurves[J]].Keys;
		for (int32 Frame = 0; Frame < Frames; ++Frame)
			CurveRows[Frame * Width + J] = Keys[Frame].Value;
	}
}

void FKelMotionSampler::ResetCursor(FKelMotionCursor& Cursor) const
{
	// Emptied before it is sized, because SetNum alone would keep the existing windows and their
	// copied keys.
	Cursor.Bones.Reset();
	Cursor.Bones.SetNum(BoneSource.Num());
	Cursor.Curves.Reset();
	Cursor.Curves.SetNum(CurveSource.Num());
	for (FKelMotionCurveWindow& Root : Cursor.Root)
		Root = FKelMotionCurveWindow();
	Cursor.BoneTimeline = FKelMotionTimelineWindow();
	Cursor.CurveTimeline = FKelMotionTimelineWindow();
}

void FKelMotionSampler::Sample(float Time, FKelMotionCursor& Cursor, FKelMotionPose& Pose) const
{
	// Catches a new cursor, or one made for a profile with other entry counts.
	if (Cursor.Bones.Num() != BoneSource.Num() || Cursor.Curves.Num() != CurveSource.Num())
		ResetCursor(Cursor);
	const int32 NumBones = BoneSource.Num();
	const int32 NumCurves = CurveSource.Num();
	if (Pose.BoneRotations.Num() != NumBones)
		Pose.BoneRotations.SetNum(NumBones);
	if (Pose.CurveValues.Num() != NumCurves)
		Pose.CurveValues.SetNum(NumCurves);
	Pose.Time = Time;
	Pose.Weight = 1.0f;

	FQuat4d* Rotations = Pose.BoneRotations.GetData();
	FKelMotionBoneWindow* BoneWindows = Cursor.Bones.GetData();
	const FBoneTrack* Bones = BoneTracks.GetData();
	FKelMotionCurveWindow* CurveWindows = Cursor.Curves.GetData();
	const FCurveTrack* Curves = CurveTracks.GetData();
	// The keys of every own window this sample leaves, asked for at once, so
	// their reads overlap rather than wait one after another behind the
	// interpolations.
	for (const int32 Index : OwnBones)
	{
		const FKelMotionBoneWindow& W = BoneWindows[Index];
		// Holds only when Time has left the window and another one follows. After Low 3 the next
		// window uses keys 4 and 5. Prefetching is a hint and changes no result.
		if (W.Low != INDEX_NONE && Time >= W.T1 && W.Low + 2 < Bones[Index].Num)
		{
			FPlatformMisc::Prefetch(Bones[Index].Keys + W.Low + 1);
			FPlatformMisc::Prefetch(Bones[Index].Keys + W.Low + 2);
		}
	}
	for (const int32 Index : OwnCurves)
	{
		const FKelMotionCurveWindow& W = CurveWindows[Index];
		if (W.Low != INDEX_NONE && Time >= W.T1 && W.Low + 2 < Curves[Index].Num)
			FPlatformMisc::Prefetch(Curves[Index].Keys + W.Low + 2);
	}

	// A bone or curve the record lacks has an empty track: the identity, 0.
	SampleSharedBones(Time, Cursor, Rotations);
	// SharedBones and OwnBones split the slots between them, so these writes complete the array
	// without touching the shared results.
	for (const int32 Index : OwnBones)
		Rotations[Index] = EvaluateQuat(Bones[Index], Time, BoneWindows[Index]);
	// Each axis has its own track and window. Without a body record all three are empty and the
	// position is zero.
	Pose.RootPosition = FVector(double(EvaluateRich(RootTracks[0], Time, Cursor.Root[0])),
	                            double(EvaluateRich(RootTracks[1], Time, Cursor.Root[1])),
	                            double(EvaluateRich(RootTracks[2], Time, Cursor.Root[2])));

	float* Values = Pose.CurveValues.GetData();
	const float* Multipliers = CurveMultiplier.GetData();
	const float* Offsets = CurveOffset.GetData();
	SampleSharedCurves(Time, Cursor, Values);
	for (const int32 Index : OwnCurves)
		Values[Index] = EvaluateRich(Curves[Index], Time, CurveWindows[Index]);
	// Runs after both paths have written their raw values. With multiplier 2 and offset 0.1, a
	// value of 0.5 becomes 1.1, and an unresolved curve, being 0, comes out as 0.1.
	for (int32 Index = 0; Index < NumCurves; ++Index)
		Values[Index] = Values[Index] * Multipliers[Index] + Offsets[Index];
}

namespace
{
// The cache lines of Bytes at Data, asked for ahead of their use.
void PrefetchRange(const void* Data, SIZE_T Bytes)
{
	const char* Byte = static_cast<const char*>(Data);
	// Steps by 64 bytes: a row of 24 rotations at 32 bytes each takes 12 requests.
	for (SIZE_T Offset = 0; Offset < Bytes; Offset += 64)
		FPlatformMisc::Prefetch(Byte + Offset);
}
} // namespace

// Follows EvaluateQuat's rules for the ends, the last window and the key hits, but decides them
// once for the whole row. The two must stay alike, or a bone's motion would depend on whether its
// key times match the others'.
void FKelMotionSampler::SampleSharedBones(float Time, FKelMotionCursor& Cursor, FQuat4d* Rotations) const
{
	const int32 Width = SharedBones.Num();
	if (Width == 0)
		return;
	const int32 Frames = BoneTimes.Num();
	const int32* Targets = SharedBones.GetData();
	FKelMotionTimelineWindow& T = Cursor.BoneTimeline;
	if (!(T.Low != INDEX_NONE && T.T0 <= Time && (Time < T.T1 || (T.bLastWindow && Time <= T.T1))))
	{
		if (!(Time >= BoneTimes[0] && Time <= BoneTimes[Frames - 1]))
		{
			// The first row serves both ends, as in EvaluateQuat, and the cursor's window stays as
			// it was.
			for (int32 J = 0; J < Width; ++J)
				Rotations[Targets[J]] = BoneRows[J];
			return;
		}
		int32 Low = T.Low;
		StepTimes(BoneTimes.GetData(), Frames, Time, Low);
		T.Low = Low;
		T.T0 = BoneTimes[Low];
		T.T1 = BoneTimes[Low + 1];
		T.bLastWindow = Low == Frames - 2;
		// The next window's rows, while this one's are read.
		if (Low + 2 < Frames)
		{
			// Row Low + 1 is already read as this window's end, so the next window adds only row
			// Low + 2 and the terms of interval Low + 1.
			PrefetchRange(&BoneRows[(Low + 2) * Width], Width * sizeof(FQuat4d));
			PrefetchRange(&BoneIntervals[(Low + 1) * Width], Width * sizeof(FSlerpTerms));
		}
	}
	const FQuat4d* Row0 = &BoneRows[T.Low * Width];
	const FQuat4d* Row1 = Row0 + Width;
	if (FMath::Abs(Time - T.T0) <= KeyHitTolerance)
	{
		for (int32 J = 0; J < Width; ++J)
			Rotations[Targets[J]] = Row0[J];
	}
	else if (FMath::Abs(Time - T.T1) <= KeyHitTolerance)
	{
		for (int32 J = 0; J < Width; ++J)
			Rotations[Targets[J]] = Row1[J];
	}
	else
	{
		const FSlerpTerms* Terms = &BoneIntervals[T.Low * Width];
		// One weight serves the whole row, worked out in float as in EvaluateQuat so that both
		// paths round alike.
		const double Alpha = double((Time - T.T0) / (T.T1 - T.T0));
		for (int32 J = 0; J < Width; ++J)
			Rotations[Targets[J]] = Interpolate(Row0[J], Row1[J], Terms[J].Omega, Terms[J].InvSin, Alpha);
	}
}

// The row form of EvaluateRich: one window and one weight for all the packed curves. Both ends are
// handled before the window, so it needs no flag for the last one.
void FKelMotionSampler::SampleSharedCurves(float Time, FKelMotionCursor& Cursor, float* Values) const
{
	const int32 Width = SharedCurves.Num();
	if (Width == 0)
		return;
	const int32 Frames = CurveTimes.Num();
	const int32* Targets = SharedCurves.GetData();
	// As FRichCurve::Eval: the first key's value up to its time, the last's
	// from its time on.
	if (!(Time > CurveTimes[0]))
	{
		for (int32 J = 0; J < Width; ++J)
			Values[Targets[J]] = CurveRows[J];
		return;
	}
	if (Time >= CurveTimes[Frames - 1])
	{
		const float* Last = &CurveRows[(Frames - 1) * Width];
		for (int32 J = 0; J < Width; ++J)
			Values[Targets[J]] = Last[J];
		return;
	}
	FKelMotionTimelineWindow& T = Cursor.CurveTimeline;
	if (!(T.Low != INDEX_NONE && T.T0 <= Time && Time < T.T1))
	{
		int32 Low = T.Low;
		StepTimes(CurveTimes.GetData(), Frames, Time, Low);
		T.Low = Low;
		T.T0 = CurveTimes[Low];
		T.T1 = CurveTimes[Low + 1];
		if (Low + 2 < Frames)
			PrefetchRange(&CurveRows[(Low + 2) * Width], Width * sizeof(float));
	}
	const float* Row0 = &CurveRows[T.Low * Width];
	const float* Row1 = Row0 + Width;
	const float Span = T.T1 - T.T0;
	if (Span <= 0.0f)
	{
		for (int32 J = 0; J < Width; ++J)
			Values[Targets[J]] = Row1[J];
		return;
	}
	// From a window of 1.0 to 1.5, Time 1.2 gives a weight of about 0.4, so values 0 and 1 blend
	// to about 0.4.
	const float Alpha = (Time - T.T0) / Span;
	for (int32 J = 0; J < Width; ++J)
		Values[Targets[J]] = FMath::Lerp(Row0[J], Row1[J], Alpha);
}

// Counts the profile entries for which Prepare found no slot, which is all of them when it was
// given no body. Each one samples as the identity.
int32 FKelMotionSampler::NumUnresolvedBones() const
{
	int32 Count = 0;
	for (const int32 Source : BoneSource)
		Count += Source == INDEX_NONE ? 1 : 0;
	return Count;
}

// Counts the same for curves; such an entry samples as its offset alone.
int32 FKelMotionSampler::NumUnresolvedCurves() const
{
	int32 Count = 0;
	for (const int32 Source : CurveSource)
		Count += Source == INDEX_NONE ? 1 : 0;
	return Count;
}

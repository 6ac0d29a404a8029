#include "KelMotionSampler.h"

#include "KelHuman_Skeleton.h"
#include "KelMotionProfile.h"
#include "Math/UnrealMathUtility.h"

#include <algorithm>

namespace
{
// FKelQuatCurve's bisection tolerance inside the keys.
constexpr float KeyHitTolerance = 0.0001f;
constexpr double MinSquaredSize = double(1e-8f);

int32 FindIgnoringCase(const TArray<FString>& Names, const FString& Name)
{
	for (int32 Index = 0; Index < Names.Num(); ++Index)
		if (Names[Index].Equals(Name, ESearchCase::IgnoreCase))
			return Index;
	return INDEX_NONE;
}

const KelHuman_Skeleton& Tables()
{
	static const KelHuman_Skeleton Skeleton;
	return Skeleton;
}

// The record's slot of a service bone: by name, else by its mannequin name.
int32 ResolveBone(const FKelBodyData& Body, const FString& Source)
{
	const int32 Direct = FindIgnoringCase(Body.names, Source);
	if (Direct != INDEX_NONE)
		return Direct;
	const int32 InTree = FindIgnoringCase(Tables().dmTree, Source);
	return InTree == INDEX_NONE ? INDEX_NONE : FindIgnoringCase(Body.names, Tables().ueTree[InTree]);
}

int32 ResolveCurve(const FKelFaceData& Face, const FString& Source)
{
	if (Face.names.Num() > 0)
		return FindIgnoringCase(Face.names, Source);
	const int32 Slot = FindIgnoringCase(Tables().faceCurveNames, Source);
	return Slot != INDEX_NONE && Slot < Face.curves.Num() ? Slot : INDEX_NONE;
}

// The window's first key: the last key not later than Time, at most Num - 2
// (Time lies within the keys). A cursor ahead of Time is found again.
template <typename KeyT> int32 StepWindow(const KeyT* Data, int32 Num, float Time, int32& Cursor)
{
	int32 Index = Cursor;
	if (Index < 0 || Index > Num - 2 || Data[Index].Time > Time)
	{
		const KeyT* Next = std::upper_bound(Data, Data + Num, Time, [](float T, const KeyT& K) { return T < K.Time; });
		Index = FMath::Clamp(int32(Next - Data) - 1, 0, Num - 2);
	}
	while (Index < Num - 2 && Data[Index + 1].Time <= Time)
		++Index;
	Cursor = Index;
	return Index;
}

FQuat4d EvaluateQuat(const FKelQuatCurve& Curve, float Time, int32& Cursor)
{
	const int32 Num = Curve.Keys.Num();
	if (Num == 0)
		return FQuat4d::Identity;
	const FKelQuatCurveKey* Data = Curve.Keys.GetData();
	if (Num == 1)
		return FMath::Abs(Time - Data[0].Time) > FKelMotionSampler::OneKeyTolerance ? FQuat4d::Identity : Data[0].Value;
	if (!(Time >= Data[0].Time && Time <= Data[Num - 1].Time))
		return Data[0].Value;
	const int32 Low = StepWindow(Data, Num, Time, Cursor);
	const FKelQuatCurveKey& K0 = Data[Low];
	const FKelQuatCurveKey& K1 = Data[Low + 1];
	if (FMath::Abs(Time - K0.Time) <= KeyHitTolerance)
		return K0.Value;
	if (FMath::Abs(Time - K1.Time) <= KeyHitTolerance)
		return K1.Value;
	const float Alpha = (Time - K0.Time) / (K1.Time - K0.Time);
	const FQuat4d Q = FQuat4d::Slerp_NotNormalized(K0.Value, K1.Value, double(Alpha));
	const double S = Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W;
	if (S < MinSquaredSize)
		return FQuat4d::Identity;
	const double Root = FMath::Sqrt(S);
	return FQuat4d(Q.X / Root, Q.Y / Root, Q.Z / Root, Q.W / Root);
}

float EvaluateRich(const FRichCurve& Curve, float Time, int32& Cursor)
{
	const int32 Num = Curve.Keys.Num();
	if (Num == 0)
		return 0.0f;
	const FRichCurveKey* Data = Curve.Keys.GetData();
	if (!(Time > Data[0].Time))
		return Data[0].Value;
	if (Time >= Data[Num - 1].Time)
		return Data[Num - 1].Value;
	const int32 Low = StepWindow(Data, Num, Time, Cursor);
	const FRichCurveKey& Prev = Data[Low];
	const FRichCurveKey& Next = Data[Low + 1];
	const float Span = Next.Time - Prev.Time;
	if (Span <= 0.0f)
		return Next.Value;
	return FMath::Lerp(Prev.Value, Next.Value, (Time - Prev.Time) / Span);
}
} // namespace

void FKelMotionSampler::Prepare(const FKelBodyData* Body, const FKelFaceData* Face, const UKelMotionProfile& Profile)
{
	BodyRecord = Body;
	FaceRecord = Face;
	BoneSource.Reset();
	CurveSource.Reset();
	CurveMultiplier.Reset();
	CurveOffset.Reset();
	for (const FKelMotionBoneMap& Map : Profile.Entries.Bones)
		BoneSource.Add(Body ? ResolveBone(*Body, Map.Source) : INDEX_NONE);
	for (const FKelMotionCurveMap& Map : Profile.Entries.Curves)
	{
		CurveSource.Add(Face ? ResolveCurve(*Face, Map.Source) : INDEX_NONE);
		CurveMultiplier.Add(Map.Multiplier);
		CurveOffset.Add(Map.Offset);
	}
	Duration = FMath::Max(Body ? Body->totalTime : 0.0f, Face ? Face->totalTime : 0.0f);
}

void FKelMotionSampler::ResetCursor(FKelMotionCursor& Cursor) const
{
	Cursor.Bones.SetNumZeroed(BoneSource.Num());
	Cursor.Curves.SetNumZeroed(CurveSource.Num());
	for (int32& Index : Cursor.Bones)
		Index = 0;
	for (int32& Index : Cursor.Curves)
		Index = 0;
	Cursor.Root[0] = Cursor.Root[1] = Cursor.Root[2] = 0;
}

void FKelMotionSampler::Sample(float Time, FKelMotionCursor& Cursor, FKelMotionPose& Pose) const
{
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
	int32* BoneCursors = Cursor.Bones.GetData();
	for (int32 Index = 0; Index < NumBones; ++Index)
	{
		const int32 Source = BoneSource[Index];
		Rotations[Index] = Source == INDEX_NONE ? FQuat4d::Identity
		                                        : EvaluateQuat(BodyRecord->curves[Source], Time, BoneCursors[Index]);
	}
	if (BodyRecord)
	{
		const FVectorCurve& Root = BodyRecord->hipsPosCurve;
		Pose.RootPosition = FVector(double(EvaluateRich(Root.FloatCurves[0], Time, Cursor.Root[0])),
		                            double(EvaluateRich(Root.FloatCurves[1], Time, Cursor.Root[1])),
		                            double(EvaluateRich(Root.FloatCurves[2], Time, Cursor.Root[2])));
	}
	else
		Pose.RootPosition = FVector(0.0, 0.0, 0.0);

	float* Values = Pose.CurveValues.GetData();
	int32* CurveCursors = Cursor.Curves.GetData();
	for (int32 Index = 0; Index < NumCurves; ++Index)
	{
		const int32 Source = CurveSource[Index];
		const float Value = Source == INDEX_NONE
		                        ? 0.0f
		                        : EvaluateRich(FaceRecord->curves[Source].FloatCurve, Time, CurveCursors[Index]);
		Values[Index] = Value * CurveMultiplier[Index] + CurveOffset[Index];
	}
}

int32 FKelMotionSampler::NumUnresolvedBones() const
{
	int32 Count = 0;
	for (const int32 Source : BoneSource)
		Count += Source == INDEX_NONE ? 1 : 0;
	return Count;
}

int32 FKelMotionSampler::NumUnresolvedCurves() const
{
	int32 Count = 0;
	for (const int32 Source : CurveSource)
		Count += Source == INDEX_NONE ? 1 : 0;
	return Count;
}

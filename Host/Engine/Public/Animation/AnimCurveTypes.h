// Key curves of the engine's animation data: FFloatCurve (a named-curve
// wrapper around one FRichCurve) and FVectorCurve (three channels X, Y, Z).
// Both are copyable values that own their keys. And the curve values a pose
// carries through an evaluation, FBlendedCurve: one weight per curve the
// bone container evaluates, addressed by the curve's smart-name UID
// (Animation/SmartName.h) through the container's UID table; a weight is
// valid once set. The curve set points at its bone container's table (the
// container outlives it) and is used by one thread at a time.
//
// Each channel is an FRichCurve (Curves/RichCurve.h): keys of float times and
// values, linear between them, clamped outside them, updated within a
// tolerance of 1e-4 s.
#pragma once

#include "Animation/AnimTypes.h"
#include "Animation/Skeleton.h"
#include "BoneContainer.h"
#include "CoreTypes.h"
#include "Curves/RichCurve.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"

// One float channel over time (a blend-shape weight, a control value).
struct FFloatCurve
{
	FRichCurve FloatCurve;

	// Key NewKey at CurrentTime (tolerance 1e-4 s; see the header comment).
	void UpdateOrAddKey(float NewKey, float CurrentTime) { FloatCurve.UpdateOrAddKey(CurrentTime, NewKey); }
	float Evaluate(float CurrentTime) const { return FloatCurve.Eval(CurrentTime); }
	int32 GetNumKeys() const { return FloatCurve.GetNumKeys(); }
	const TArray<FRichCurveKey>& GetKeys() const { return FloatCurve.Keys; }
};

// A 3D vector over time, as three independent float channels.
struct FVectorCurve
{
	enum class EIndex : int32
	{
		X = 0,
		Y,
		Z,
		Max,
	};

	FRichCurve FloatCurves[3];

	// Keys each component, narrowed to float, at CurrentTime (tolerance
	// 1e-4 s per channel).
	void UpdateOrAddKey(const FVector& NewKey, float CurrentTime)
	{
		FloatCurves[0].UpdateOrAddKey(CurrentTime, float(NewKey.X));
		FloatCurves[1].UpdateOrAddKey(CurrentTime, float(NewKey.Y));
		FloatCurves[2].UpdateOrAddKey(CurrentTime, float(NewKey.Z));
	}
	// Each channel's value times BlendWeight (an empty channel gives 0).
	FVector Evaluate(float CurrentTime, float BlendWeight = 1.0f) const
	{
		return FVector(double(FloatCurves[0].Eval(CurrentTime) * BlendWeight),
		               double(FloatCurves[1].Eval(CurrentTime) * BlendWeight),
		               double(FloatCurves[2].Eval(CurrentTime) * BlendWeight));
	}
	// Keys of the channel with the most (the channels keyed together have
	// equal counts).
	int32 GetNumKeys() const
	{
		return FMath::Max(FloatCurves[0].GetNumKeys(),
		                  FMath::Max(FloatCurves[1].GetNumKeys(), FloatCurves[2].GetNumKeys()));
	}
	int32 GetNumKeys(EIndex Channel) const { return FloatCurves[int32(Channel)].GetNumKeys(); }
};

// Host difference: the validity bits are a byte per curve (the host has no
// TBitArray), and the allocator parameter is a tag the host's arrays ignore.
template <typename InAllocator> struct FBaseBlendedCurve
{
	using Allocator = InAllocator;

	TArray<float> CurveWeights;
	TArray<uint8> ValidCurveWeights;
	TArray<uint16> const* UIDToArrayIndexLUT{nullptr};
	uint16 NumValidCurveCount{0};

	FBaseBlendedCurve() {}

	// One zero, invalid weight per curve RequiredBones evaluates.
	void InitFrom(const FBoneContainer& RequiredBones)
	{
		UIDToArrayIndexLUT = &RequiredBones.GetUIDToArrayLookupTable();
		NumValidCurveCount = (uint16)RequiredBones.GetUIDToArrayIndexLookupTableValidCount();
		CurveWeights.Reset();
		CurveWeights.AddZeroed(NumValidCurveCount);
		ValidCurveWeights.Reset();
		ValidCurveWeights.AddZeroed(NumValidCurveCount);
		bInitialized = true;
	}

	void InitFrom(const FBaseBlendedCurve<Allocator>& InCurveToInitFrom)
	{
		if (&InCurveToInitFrom != this)
		{
			check(InCurveToInitFrom.UIDToArrayIndexLUT != nullptr);
			UIDToArrayIndexLUT = InCurveToInitFrom.UIDToArrayIndexLUT;
			NumValidCurveCount = InCurveToInitFrom.NumValidCurveCount;
			CurveWeights.Reset();
			CurveWeights.AddZeroed(NumValidCurveCount);
			ValidCurveWeights.Reset();
			ValidCurveWeights.AddZeroed(NumValidCurveCount);
			bInitialized = true;
		}
	}

	// Sets the curve's weight; a curve the container does not evaluate is
	// left out.
	void Set(USkeleton::AnimCurveUID InUid, float InValue)
	{
		check(bInitialized);
		const int32 ArrayIndex = GetArrayIndexByUID(InUid);
		if (ArrayIndex != INDEX_NONE)
		{
			CurveWeights[ArrayIndex] = InValue;
			ValidCurveWeights[ArrayIndex] = 1;
		}
	}

	// The curve's weight; 0 when it is not evaluated.
	float Get(USkeleton::AnimCurveUID InUid) const
	{
		check(bInitialized);
		const int32 ArrayIndex = GetArrayIndexByUID(InUid);
		if (ArrayIndex != INDEX_NONE)
			return CurveWeights[ArrayIndex];
		return 0.f;
	}

	// The curve's weight and whether it was set; InDefaultValue when not.
	float Get(USkeleton::AnimCurveUID InUid, bool& OutIsValid, float InDefaultValue = 0.f) const
	{
		check(bInitialized);
		const int32 ArrayIndex = GetArrayIndexByUID(InUid);
		if ((ArrayIndex != INDEX_NONE) && ValidCurveWeights[ArrayIndex])
		{
			OutIsValid = true;
			return CurveWeights[ArrayIndex];
		}
		OutIsValid = false;
		return InDefaultValue;
	}

	int32 GetArrayIndexByUID(USkeleton::AnimCurveUID InUid) const
	{
		const int32 ArrayIndex =
		    (*UIDToArrayIndexLUT).IsValidIndex(InUid) ? int32((*UIDToArrayIndexLUT)[InUid]) : int32(0xffff);
		if (ArrayIndex != 0xffff)
			return ArrayIndex;
		return INDEX_NONE;
	}

	bool IsEnabled(USkeleton::AnimCurveUID InUid) const
	{
		check(bInitialized);
		return (GetArrayIndexByUID(InUid) != INDEX_NONE);
	}

	int32 Num() const { return CurveWeights.Num(); }

	void Empty()
	{
		CurveWeights.Reset();
		ValidCurveWeights.Reset();
		NumValidCurveCount = 0;
		bInitialized = false;
	}

	bool bInitialized{false};

	bool IsValid() const { return UIDToArrayIndexLUT != nullptr && (CurveWeights.Num() == NumValidCurveCount); }
};

struct HOST_API FBlendedCurve : public FBaseBlendedCurve<FAnimStackAllocator>
{
};

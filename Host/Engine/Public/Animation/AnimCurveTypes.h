// Key curves of the engine's animation data: FFloatCurve (a named-curve
// wrapper around one FRichCurve) and FVectorCurve (three channels X, Y, Z).
// Both are copyable values that own their keys.
//
// Each channel is an FRichCurve (Curves/RichCurve.h): keys of float times and
// values, linear between them, clamped outside them, updated within a
// tolerance of 1e-4 s.
#pragma once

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

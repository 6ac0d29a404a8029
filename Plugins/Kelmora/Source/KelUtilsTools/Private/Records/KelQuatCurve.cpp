#include "KelQuatCurve.h"

#include "Math/UnrealMathUtility.h"

namespace
{
using KelQuatCurveConstants::KeyHitTolerance;
using KelQuatCurveConstants::MinSquaredSize;

FQuat4d NormalisedOrIdentity(const FQuat4d& Q)
{
	const double S = Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W;
	if (S >= MinSquaredSize)
	{
		const double Root = FMath::Sqrt(S);
		return FQuat4d(Q.X / Root, Q.Y / Root, Q.Z / Root, Q.W / Root);
	}
	return FQuat4d::Identity;
}
} // namespace

FKelQuatCurve::FKelQuatCurve() = default;
FKelQuatCurve::FKelQuatCurve(const FKelQuatCurve& Other) : Keys(Other.Keys) {}
FKelQuatCurve::FKelQuatCurve(FKelQuatCurve&& Other) noexcept : Keys(std::move(Other.Keys)) {}

FKelQuatCurve& FKelQuatCurve::operator=(const FKelQuatCurve& Other)
{
	if (this != &Other)
		Keys = Other.Keys;
	return *this;
}

FKelQuatCurve& FKelQuatCurve::operator=(FKelQuatCurve&& Other) noexcept
{
	if (this != &Other)
		Keys = std::move(Other.Keys);
	return *this;
}

FKelQuatCurve::~FKelQuatCurve() = default;

FQuat4d FKelQuatCurve::Evaluate(float Time, float Tolerance) const
{
	const int32 Num = Keys.Num();
	if (Num == 0)
		return FQuat4d::Identity;
	const FKelQuatCurveKey* Data = Keys.GetData();
	if (Num == 1 && FMath::Abs(Time - Data[0].Time) > Tolerance)
		return FQuat4d::Identity;
	if (Time >= Data[0].Time && Time <= Data[Num - 1].Time)
		return halfSearch(Time, Keys, 0, Num - 1, KeyHitTolerance);
	// Outside the keys, at either end, the first key's rotation.
	return Data[0].Value;
}

// The bisection is written as a loop: each pass is one level of the
// recursive form (test Low, test High, interpolate a window of two keys, or
// descend into one half with the fixed tolerance), and every recursive call
// is in tail position, so the results are identical.
FQuat4d FKelQuatCurve::halfSearch(float Time, const TArray<FKelQuatCurveKey>& Keys, int32 Low, int32 High,
                                  float Tolerance)
{
	const FKelQuatCurveKey* Data = Keys.GetData();
	for (;;)
	{
		const FKelQuatCurveKey& LowKey = Data[Low];
		const FKelQuatCurveKey& HighKey = Data[High];
		if (FMath::Abs(Time - LowKey.Time) <= Tolerance)
			return LowKey.Value;
		if (FMath::Abs(Time - HighKey.Time) <= Tolerance)
			return HighKey.Value;
		if (High - Low == 1)
		{
			const float Alpha = (Time - LowKey.Time) / (HighKey.Time - LowKey.Time);
			return NormalisedOrIdentity(FQuat4d::Slerp_NotNormalized(LowKey.Value, HighKey.Value, double(Alpha)));
		}
		const int32 Mid = (Low + High) / 2;
		if (Time >= Data[Mid].Time)
			Low = Mid;
		else
			High = Mid;
		Tolerance = KeyHitTolerance;
	}
}

void FKelQuatCurve::UpdateOrAddKey(float Time, const FQuat4d& Value, float Tolerance)
{
	const int32 Num = Keys.Num();
	if (Num == 0)
	{
		Keys.Emplace(Time, Value);
		return;
	}
	const float FirstTime = Keys[0].Time;
	if (FMath::Abs(Time - FirstTime) > Tolerance && Time < FirstTime)
	{
		Keys.Insert(FKelQuatCurveKey(Time, Value), 0);
		return;
	}
	const float LastTime = Keys[Num - 1].Time;
	if (FMath::Abs(Time - LastTime) > Tolerance && Time > LastTime)
	{
		Keys.Emplace(Time, Value);
		return;
	}
	for (int32 i = 0; i < Num; ++i)
	{
		if (FMath::Abs(Time - Keys[i].Time) <= Tolerance)
		{
			Keys[i].Value = Value;
			return;
		}
		if (i < Num - 1 && Time < Keys[i + 1].Time)
		{
			Keys.Insert(FKelQuatCurveKey(Time, Value), i + 1);
			return;
		}
	}
}

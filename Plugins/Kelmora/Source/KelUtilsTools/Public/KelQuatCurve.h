// The rotation track of one bone: FKelQuatCurveKey (one time-stamped rotation)
// and FKelQuatCurve (the keys, ascending in time, sampled at any time).
//
// Ownership: a curve owns its keys; copies are deep and independent.
//
// Evaluate(Time, Tolerance) never allocates and costs O(log n):
//  - no keys: the identity rotation;
//  - one key: its rotation when |Time - key time| <= Tolerance, else the
//    identity (Tolerance serves only here);
//  - Time inside [first key time, last key time]: halfSearch with tolerance
//    1e-4 s, i.e. a key's rotation unchanged when Time lies within 1e-4 s of
//    it (of two such keys, the one the bisection meets first; of the two
//    ends of one window, the lower), else the normalised spherical
//    interpolation between the two keys around Time;
//  - Time before the first key or after the last (or NaN): the FIRST key's
//    rotation, at both ends.
// Interpolation: Alpha = (Time - T0) / (T1 - T0) in single precision, then
// FQuat4d::Slerp_NotNormalized(Q0, Q1, Alpha), then division of each
// component by the square root of the sum of squares; a sum of squares below
// 1e-8 gives the identity.
//
// UpdateOrAddKey(Time, Value, Tolerance) keeps the keys ascending; a key that
// takes a new Value keeps its own time:
//  - a Time more than Tolerance before the first key is inserted first, one
//    more than Tolerance after the last is appended (constant time: keys that
//    arrive in ascending time never scan);
//  - otherwise the scan visits the first key and then every key not later
//    than Time, in order: the first visited key within Tolerance takes Value;
//    if none is, the new key goes right after the last visited key. So a Time
//    up to Tolerance AFTER an inner key updates it, while one up to Tolerance
//    BEFORE an inner key (and more than Tolerance after its predecessor)
//    becomes a key of its own; a Time within Tolerance of the first key, on
//    either side, updates the first key.
//  A NaN Time changes nothing.
//
// halfSearch(Time, Keys, Low, High, Tolerance) requires Keys ascending,
// 0 <= Low <= High < Keys.Num(), Keys[Low].Time <= Time <= Keys[High].Time,
// and, when Low == High, |Time - Keys[Low].Time| <= Tolerance. Tolerance
// applies to the first step only; the narrower windows use 1e-4 s.
//
// No locks: a curve must not change while another thread reads it.
#pragma once

#include "Containers/Array.h"
#include "CoreTypes.h"
#include "KelUtilsTools.h"
#include "Math/Quat.h"

#include "KelQuatCurve.generated.h"

// The curve's fixed numbers, for code that must sample exactly as it does.
namespace KelQuatCurveConstants
{
// The bisection's tolerance below its first step, in seconds.
inline constexpr float KeyHitTolerance = 0.0001f;
// Squared sizes below this normalise to the identity (1e-8 as a float).
inline constexpr double MinSquaredSize = double(1e-8f);
} // namespace KelQuatCurveConstants

USTRUCT()
struct FKelQuatCurveKey
{
	GENERATED_BODY()

	// Key time in seconds from the start of the motion.
	float Time = 0.0f;
	// Bone rotation at that time.
	FQuat4d Value = FQuat4d::Identity;

	FKelQuatCurveKey() = default;
	FKelQuatCurveKey(float InTime, const FQuat4d& InValue) : Time(InTime), Value(InValue) {}
	FKelQuatCurveKey(const FKelQuatCurveKey&) = default;
	FKelQuatCurveKey& operator=(const FKelQuatCurveKey&) = default;
	virtual ~FKelQuatCurveKey() {}
};

USTRUCT()
struct KELUTILSTOOLS_API FKelQuatCurve
{
	GENERATED_BODY()

	// Ascending by Time; add keys through UpdateOrAddKey to keep it so.
	TArray<FKelQuatCurveKey> Keys;

	FKelQuatCurve();
	FKelQuatCurve(const FKelQuatCurve& Other);
	FKelQuatCurve(FKelQuatCurve&& Other) noexcept;
	FKelQuatCurve& operator=(const FKelQuatCurve& Other);
	FKelQuatCurve& operator=(FKelQuatCurve&& Other) noexcept;
	virtual ~FKelQuatCurve();

	FQuat4d Evaluate(float Time, float Tolerance) const;
	void UpdateOrAddKey(float Time, const FQuat4d& Value, float Tolerance);

	static FQuat4d halfSearch(float Time, const TArray<FKelQuatCurveKey>& Keys, int32 Low, int32 High, float Tolerance);
};

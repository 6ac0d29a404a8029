// FRichCurve: one float channel of keys over time, and FRichCurveKey, one
// (Time, Value) key. A curve is a copyable value that owns its keys.
//
// Keys are (Time, Value) pairs of floats kept in ascending order of Time.
// Evaluation is linear between neighbouring keys and clamped outside them:
// before the first key the first value, after the last the last value; an
// empty curve gives the caller's default (0 unless given). A NaN time gives
// the first value. Only linear interpolation is offered (no tangents).
//
// UpdateOrAddKey: when a key lies within the tolerance of the time (1e-4 s by
// default, |key time - time| <= tolerance), the earliest such key takes the
// new value and keeps its own time; otherwise a key is inserted at its place
// in time order. A time later than the last key by more than the tolerance is
// appended without a search, so keys arriving in ascending time cost constant
// time each; any other time costs a binary search and an array insertion.
#pragma once

#include "Containers/Array.h"
#include "CoreTypes.h"
#include "Math/UnrealMathUtility.h"

#include <algorithm>

struct FRichCurveKey
{
	float Time = 0.0f;
	float Value = 0.0f;

	constexpr FRichCurveKey() = default;
	constexpr FRichCurveKey(float InTime, float InValue) : Time(InTime), Value(InValue) {}
	constexpr bool operator==(const FRichCurveKey& Other) const { return Time == Other.Time && Value == Other.Value; }
	constexpr bool operator!=(const FRichCurveKey& Other) const { return !(*this == Other); }
};

struct FRichCurve
{
	// Ascending by Time; change only through the members below to keep it so.
	TArray<FRichCurveKey> Keys;

	int32 GetNumKeys() const { return Keys.Num(); }
	bool IsEmpty() const { return Keys.IsEmpty(); }
	void Reset() { Keys.Empty(); }

	// Inserts a key in time order, after any keys of the same time. Returns
	// its index.
	int32 AddKey(float InTime, float InValue)
	{
		if (Keys.IsEmpty() || InTime >= Keys.Last().Time)
			return Keys.Emplace(InTime, InValue);
		const FRichCurveKey* const First = Keys.GetData();
		const FRichCurveKey* const It = std::upper_bound(First, First + Keys.Num(), InTime,
		                                                 [](float T, const FRichCurveKey& K) { return T < K.Time; });
		const int32 Index = int32(It - First);
		Keys.Insert(FRichCurveKey(InTime, InValue), Index);
		return Index;
	}

	// Sets the value of the key within KeyTimeTolerance of InTime, or adds a
	// key. Returns the index of the key set or added.
	int32 UpdateOrAddKey(float InTime, float InValue, float KeyTimeTolerance = KINDA_SMALL_NUMBER)
	{
		if (Keys.IsEmpty() || InTime - Keys.Last().Time > KeyTimeTolerance)
			return Keys.Emplace(InTime, InValue);
		const FRichCurveKey* const First = Keys.GetData();
		const float Earliest = InTime - KeyTimeTolerance;
		const FRichCurveKey* const It = std::lower_bound(First, First + Keys.Num(), Earliest,
		                                                 [](const FRichCurveKey& K, float T) { return K.Time < T; });
		// The subtraction above may round a key that lies just within the
		// tolerance out of the search, so its predecessor is tried too.
		const int32 Found = int32(It - First);
		for (int32 Index = FMath::Max(Found - 1, 0); Index <= Found && Index < Keys.Num(); ++Index)
		{
			if (FMath::Abs(Keys[Index].Time - InTime) <= KeyTimeTolerance)
			{
				Keys[Index].Value = InValue;
				return Index;
			}
		}
		return AddKey(InTime, InValue);
	}

	float Eval(float InTime, float InDefaultValue = 0.0f) const
	{
		const int32 Num = Keys.Num();
		if (Num == 0)
			return InDefaultValue;
		const FRichCurveKey* Data = Keys.GetData();
		if (!(InTime > Data[0].Time))
			return Data[0].Value;
		if (InTime >= Data[Num - 1].Time)
			return Data[Num - 1].Value;
		// First key later than InTime; it has a predecessor, since InTime is
		// past the first key.
		const FRichCurveKey* Next =
		    std::upper_bound(Data, Data + Num, InTime, [](float T, const FRichCurveKey& K) { return T < K.Time; });
		const FRichCurveKey& Prev = Next[-1];
		const float Span = Next->Time - Prev.Time;
		if (Span <= 0.0f)
			return Next->Value;
		const float Alpha = (InTime - Prev.Time) / Span;
		return FMath::Lerp(Prev.Value, Next->Value, Alpha);
	}
};

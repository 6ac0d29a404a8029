// The float and vector key curves: keying (replace within 1e-4 s, insert in
// time order) and linear, clamped evaluation.
#include "Animation/AnimCurveTypes.h"
#include "Support/MathMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

using KelTest::VectorNear;

namespace
{
std::vector<float> TimesOf(const FFloatCurve& C)
{
	std::vector<float> Times;
	for (const FRichCurveKey& K : C.GetKeys())
		Times.push_back(K.Time);
	return Times;
}
std::vector<float> ValuesOf(const FFloatCurve& C)
{
	std::vector<float> Values;
	for (const FRichCurveKey& K : C.GetKeys())
		Values.push_back(K.Value);
	return Values;
}

TEST(FloatCurve, UpdateOrAddKeyReplacesWithinToleranceAndInsertsInOrder)
{
	struct FAdd
	{
		float Time;
		float Value;
	};
	struct FCase
	{
		const char* Name;
		std::vector<FAdd> Adds;
		std::vector<float> Times;
		std::vector<float> Values;
	};
	const FCase Cases[] = {
	    {"ascending", {{0, 1}, {0.5f, 2}, {1, 3}}, {0, 0.5f, 1}, {1, 2, 3}},
	    {"same time replaces", {{0, 1}, {1, 2}, {1, 5}}, {0, 1}, {1, 5}},
	    {"just after the last key replaces it", {{0, 1}, {1, 2}, {1.00005f, 7}}, {0, 1}, {1, 7}},
	    {"just before an inner key replaces it", {{0, 1}, {1, 2}, {2, 3}, {0.99995f, 7}}, {0, 1, 2}, {1, 7, 3}},
	    {"just before the first key replaces it", {{0, 1}, {1, 2}, {-0.00005f, 7}}, {0, 1}, {7, 2}},
	    {"out of order inserts between", {{0, 1}, {0.2f, 2}, {0.1f, 3}}, {0, 0.1f, 0.2f}, {1, 3, 2}},
	    {"earlier than all goes first", {{1, 1}, {2, 2}, {0.5f, 3}}, {0.5f, 1, 2}, {3, 1, 2}},
	    {"2e-4 away is a key of its own", {{1, 1}, {1.0002f, 2}, {0.9998f, 3}}, {0.9998f, 1, 1.0002f}, {3, 1, 2}},
	};
	for (const FCase& C : Cases)
	{
		FFloatCurve Curve;
		for (const FAdd& A : C.Adds)
			Curve.UpdateOrAddKey(A.Value, A.Time);
		EXPECT_EQ(TimesOf(Curve), C.Times) << C.Name;
		EXPECT_EQ(ValuesOf(Curve), C.Values) << C.Name;
		EXPECT_EQ(Curve.GetNumKeys(), int32(C.Times.size())) << C.Name;
	}
}

TEST(FloatCurve, RandomOrderKeysEndUpSorted)
{
	std::mt19937 Rng(3);
	std::vector<int> Frames(300);
	for (int i = 0; i < 300; ++i)
		Frames[size_t(i)] = i;
	std::shuffle(Frames.begin(), Frames.end(), Rng);
	FFloatCurve Curve;
	for (int F : Frames)
		Curve.UpdateOrAddKey(float(F) * 10.0f, float(F) / 30.0f);
	ASSERT_EQ(Curve.GetNumKeys(), 300);
	for (int i = 0; i < 300; ++i)
	{
		EXPECT_EQ(Curve.GetKeys()[i].Time, float(i) / 30.0f);
		EXPECT_EQ(Curve.GetKeys()[i].Value, float(i) * 10.0f);
	}
}

TEST(FloatCurve, EvaluatesLinearlyAndClampsAtTheEnds)
{
	FFloatCurve Curve;
	EXPECT_EQ(Curve.Evaluate(1.0f), 0.0f); // empty
	EXPECT_EQ(Curve.FloatCurve.Eval(1.0f, 42.0f), 42.0f);

	// Keys:      t=1 v=10    t=2 v=20    t=4 v=0
	Curve.UpdateOrAddKey(10.0f, 1.0f);
	Curve.UpdateOrAddKey(20.0f, 2.0f);
	Curve.UpdateOrAddKey(0.0f, 4.0f);
	struct FSample
	{
		float Time;
		float Value;
	};
	const FSample Samples[] = {
	    {-5.0f, 10.0f}, {1.0f, 10.0f}, {1.25f, 12.5f}, {2.0f, 20.0f},
	    {3.0f, 10.0f},  {3.5f, 5.0f},  {4.0f, 0.0f},   {100.0f, 0.0f},
	};
	for (const FSample& S : Samples)
		EXPECT_FLOAT_EQ(Curve.Evaluate(S.Time), S.Value) << "t=" << S.Time;
	EXPECT_EQ(Curve.Evaluate(std::numeric_limits<float>::quiet_NaN()), 10.0f);
}

TEST(VectorCurve, KeysEveryChannelAndEvaluatesWithWeight)
{
	FVectorCurve Curve;
	EXPECT_EQ(Curve.Evaluate(0.0f), FVector::ZeroVector);

	Curve.UpdateOrAddKey(FVector(0, 10, -10), 0.0f);
	Curve.UpdateOrAddKey(FVector(100, 20, -30), 1.0f);
	Curve.UpdateOrAddKey(FVector(1, 2, 3), 1.00005f); // replaces the key at 1
	EXPECT_EQ(Curve.GetNumKeys(), 2);
	for (const FRichCurve& Channel : Curve.FloatCurves)
		EXPECT_EQ(Channel.GetNumKeys(), 2);
	EXPECT_EQ(Curve.FloatCurves[0].Keys[1].Time, 1.0f);
	EXPECT_THAT(Curve.Evaluate(1.0f), VectorNear(FVector(1, 2, 3), 0));
	EXPECT_THAT(Curve.Evaluate(0.5f), VectorNear(FVector(0.5, 6, -3.5), 1e-6));
	EXPECT_THAT(Curve.Evaluate(0.5f, 2.0f), VectorNear(FVector(1, 12, -7), 1e-6));
	EXPECT_THAT(Curve.Evaluate(-1.0f), VectorNear(FVector(0, 10, -10), 0));

	// Components are narrowed to float.
	FVectorCurve Narrow;
	Narrow.UpdateOrAddKey(FVector(0.1, 1e40, 0), 0.0f);
	EXPECT_EQ(Narrow.FloatCurves[0].Keys[0].Value, 0.1f);
	EXPECT_EQ(Narrow.Evaluate(0.0f).X, double(0.1f));
}

TEST(VectorCurve, CopiesAreIndependent)
{
	FVectorCurve Source;
	Source.UpdateOrAddKey(FVector(1, 2, 3), 0.0f);
	FVectorCurve Copy = Source;
	Copy.UpdateOrAddKey(FVector(4, 5, 6), 0.0f);
	Copy.UpdateOrAddKey(FVector(7, 8, 9), 1.0f);
	EXPECT_EQ(Source.GetNumKeys(), 1);
	EXPECT_EQ(Source.Evaluate(0.0f), FVector(1, 2, 3));
	EXPECT_EQ(Copy.Evaluate(0.0f), FVector(4, 5, 6));

	FFloatCurve F;
	F.UpdateOrAddKey(1.0f, 0.0f);
	FFloatCurve G;
	G = F;
	G.UpdateOrAddKey(2.0f, 0.0f);
	EXPECT_EQ(F.Evaluate(0.0f), 1.0f);
	EXPECT_EQ(G.Evaluate(0.0f), 2.0f);
}
} // namespace

// The rotation key curve: sampling on and between keys, outside the keys, the
// one-key tolerance, keying order, and a plain recursive bisection compared
// bit for bit against Evaluate on a random curve.
#include "KelQuatCurve.h"
#include "Support/MathMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using KelTest::QuatNear;

namespace
{
constexpr float Tol = 0.0001f;
const FVector AxisX(1, 0, 0);
const FVector AxisY(0, 1, 0);
const FVector AxisZ(0, 0, 1);

// Rotations that are far apart, so that interpolation is visible.
const FQuat A(AxisZ, 0.4);
const FQuat B(AxisX, 1.1);
const FQuat C(AxisY, -0.7);
const FQuat D = FQuat(AxisZ, 2.0) * FQuat(AxisX, 0.3);

// The normalised slerp the curve uses between two keys.
FQuat Between(const FQuat& Q0, const FQuat& Q1, float T0, float T1, float Time)
{
	const float Alpha = (Time - T0) / (T1 - T0);
	const FQuat Q = FQuat::Slerp_NotNormalized(Q0, Q1, double(Alpha));
	const double S = Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W;
	if (S < double(1e-8f))
		return FQuat::Identity;
	const double R = std::sqrt(S);
	return FQuat(Q.X / R, Q.Y / R, Q.Z / R, Q.W / R);
}

FKelQuatCurve MakeCurve(const std::vector<std::pair<float, FQuat>>& Keys)
{
	FKelQuatCurve Curve;
	for (const auto& [Time, Value] : Keys)
		Curve.UpdateOrAddKey(Time, Value, Tol);
	return Curve;
}

TEST(KelQuatCurve, EmptyCurveIsIdentityEverywhere)
{
	const FKelQuatCurve Curve;
	for (float Time : {-1.0f, 0.0f, 0.5f, 1e6f})
		for (float Tolerance : {0.0f, 0.0001f, 10.0f})
			EXPECT_THAT(Curve.Evaluate(Time, Tolerance), QuatNear(FQuat::Identity, 0));
}

TEST(KelQuatCurve, OneKeyAnswersOnlyWithinTheCallersTolerance)
{
	const FKelQuatCurve Curve = MakeCurve({{0.5f, A}});
	struct FCase
	{
		float Offset;
		float Tolerance;
		bool bKey; // false: identity
	};
	const FCase Cases[] = {
	    {0.0f, 0.0f, true},    {0.25f, 0.25f, true}, {-0.25f, 0.25f, true}, {0.1f, 0.25f, true},
	    {-0.1f, 0.25f, true},  {0.3f, 0.25f, false}, {-0.3f, 0.25f, false}, {0.00005f, 0.0f, false},
	    {0.00005f, Tol, true}, {1.0f, 2.0f, true},
	};
	for (const FCase& K : Cases)
		EXPECT_THAT(Curve.Evaluate(0.5f + K.Offset, K.Tolerance), QuatNear(K.bKey ? A : FQuat::Identity, 0))
		    << "offset " << K.Offset << " tolerance " << K.Tolerance;
}

TEST(KelQuatCurve, SamplesAlongATimeline)
{
	// Keys:    t = 0.0       0.5       1.0             2.0
	//              A         B         C               D
	const FKelQuatCurve Curve = MakeCurve({{0.0f, A}, {0.5f, B}, {1.0f, C}, {2.0f, D}});
	ASSERT_EQ(Curve.Keys.Num(), 4);
	struct FSample
	{
		float Time;
		FQuat Expected;
	};
	const FSample Samples[] = {
	    // Before and after the keys: the first key at both ends.
	    {-3.0f, A},
	    {-0.00005f, A},
	    {2.00005f, A},
	    {50.0f, A},
	    // On a key, or within 1e-4 s of it: the key unchanged.
	    {0.0f, A},
	    {0.00005f, A},
	    {0.5f, B},
	    {0.49995f, B},
	    {0.50009f, B},
	    {1.0f, C},
	    {2.0f, D},
	    {1.99995f, D},
	    // Between keys: the normalised slerp of the two neighbours.
	    {0.25f, Between(A, B, 0.0f, 0.5f, 0.25f)},
	    {0.1f, Between(A, B, 0.0f, 0.5f, 0.1f)},
	    {0.75f, Between(B, C, 0.5f, 1.0f, 0.75f)},
	    {1.5f, Between(C, D, 1.0f, 2.0f, 1.5f)},
	    {1.9f, Between(C, D, 1.0f, 2.0f, 1.9f)},
	    {0.5002f, Between(B, C, 0.5f, 1.0f, 0.5002f)},
	};
	for (const FSample& S : Samples)
	{
		EXPECT_THAT(Curve.Evaluate(S.Time, Tol), QuatNear(S.Expected, 0)) << "t=" << S.Time;
		// The caller's tolerance matters only for a one-key curve.
		EXPECT_THAT(Curve.Evaluate(S.Time, 10.0f), QuatNear(S.Expected, 0)) << "t=" << S.Time;
	}
	// The midpoint is a unit rotation on the arc between A and B.
	const FQuat Mid = Curve.Evaluate(0.25f, Tol);
	EXPECT_NEAR(Mid.SizeSquared(), 1.0, 1e-15);
	const FQuat Sum = A + B;
	EXPECT_THAT(Mid, QuatNear(Sum / Sum.Size(), 1e-12));
}

TEST(KelQuatCurve, OppositeHemisphereKeysTakeTheShortArc)
{
	// -B is the rotation B; the curve still turns the short way.
	const FKelQuatCurve Curve = MakeCurve({{0.0f, A}, {1.0f, -B}});
	const FQuat Sum = A + B;
	EXPECT_THAT(Curve.Evaluate(0.5f, Tol), KelTest::SameRotation(Sum / Sum.Size(), 1e-12));
}

TEST(KelQuatCurve, DegenerateInterpolationGivesIdentity)
{
	// Keys too small to normalise: the interpolated sum of squares falls
	// below 1e-8 and the result is the identity, while a key itself is
	// returned as stored.
	const FQuat Tiny(5e-5, 0, 0, 0);
	const FKelQuatCurve Curve = MakeCurve({{0.0f, Tiny}, {1.0f, Tiny}});
	EXPECT_THAT(Curve.Evaluate(0.5f, Tol), QuatNear(FQuat::Identity, 0));
	EXPECT_THAT(Curve.Evaluate(0.0f, Tol), QuatNear(Tiny, 0));
	// Slightly larger keys normalise to the unit X rotation.
	const FKelQuatCurve Small = MakeCurve({{0.0f, FQuat(1e-4, 0, 0, 0)}, {1.0f, FQuat(1e-4, 0, 0, 0)}});
	EXPECT_THAT(Small.Evaluate(0.5f, Tol), QuatNear(FQuat(1, 0, 0, 0), 1e-12));
}

TEST(KelQuatCurve, NormalisationThresholdIsTheFloatConstant)
{
	// The threshold is 1e-8 as a float (9.99999993922529e-09), a hair below
	// the double 1e-8. Find keys whose interpolated sum of squares falls
	// between the two: they still normalise.
	const auto SumAt = [](double Size)
	{
		const FQuat K(Size, 0, 0, 0);
		return FQuat::Slerp_NotNormalized(K, K, 0.5).SizeSquared();
	};
	const double Floor = double(1e-8f);
	double Lo = 4e-5;
	double Hi = 8e-5;
	double Size = Hi;
	for (int i = 0; i < 200; ++i)
	{
		Size = 0.5 * (Lo + Hi);
		const double S = SumAt(Size);
		if (S >= Floor && S < 1e-8)
			break;
		(S < Floor ? Lo : Hi) = Size;
	}
	ASSERT_GE(SumAt(Size), Floor);
	ASSERT_LT(SumAt(Size), 1e-8);
	const FKelQuatCurve Curve = MakeCurve({{0.0f, FQuat(Size, 0, 0, 0)}, {1.0f, FQuat(Size, 0, 0, 0)}});
	EXPECT_THAT(Curve.Evaluate(0.5f, Tol), QuatNear(FQuat(1, 0, 0, 0), 1e-12));
}

TEST(KelQuatCurve, HalfSearchUsesTheCallersToleranceOnlyAtTheTop)
{
	// Keys:    t = 0    1    2    3
	const FKelQuatCurve Curve = MakeCurve({{0.0f, A}, {1.0f, B}, {2.0f, C}, {3.0f, D}});
	// 0.2 away from key 0: a hit at the top with tolerance 0.3.
	EXPECT_THAT(FKelQuatCurve::halfSearch(0.2f, Curve.Keys, 0, 3, 0.3f), QuatNear(A, 0));
	// 1.2 lies 0.2 after key 1, which is met only below the top, where the
	// tolerance is 1e-4: interpolated.
	EXPECT_THAT(FKelQuatCurve::halfSearch(1.2f, Curve.Keys, 0, 3, 0.3f), QuatNear(Between(B, C, 1.0f, 2.0f, 1.2f), 0));
	// A difference equal to the tolerance is a hit; the lower end is tested
	// first.
	EXPECT_THAT(FKelQuatCurve::halfSearch(1.5f, Curve.Keys, 1, 2, 0.5f), QuatNear(B, 0));
	EXPECT_THAT(FKelQuatCurve::halfSearch(2.0f, Curve.Keys, 2, 2, 0.0f), QuatNear(C, 0));
}

// The bisection written out plainly, recursion and all.
FQuat ReferenceHalfSearch(float Time, const TArray<FKelQuatCurveKey>& Keys, int32 Low, int32 High, float Tolerance)
{
	if (std::fabs(Time - Keys[Low].Time) <= Tolerance)
		return Keys[Low].Value;
	if (std::fabs(Time - Keys[High].Time) <= Tolerance)
		return Keys[High].Value;
	if (High - Low == 1)
		return Between(Keys[Low].Value, Keys[High].Value, Keys[Low].Time, Keys[High].Time, Time);
	const int32 Mid = (Low + High) / 2;
	if (Time >= Keys[Mid].Time)
		return ReferenceHalfSearch(Time, Keys, Mid, High, 0.0001f);
	return ReferenceHalfSearch(Time, Keys, Low, Mid, 0.0001f);
}

FQuat ReferenceEvaluate(const TArray<FKelQuatCurveKey>& Keys, float Time, float Tolerance)
{
	if (Keys.Num() == 0)
		return FQuat::Identity;
	if (Keys.Num() == 1 && std::fabs(Time - Keys[0].Time) > Tolerance)
		return FQuat::Identity;
	if (Time >= Keys[0].Time && Time <= Keys.Last().Time)
		return ReferenceHalfSearch(Time, Keys, 0, Keys.Num() - 1, 0.0001f);
	return Keys[0].Value;
}

TEST(KelQuatCurve, EvaluateMatchesReferenceBisectionOnRandomCurves)
{
	std::mt19937 Rng(20240611);
	std::uniform_real_distribution<float> Step(0.0002f, 0.08f);
	std::uniform_real_distribution<float> Near(-0.0002f, 0.0002f);
	std::uniform_int_distribution<int> Count(1, 300);
	for (int CurveIndex = 0; CurveIndex < 40; ++CurveIndex)
	{
		FKelQuatCurve Curve;
		float Time = Near(Rng) * 1000.0f;
		const int NumKeys = CurveIndex < 5 ? CurveIndex + 1 : Count(Rng);
		for (int k = 0; k < NumKeys; ++k)
		{
			Curve.UpdateOrAddKey(Time, KelTest::RandomUnitQuat(Rng), Tol);
			Time += Step(Rng);
		}
		const TArray<FKelQuatCurveKey>& Keys = Curve.Keys;
		const float First = Keys[0].Time;
		const float Last = Keys.Last().Time;
		std::uniform_real_distribution<float> Anywhere(First - 0.1f, Last + 0.1f);
		std::uniform_int_distribution<int> AnyKey(0, Keys.Num() - 1);
		for (int s = 0; s < 500; ++s)
		{
			// Half the samples anywhere, half within a hair of some key.
			const float T = (s % 2) ? Anywhere(Rng) : Keys[AnyKey(Rng)].Time + Near(Rng);
			const float Tolerance = (s % 3) ? Tol : 0.05f;
			ASSERT_THAT(Curve.Evaluate(T, Tolerance), QuatNear(ReferenceEvaluate(Keys, T, Tolerance), 0))
			    << "curve " << CurveIndex << " keys " << Keys.Num() << " t=" << T;
		}
	}
}

// Keys are labelled by their X component so the tests can tell which key a
// value went to.
FQuat Label(double Id)
{
	return FQuat(Id, 0, 0, 1);
}

TEST(KelQuatCurve, UpdateOrAddKeyTable)
{
	struct FAdd
	{
		float Time;
		double Id;
	};
	struct FCase
	{
		const char* Name;
		float Tolerance;
		std::vector<FAdd> Adds;
		std::vector<float> Times;
		std::vector<double> Ids;
	};
	const float NaN = std::numeric_limits<float>::quiet_NaN();
	const FCase Cases[] = {
	    {"ascending appends", Tol, {{0, 1}, {0.5f, 2}, {1, 3}}, {0, 0.5f, 1}, {1, 2, 3}},
	    {"equal time updates", Tol, {{0, 1}, {1, 2}, {1, 5}}, {0, 1}, {1, 5}},
	    {"half tolerance after the last updates it", Tol, {{0, 1}, {1, 2}, {1.00005f, 7}}, {0, 1}, {1, 7}},
	    {"half tolerance before the last inserts", Tol, {{0, 1}, {1, 2}, {0.99995f, 7}}, {0, 0.99995f, 1}, {1, 7, 2}},
	    {"half tolerance before the first updates it", Tol, {{0, 1}, {1, 2}, {-0.00005f, 7}}, {0, 1}, {7, 2}},
	    {"half tolerance after the first updates it", Tol, {{0, 1}, {1, 2}, {0.00005f, 7}}, {0, 1}, {7, 2}},
	    {"half tolerance after an inner key updates it",
	     Tol,
	     {{0, 1}, {1, 2}, {2, 3}, {1.00005f, 7}},
	     {0, 1, 2},
	     {1, 7, 3}},
	    {"half tolerance before an inner key inserts",
	     Tol,
	     {{0, 1}, {1, 2}, {2, 3}, {0.99995f, 7}},
	     {0, 0.99995f, 1, 2},
	     {1, 7, 2, 3}},
	    {"lowest key within tolerance wins",
	     Tol,
	     {{0, 1}, {1, 2}, {0.99995f, 3}, {0.99997f, 9}},
	     {0, 0.99995f, 1},
	     {1, 9, 2}},
	    {"out of order lands in order", Tol, {{0, 1}, {0.2f, 2}, {0.1f, 3}}, {0, 0.1f, 0.2f}, {1, 3, 2}},
	    {"earlier than all goes first", Tol, {{1, 1}, {2, 2}, {0.5f, 3}}, {0.5f, 1, 2}, {3, 1, 2}},
	    {"wide tolerance merges", 0.5f, {{0, 1}, {1, 2}, {1.4f, 3}, {-0.4f, 4}}, {0, 1}, {4, 3}},
	    {"zero tolerance still updates an equal time",
	     0.0f,
	     {{0, 1}, {1, 2}, {1, 3}, {1.00001f, 4}},
	     {0, 1, 1.00001f},
	     {1, 3, 4}},
	    {"NaN changes nothing", Tol, {{0, 1}, {1, 2}, {NaN, 3}}, {0, 1}, {1, 2}},
	};
	for (const FCase& K : Cases)
	{
		FKelQuatCurve Curve;
		for (const FAdd& Add : K.Adds)
			Curve.UpdateOrAddKey(Add.Time, Label(Add.Id), K.Tolerance);
		std::vector<float> Times;
		std::vector<double> Ids;
		for (const FKelQuatCurveKey& Key : Curve.Keys)
		{
			Times.push_back(Key.Time);
			Ids.push_back(Key.Value.X);
		}
		EXPECT_EQ(Times, K.Times) << K.Name;
		EXPECT_EQ(Ids, K.Ids) << K.Name;
	}
}

TEST(KelQuatCurve, CopiesAreDeepAndSelfAssignmentKeepsTheKeys)
{
	FKelQuatCurve Source = MakeCurve({{0.0f, A}, {1.0f, B}});
	FKelQuatCurve Copy(Source);
	Copy.UpdateOrAddKey(2.0f, C, Tol);
	Copy.UpdateOrAddKey(0.0f, D, Tol);
	ASSERT_EQ(Source.Keys.Num(), 2);
	EXPECT_THAT(Source.Keys[0].Value, QuatNear(A, 0));
	EXPECT_EQ(Copy.Keys.Num(), 3);

	FKelQuatCurve Assigned;
	Assigned = Copy;
	Copy.Keys[1].Value = A;
	EXPECT_THAT(Assigned.Keys[1].Value, QuatNear(B, 0));

	FKelQuatCurve& Alias = Assigned;
	Assigned = Alias;
	ASSERT_EQ(Assigned.Keys.Num(), 3);
	EXPECT_THAT(Assigned.Keys[0].Value, QuatNear(D, 0));
	EXPECT_THAT(Assigned.Keys[2].Value, QuatNear(C, 0));

	const FKelQuatCurveKey Key(0.25f, B);
	FKelQuatCurveKey KeyCopy = Key;
	EXPECT_EQ(KeyCopy.Time, 0.25f);
	EXPECT_THAT(KeyCopy.Value, QuatNear(B, 0));
	EXPECT_THAT(FKelQuatCurveKey().Value, QuatNear(FQuat::Identity, 0));
}
} // namespace

// Quaternion maths checked against plain reference code: rotation matrices for
// products and rotated vectors, the axis-angle power form for slerp, and
// known rotations for the Euler angles.
#include "Math/Quat.h"
#include "Math/Transform.h"
#include "Support/MathMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

using KelTest::QuatNear;
using KelTest::SameRotation;
using KelTest::VectorNear;

namespace
{
using FMatrix3 = std::array<std::array<double, 3>, 3>;

// The rotation matrix of a unit quaternion, column vectors: V' = M V.
FMatrix3 MatrixOf(const FQuat& Q)
{
	const double X = Q.X, Y = Q.Y, Z = Q.Z, W = Q.W;
	return {{{1 - 2 * (Y * Y + Z * Z), 2 * (X * Y - Z * W), 2 * (X * Z + Y * W)},
	         {2 * (X * Y + Z * W), 1 - 2 * (X * X + Z * Z), 2 * (Y * Z - X * W)},
	         {2 * (X * Z - Y * W), 2 * (Y * Z + X * W), 1 - 2 * (X * X + Y * Y)}}};
}

FMatrix3 Multiply(const FMatrix3& A, const FMatrix3& B)
{
	FMatrix3 R{};
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			for (int k = 0; k < 3; ++k)
				R[i][j] += A[i][k] * B[k][j];
	return R;
}

FVector Apply(const FMatrix3& M, const FVector& V)
{
	return FVector(M[0][0] * V.X + M[0][1] * V.Y + M[0][2] * V.Z, M[1][0] * V.X + M[1][1] * V.Y + M[1][2] * V.Z,
	               M[2][0] * V.X + M[2][1] * V.Y + M[2][2] * V.Z);
}

void ExpectMatrixNear(const FMatrix3& A, const FMatrix3& B, double Tolerance, int Case)
{
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			EXPECT_NEAR(A[i][j], B[i][j], Tolerance) << "case " << Case << " element " << i << "," << j;
}

double Deg(double D)
{
	return D * DOUBLE_PI / 180.0;
}

const FVector AxisX(1, 0, 0);
const FVector AxisY(0, 1, 0);
const FVector AxisZ(0, 0, 1);

TEST(Quat, AxisAngleTurnsTheBasisAsTheRightHandRule)
{
	struct FCase
	{
		FVector Axis;
		FVector From;
		FVector To;
	};
	const FCase Cases[] = {
	    {AxisZ, AxisX, AxisY},
	    {AxisX, AxisY, AxisZ},
	    {AxisY, AxisZ, AxisX},
	    {AxisZ, AxisY, -AxisX},
	};
	for (const FCase& C : Cases)
	{
		const FQuat Q(C.Axis, Deg(90));
		EXPECT_THAT(Q.RotateVector(C.From), VectorNear(C.To, 1e-15));
		EXPECT_THAT(Q.Inverse().RotateVector(C.To), VectorNear(C.From, 1e-15));
		EXPECT_THAT(Q.RotateVector(C.Axis), VectorNear(C.Axis, 1e-15));
	}
}

TEST(Quat, ProductAndRotateVectorMatchMatrices)
{
	std::mt19937 Rng(1234);
	std::uniform_real_distribution<double> Coord(-10.0, 10.0);
	for (int Case = 0; Case < 200; ++Case)
	{
		const FQuat A = KelTest::RandomUnitQuat(Rng);
		const FQuat B = KelTest::RandomUnitQuat(Rng);
		const FVector V(Coord(Rng), Coord(Rng), Coord(Rng));

		// A * B applies B first: its matrix is M(A) M(B).
		ExpectMatrixNear(MatrixOf(A * B), Multiply(MatrixOf(A), MatrixOf(B)), 1e-14, Case);
		EXPECT_THAT(A.RotateVector(V), VectorNear(Apply(MatrixOf(A), V), 1e-13)) << Case;
		EXPECT_THAT((A * B).RotateVector(V), VectorNear(A.RotateVector(B.RotateVector(V)), 1e-13)) << Case;
		EXPECT_THAT(A.UnrotateVector(A.RotateVector(V)), VectorNear(V, 1e-13)) << Case;
		EXPECT_THAT(A * A.Inverse(), SameRotation(FQuat::Identity, 1e-15)) << Case;
	}
}

TEST(Quat, NormalizeAndEquals)
{
	FQuat Q(0, 3, 0, 4);
	EXPECT_FALSE(Q.IsNormalized());
	EXPECT_DOUBLE_EQ(Q.Size(), 5.0);
	Q.Normalize();
	EXPECT_THAT(Q, QuatNear(FQuat(0, 0.6, 0, 0.8), 1e-15));
	EXPECT_TRUE(Q.IsNormalized());

	// Too small to carry a direction: the identity.
	EXPECT_EQ(FQuat(1e-5, 0, 0, 0).GetNormalized(), FQuat::Identity);
	EXPECT_EQ(FQuat(ForceInit).GetNormalized(), FQuat::Identity);

	// Q and -Q are one rotation.
	EXPECT_TRUE(Q.Equals(-Q));
	EXPECT_TRUE(Q.Equals(FQuat(0, 0.60005, 0, 0.8), 1e-4));
	EXPECT_FALSE(Q.Equals(FQuat(0, 0.6002, 0, 0.8), 1e-4));
	EXPECT_FALSE(Q.Equals(FQuat(0, -0.6, 0, 0.8)));
	EXPECT_DOUBLE_EQ(Q | FQuat(1, 1, 1, 1), 1.4);
}

// Reference slerp by the power form: A (A^-1 B)^t, along the shorter arc.
FQuat ReferenceSlerp(const FQuat& A, FQuat B, double T)
{
	if ((A | B) < 0)
		B = -B;
	const FQuat D = A.Inverse() * B;
	const double Half = std::acos(std::clamp(D.W, -1.0, 1.0));
	const double S = std::sin(Half);
	const FQuat Power(D.X / S * std::sin(T * Half), D.Y / S * std::sin(T * Half), D.Z / S * std::sin(T * Half),
	                  std::cos(T * Half));
	return A * Power;
}

TEST(Quat, SlerpNotNormalizedMatchesReference)
{
	std::mt19937 Rng(99);
	const double Alphas[] = {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0};
	for (int Case = 0; Case < 100; ++Case)
	{
		const FQuat A = KelTest::RandomUnitQuat(Rng);
		const FQuat B = KelTest::RandomUnitQuat(Rng);
		if (std::fabs(A | B) > 0.999)
			continue;
		const FQuat NearB = (A | B) < 0 ? -B : B;

		EXPECT_THAT(FQuat::Slerp_NotNormalized(A, B, 0.0), QuatNear(A, 1e-14)) << Case;
		EXPECT_THAT(FQuat::Slerp_NotNormalized(A, B, 1.0), QuatNear(NearB, 1e-14)) << Case;
		// The midpoint of the shorter arc is the normalised sum.
		const FQuat Sum = A + NearB;
		EXPECT_THAT(FQuat::Slerp_NotNormalized(A, B, 0.5), QuatNear(Sum / Sum.Size(), 1e-13)) << Case;
		for (double Alpha : Alphas)
		{
			const FQuat Q = FQuat::Slerp_NotNormalized(A, B, Alpha);
			EXPECT_THAT(Q, QuatNear(ReferenceSlerp(A, B, Alpha), 1e-12)) << Case << " alpha " << Alpha;
			EXPECT_NEAR(Q.SizeSquared(), 1.0, 1e-13);
		}
	}
}

TEST(Quat, SlerpOfNearlyEqualRotationsUsesLinearWeights)
{
	const FQuat A(AxisZ, Deg(10));
	const FQuat B(AxisZ, Deg(10.5)); // cos of the half-angle difference > 0.9999
	ASSERT_GT(A | B, 0.9999);
	const FQuat Q = FQuat::Slerp_NotNormalized(A, B, 0.25);
	EXPECT_THAT(Q, QuatNear(A * 0.75 + B * 0.25, 1e-16));
	EXPECT_LT(Q.SizeSquared(), 1.0); // not normalised
	EXPECT_THAT(FQuat::Slerp(A, B, 0.25), QuatNear(Q / Q.Size(), 1e-15));
	// The same rotation from the other hemisphere blends towards -B.
	EXPECT_THAT(FQuat::Slerp_NotNormalized(A, -B, 0.25), QuatNear(A * 0.75 + B * 0.25, 1e-16));
}

TEST(Quat, EulerOfKnownRotations)
{
	struct FCase
	{
		const char* Name;
		FQuat Q;
		FVector Euler; // roll, pitch, yaw
	};
	// Rotator order: roll about X, then pitch, then yaw. Positive pitch is a
	// negative turn about Y and positive roll a negative turn about X.
	const FQuat Combined = FQuat(AxisZ, Deg(30)) * FQuat(AxisY, Deg(-20)) * FQuat(AxisX, Deg(-10));
	const FCase Cases[] = {
	    {"identity", FQuat::Identity, FVector(0, 0, 0)},
	    {"yaw +90 about Z", FQuat(AxisZ, Deg(90)), FVector(0, 0, 90)},
	    {"yaw -135 about Z", FQuat(AxisZ, Deg(-135)), FVector(0, 0, -135)},
	    {"+90 about X", FQuat(AxisX, Deg(90)), FVector(-90, 0, 0)},
	    {"-45 about Y", FQuat(AxisY, Deg(-45)), FVector(0, 45, 0)},
	    {"combined", Combined, FVector(10, 20, 30)},
	};
	for (const FCase& C : Cases)
	{
		EXPECT_THAT(C.Q.Euler(), VectorNear(C.Euler, 1e-12)) << C.Name;
		EXPECT_THAT(FQuat::MakeFromEuler(C.Euler), SameRotation(C.Q, 1e-14)) << C.Name;
	}
	const FRotator R = Combined.Rotator();
	EXPECT_NEAR(R.Pitch, 20, 1e-12);
	EXPECT_NEAR(R.Yaw, 30, 1e-12);
	EXPECT_NEAR(R.Roll, 10, 1e-12);
	EXPECT_THAT(FRotator(20, 30, 10).Quaternion(), SameRotation(Combined, 1e-15));
}

TEST(Quat, EulerAtGimbalLockKeepsTheRotation)
{
	struct FCase
	{
		const char* Name;
		FQuat Q;
		double Pitch;
		double Tolerance; // of the rotation rebuilt from the angles
	};
	const double H = std::sqrt(0.5);
	const FCase Cases[] = {
	    {"+90 about Y", FQuat(0, H, 0, H), -90, 1e-14},
	    {"-90 about Y", FQuat(0, -H, 0, H), 90, 1e-14},
	    {"yaw 40 pitch 90 roll 15", FQuat(AxisZ, Deg(40)) * FQuat(AxisY, Deg(-90)) * FQuat(AxisX, Deg(-15)), 90, 1e-14},
	    {"yaw -70 pitch -90 roll 25", FQuat(AxisZ, Deg(-70)) * FQuat(AxisY, Deg(90)) * FQuat(AxisX, Deg(-25)), -90,
	     1e-14},
	    // Inside the threshold (|Z X - W Y| > 0.4999995) the pitch snaps to 90,
	    // so the rebuilt rotation is off by the 0.05 degrees snapped away.
	    {"pitch 89.95", FQuat(AxisZ, Deg(20)) * FQuat(AxisY, Deg(-89.95)), 90, 1e-3},
	};
	for (const FCase& C : Cases)
	{
		const FVector E = C.Q.Euler();
		EXPECT_EQ(E.Y, C.Pitch) << C.Name;
		EXPECT_GT(E.X, -180.0) << C.Name;
		EXPECT_LE(E.X, 180.0) << C.Name;
		EXPECT_THAT(FQuat::MakeFromEuler(E), SameRotation(C.Q, C.Tolerance)) << C.Name;
	}
	// Outside the threshold the pitch is measured, not snapped.
	EXPECT_NEAR(FQuat(AxisY, Deg(-89.9)).Euler().Y, 89.9, 1e-9);
}

TEST(Quat, MakeFromEulerInvertsEulerAwayFromTheSingularity)
{
	std::mt19937 Rng(7);
	std::uniform_real_distribution<double> Angle(-179.0, 179.0);
	std::uniform_real_distribution<double> PitchAngle(-89.0, 89.0);
	for (int Case = 0; Case < 200; ++Case)
	{
		const FVector E(Angle(Rng), PitchAngle(Rng), Angle(Rng));
		const FQuat Q = FQuat::MakeFromEuler(E);
		EXPECT_NEAR(Q.SizeSquared(), 1.0, 1e-14);
		EXPECT_THAT(Q, SameRotation(FQuat(AxisZ, Deg(E.Z)) * FQuat(AxisY, Deg(-E.Y)) * FQuat(AxisX, Deg(-E.X)), 1e-14));
		EXPECT_THAT(Q.Euler(), VectorNear(E, 1e-9)) << Case;
	}
}

TEST(Quat, RotatorAxesNormalise)
{
	EXPECT_EQ(FRotator::ClampAxis(-90.0), 270.0);
	EXPECT_EQ(FRotator::ClampAxis(720.0), 0.0);
	EXPECT_EQ(FRotator::NormalizeAxis(270.0), -90.0);
	EXPECT_EQ(FRotator::NormalizeAxis(180.0), 180.0);
	EXPECT_EQ(FRotator::NormalizeAxis(-180.0), 180.0);
	EXPECT_TRUE(FRotator(0, 359.99999, 0).Equals(FRotator(0, -0.00001, 0)));
}

TEST(Quat, FloatFormAgreesWithDouble)
{
	const FQuat D = FQuat(AxisZ, Deg(30)) * FQuat(AxisX, Deg(50));
	const FQuat4f F(D);
	const FVector3f V = F.RotateVector(FVector3f(1, 2, 3));
	EXPECT_THAT(FVector(V), VectorNear(D.RotateVector(FVector(1, 2, 3)), 1e-5));
	EXPECT_THAT(FVector(F.Euler()), VectorNear(D.Euler(), 1e-3));
}

TEST(Quat, ToStringShowsNineDecimals)
{
	EXPECT_EQ(FQuat::Identity.ToString(), FString(TEXT("X=0.000000000 Y=0.000000000 Z=0.000000000 W=1.000000000")));
	EXPECT_EQ(FRotator(10, 20, 30).ToString(), FString(TEXT("P=10.000000 Y=20.000000 R=30.000000")));
}

TEST(Transform, AppliesScaleRotationTranslationAndComposesInOrder)
{
	const FTransform A(FQuat(AxisZ, Deg(90)), FVector(1, 2, 3), FVector(2, 2, 2));
	const FTransform B(FQuat(AxisX, Deg(90)), FVector(-5, 0, 10));
	// Scale (2,0,0), turn X to Y (0,2,0), move: (1,4,3).
	EXPECT_THAT(A.TransformPosition(FVector(1, 0, 0)), VectorNear(FVector(1, 4, 3), 1e-14));
	EXPECT_THAT(A.InverseTransformPosition(FVector(1, 4, 3)), VectorNear(FVector(1, 0, 0), 1e-14));

	std::mt19937 Rng(5);
	std::uniform_real_distribution<double> Coord(-3.0, 3.0);
	for (int Case = 0; Case < 20; ++Case)
	{
		const FVector P(Coord(Rng), Coord(Rng), Coord(Rng));
		EXPECT_THAT((A * B).TransformPosition(P), VectorNear(B.TransformPosition(A.TransformPosition(P)), 1e-13));
	}
	const FTransform I;
	EXPECT_TRUE(I.Equals(FTransform::Identity));
	EXPECT_EQ(I.GetScale3D(), FVector::OneVector);
	EXPECT_EQ(I.GetRotation(), FQuat::Identity);
	EXPECT_EQ(A.GetLocation(), FVector(1, 2, 3));
}
} // namespace

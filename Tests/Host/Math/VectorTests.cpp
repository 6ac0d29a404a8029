#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Support/MathMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using KelTest::VectorNear;

namespace
{
TEST(Vector, ArithmeticDotAndCross)
{
	const FVector A(1, 2, 3);
	const FVector B(-4, 5, 0.5);
	EXPECT_EQ(A + B, FVector(-3, 7, 3.5));
	EXPECT_EQ(A - B, FVector(5, -3, 2.5));
	EXPECT_EQ(A * B, FVector(-4, 10, 1.5));
	EXPECT_EQ(A * 2, FVector(2, 4, 6));
	EXPECT_EQ(2.0f * A, FVector(2, 4, 6));
	EXPECT_EQ(A / 2, FVector(0.5, 1, 1.5));
	EXPECT_EQ(-A, FVector(-1, -2, -3));
	EXPECT_DOUBLE_EQ(A | B, 7.5);
	// Cross product by components, and orthogonal to both.
	const FVector C = A ^ B;
	EXPECT_EQ(C, FVector(2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4));
	EXPECT_DOUBLE_EQ(C | A, 0.0);
	EXPECT_DOUBLE_EQ(C | B, 0.0);
	EXPECT_EQ(FVector::ForwardVector ^ FVector::RightVector, FVector::UpVector);
	EXPECT_DOUBLE_EQ(FVector(3, 4, 12).Size(), 13.0);
	EXPECT_DOUBLE_EQ(FVector(3, 4, 12).SizeSquared(), 169.0);
}

TEST(Vector, SafeNormalAndTolerances)
{
	EXPECT_THAT(FVector(0, 3, 4).GetSafeNormal(), VectorNear(FVector(0, 0.6, 0.8), 1e-15));
	EXPECT_EQ(FVector(1e-5, 0, 0).GetSafeNormal(), FVector::ZeroVector);
	EXPECT_EQ(FVector::ZeroVector.GetSafeNormal(), FVector::ZeroVector);
	EXPECT_EQ(FVector(0, 0, 1).GetSafeNormal(), FVector(0, 0, 1));

	EXPECT_TRUE(FVector(1, 2, 3).Equals(FVector(1.00005, 2, 3)));
	EXPECT_FALSE(FVector(1, 2, 3).Equals(FVector(1.0002, 2, 3)));
	EXPECT_TRUE(FVector(5e-5, -5e-5, 0).IsNearlyZero());
	EXPECT_FALSE(FVector(0, 0, 2e-4).IsNearlyZero());
	EXPECT_TRUE(FVector(ForceInit).IsZero());

	const double NaN = std::numeric_limits<double>::quiet_NaN();
	const double Inf = std::numeric_limits<double>::infinity();
	EXPECT_FALSE(FVector(1, 2, 3).ContainsNaN());
	EXPECT_TRUE(FVector(1, NaN, 3).ContainsNaN());
	EXPECT_TRUE(FVector(1, 2, -Inf).ContainsNaN());
}

TEST(Vector, FloatFormAndText)
{
	const FVector3f F(FVector(0.1, 0.2, 0.3));
	EXPECT_EQ(F.X, 0.1f);
	EXPECT_EQ(FVector(F).Z, double(0.3f));
	EXPECT_EQ(FVector(1, -2.5, 1000.25).ToString(), FString(TEXT("X=1.000 Y=-2.500 Z=1000.250")));
}

TEST(MathUtility, ScalarHelpers)
{
	EXPECT_EQ(FMath::Clamp(5, 0, 3), 3);
	EXPECT_EQ(FMath::Clamp(-1.5, 0.0, 3.0), 0.0);
	// Acos and Asin clamp an argument rounded past 1.
	EXPECT_EQ(FMath::Acos(1.0000001), 0.0);
	EXPECT_DOUBLE_EQ(FMath::Asin(-1.0000001), -DOUBLE_HALF_PI);
	EXPECT_EQ(FMath::Fmod(-190.0, 360.0), -190.0);
	EXPECT_EQ(FMath::Fmod(5.0, 0.0), 0.0);
	EXPECT_DOUBLE_EQ(FMath::RadiansToDegrees(DOUBLE_PI), 180.0);
	EXPECT_DOUBLE_EQ(FMath::DegreesToRadians(90.0), DOUBLE_HALF_PI);
	EXPECT_EQ(FMath::Lerp(2.0f, 4.0f, 0.25f), 2.5f);
	EXPECT_TRUE(FMath::IsNearlyEqual(1.0f, 1.0f + 5e-9f));
	EXPECT_FALSE(FMath::IsNearlyEqual(1.0, 1.0 + 2e-8));
	EXPECT_TRUE(FMath::IsNearlyZero(-1e-9));
	EXPECT_FALSE(FMath::IsFinite(std::numeric_limits<float>::infinity()));
	EXPECT_EQ(double(SMALL_NUMBER), 9.99999993922529e-09);
	EXPECT_EQ(double(KINDA_SMALL_NUMBER), 9.999999747378752e-05);
}
} // namespace

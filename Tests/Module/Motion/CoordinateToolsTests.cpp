/*
 * Checks the conversions between Unity and Unreal axis order: (x, y, z) becomes (z, x, y),
 * positions are also multiplied by 100, and quaternions are reordered but keep their length.
 */
#include "KelDM_CoordinateTools.h"
#include "Support/MathMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
TEST(KelDMCoordinateTools, PositionsSwapAxesAndScaleToCentimetresInFloat)
{
	EXPECT_EQ(KelDM_CoordinateTools::ConvertUnityPos(1, 2, 3), FVector(300, 100, 200));
	EXPECT_EQ(KelDM_CoordinateTools::ConvertUnityPos(0, 0, 0), FVector::ZeroVector);
	// The product is formed in single precision, then widened.
	const FVector P = KelDM_CoordinateTools::ConvertUnityPos(0.1f, -0.013f, 1.7f);
	EXPECT_EQ(P.X, double(1.7f * 100.0f));
	EXPECT_EQ(P.Y, double(0.1f * 100.0f));
	EXPECT_EQ(P.Z, double(-0.013f * 100.0f));
	// Widening 0.1f before the product keeps bits that the float product rounds away, so this
	// fails if the scaling moves to double.
	EXPECT_NE(P.Y, double(0.1f) * 100.0);
}

TEST(KelDMCoordinateTools, RotationsReorderWithoutNormalising)
{
	const FQuat R = KelDM_CoordinateTools::ConvertUnityRot(0.1f, 0.2f, 0.3f, 0.9f);
	EXPECT_THAT(R, KelTest::QuatNear(FQuat(double(0.3f), double(0.1f), double(0.2f), double(0.9f)), 0));
	const FQuat U = KelDM_CoordinateTools::ToUnityRot(0.1f, 0.2f, 0.3f, 0.9f);
	EXPECT_THAT(U, KelTest::QuatNear(FQuat(-double(0.3f), -double(0.1f), -double(0.2f), double(0.9f)), 0));
	// The squares of R sum to 0.95, so the match rests on negating x, y and z alone.
	EXPECT_THAT(U, KelTest::QuatNear(R.Inverse(), 0));
	// Not a unit quaternion, and left so.
	EXPECT_THAT(KelDM_CoordinateTools::ConvertUnityRot(0, 0, 0, 2), KelTest::QuatNear(FQuat(0, 0, 0, 2), 0));
}

TEST(KelDMCoordinateTools, ScaleSwapsAxesOnly)
{
	EXPECT_EQ(KelDM_CoordinateTools::ConvertUnityScale(1, 2, 3), FVector(3, 1, 2));
}
} // namespace

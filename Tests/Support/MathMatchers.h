// gmock matchers and gtest printers for the host maths types, shared by the
// suites that check rotations and positions.
//
//   EXPECT_THAT(Q, KelTest::QuatNear(Expected, 1e-12));   // component-wise
//   EXPECT_THAT(Q, KelTest::SameRotation(Expected, 1e-9)); // Q or -Q
//   EXPECT_THAT(V, KelTest::VectorNear(Expected, 1e-6));
//
// Tolerances are absolute, per component. A tolerance of 0 asks for bitwise
// equal values (except that 0 and -0 match). NaN never matches.
#pragma once

#include "Math/Quat.h"
#include "Math/Vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

template <typename T> void PrintTo(const UE::Math::TQuat<T>& Q, std::ostream* Out)
{
	*Out << "(X=" << Q.X << " Y=" << Q.Y << " Z=" << Q.Z << " W=" << Q.W << ")";
}
template <typename T> void PrintTo(const UE::Math::TVector<T>& V, std::ostream* Out)
{
	*Out << "(X=" << V.X << " Y=" << V.Y << " Z=" << V.Z << ")";
}
template <typename T> void PrintTo(const UE::Math::TRotator<T>& R, std::ostream* Out)
{
	*Out << "(P=" << R.Pitch << " Y=" << R.Yaw << " R=" << R.Roll << ")";
}

namespace KelTest
{
namespace Detail
{
inline bool Near(double A, double B, double Tolerance)
{
	return std::fabs(A - B) <= Tolerance;
}

template <typename T>
bool QuatComponentsNear(const UE::Math::TQuat<T>& A, const UE::Math::TQuat<T>& B, double Tolerance)
{
	return Near(A.X, B.X, Tolerance) && Near(A.Y, B.Y, Tolerance) && Near(A.Z, B.Z, Tolerance) &&
	       Near(A.W, B.W, Tolerance);
}

template <typename T> std::string Describe(const UE::Math::TQuat<T>& Q)
{
	std::ostringstream S;
	S.precision(17);
	PrintTo(Q, &S);
	return S.str();
}
template <typename T> std::string Describe(const UE::Math::TVector<T>& V)
{
	std::ostringstream S;
	S.precision(17);
	PrintTo(V, &S);
	return S.str();
}
} // namespace Detail

// Every component of the argument within Tolerance of Expected's.
MATCHER_P2(QuatNear, Expected, Tolerance,
           std::string(negation ? "is not" : "is") + " within " + ::testing::PrintToString(Tolerance) +
               " per component of " + Detail::Describe(Expected))
{
	*result_listener << "which is " << Detail::Describe(arg);
	return Detail::QuatComponentsNear(arg, Expected, double(Tolerance));
}

// The same rotation as Expected: within Tolerance of Expected or of -Expected.
MATCHER_P2(SameRotation, Expected, Tolerance,
           std::string(negation ? "is not" : "is") + " the rotation (up to sign, within " +
               ::testing::PrintToString(Tolerance) + ") " + Detail::Describe(Expected))
{
	*result_listener << "which is " << Detail::Describe(arg);
	return Detail::QuatComponentsNear(arg, Expected, double(Tolerance)) ||
	       Detail::QuatComponentsNear(arg, -Expected, double(Tolerance));
}

// Every component of the argument within Tolerance of Expected's.
MATCHER_P2(VectorNear, Expected, Tolerance,
           std::string(negation ? "is not" : "is") + " within " + ::testing::PrintToString(Tolerance) +
               " per component of " + Detail::Describe(Expected))
{
	*result_listener << "which is " << Detail::Describe(arg);
	return Detail::Near(arg.X, Expected.X, double(Tolerance)) && Detail::Near(arg.Y, Expected.Y, double(Tolerance)) &&
	       Detail::Near(arg.Z, Expected.Z, double(Tolerance));
}

// A uniformly distributed unit quaternion (Shoemake's method).
template <typename TEngine> FQuat RandomUnitQuat(TEngine& Rng)
{
	std::uniform_real_distribution<double> U(0.0, 1.0);
	const double U1 = U(Rng);
	const double U2 = U(Rng) * 2.0 * DOUBLE_PI;
	const double U3 = U(Rng) * 2.0 * DOUBLE_PI;
	const double A = std::sqrt(1.0 - U1);
	const double B = std::sqrt(U1);
	return FQuat(A * std::sin(U2), A * std::cos(U2), B * std::sin(U3), B * std::cos(U3));
}

// A unit vector in a uniformly random direction.
template <typename TEngine> FVector RandomUnitVector(TEngine& Rng)
{
	std::normal_distribution<double> N(0.0, 1.0);
	for (;;)
	{
		const FVector V(N(Rng), N(Rng), N(Rng));
		const double Size = V.Size();
		if (Size > 1e-6)
			return V / Size;
	}
}
} // namespace KelTest

// UE::Math::TQuat<T>: a rotation quaternion (X, Y, Z imaginary, W real) of the engine's
// maths, and TRotator<T>: the same rotation as Pitch, Yaw and Roll in degrees.
// FQuat and FRotator are the double forms, FQuat4f the float form.
//
// Conventions (the engine's):
//  - A * B is the Hamilton product; as rotations, B is applied first, then A.
//  - RotateVector(V) is Q V Q^-1 for a unit Q.
//  - TQuat(Axis, Angle) rotates by Angle radians about the unit Axis, right-
//    handed in the formula (the frame itself is left-handed: X forward,
//    Y right, Z up).
//  - A rotator applies Roll about X, then Pitch about Y, then Yaw about Z:
//    Quaternion() = Q(Yaw) * Q(Pitch) * Q(Roll). Positive Pitch lifts X
//    towards Z, positive Yaw turns X towards Y, positive Roll turns Y towards
//    -Z; so Pitch is a rotation of -Pitch about Y and Roll one of -Roll
//    about X in the axis-angle sense.
//  - Euler() is (Roll, Pitch, Yaw) of Rotator() in degrees. Away from Pitch
//    +-90 degrees MakeFromEuler(Q.Euler()) gives Q back up to sign. Near
//    +-90 degrees (|Z*X - W*Y| > 0.4999995) Pitch is fixed at +-90 and Yaw and
//    Roll share the remaining turn; the rotation is still reproduced.
//
// A default-constructed quaternion is the identity (the engine leaves it
// unset). Inverse and RotateVector assume a unit quaternion and do not check.
// Normalize turns a quaternion whose squared size is below the tolerance into
// the identity. Equals treats Q and -Q, the same rotation, as equal.
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"

#include <type_traits>

namespace UE::Math
{
template <typename T> struct TQuat;

template <typename T> struct TRotator
{
	static_assert(std::is_floating_point_v<T>, "TRotator holds float or double angles");

	// Degrees.
	T Pitch = 0;
	T Yaw = 0;
	T Roll = 0;

	constexpr TRotator() = default;
	constexpr TRotator(T InPitch, T InYaw, T InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
	constexpr explicit TRotator(EForceInit) {}
	explicit TRotator(const TQuat<T>& Q);

	constexpr bool operator==(const TRotator& R) const { return Pitch == R.Pitch && Yaw == R.Yaw && Roll == R.Roll; }
	constexpr bool operator!=(const TRotator& R) const { return !(*this == R); }
	constexpr TRotator operator+(const TRotator& R) const
	{
		return TRotator(Pitch + R.Pitch, Yaw + R.Yaw, Roll + R.Roll);
	}
	constexpr TRotator operator-(const TRotator& R) const
	{
		return TRotator(Pitch - R.Pitch, Yaw - R.Yaw, Roll - R.Roll);
	}

	TQuat<T> Quaternion() const;
	// (Roll, Pitch, Yaw).
	constexpr TVector<T> Euler() const { return TVector<T>(Roll, Pitch, Yaw); }
	// From (Roll, Pitch, Yaw).
	static constexpr TRotator MakeFromEuler(const TVector<T>& Euler) { return TRotator(Euler.Y, Euler.Z, Euler.X); }
	TVector<T> RotateVector(const TVector<T>& V) const;

	// Angle in [0, 360).
	static T ClampAxis(T Angle)
	{
		Angle = FMath::Fmod(Angle, T(360));
		if (Angle < T(0))
			Angle += T(360);
		return Angle;
	}
	// Angle in (-180, 180].
	static T NormalizeAxis(T Angle)
	{
		Angle = ClampAxis(Angle);
		if (Angle > T(180))
			Angle -= T(360);
		return Angle;
	}
	TRotator GetNormalized() const { return TRotator(NormalizeAxis(Pitch), NormalizeAxis(Yaw), NormalizeAxis(Roll)); }

	bool Equals(const TRotator& R, T Tolerance = T(KINDA_SMALL_NUMBER)) const
	{
		return FMath::Abs(NormalizeAxis(Pitch - R.Pitch)) <= Tolerance &&
		       FMath::Abs(NormalizeAxis(Yaw - R.Yaw)) <= Tolerance &&
		       FMath::Abs(NormalizeAxis(Roll - R.Roll)) <= Tolerance;
	}
	bool ContainsNaN() const { return !FMath::IsFinite(Pitch) || !FMath::IsFinite(Yaw) || !FMath::IsFinite(Roll); }

	// "P=10.000000 Y=20.000000 R=30.000000".
	FString ToString() const { return FString::Printf(TEXT("P=%f Y=%f R=%f"), Pitch, Yaw, Roll); }
};

template <typename T> struct TQuat
{
	static_assert(std::is_floating_point_v<T>, "TQuat holds float or double components");

	T X = 0;
	T Y = 0;
	T Z = 0;
	T W = 1;

	static const TQuat Identity;

	constexpr TQuat() = default;
	constexpr TQuat(T InX, T InY, T InZ, T InW) : X(InX), Y(InY), Z(InZ), W(InW) {}
	// All four components zero (not a rotation), as the engine's ForceInit.
	constexpr explicit TQuat(EForceInit) : W(0) {}
	// AngleRad radians about the unit vector Axis.
	TQuat(const TVector<T>& Axis, T AngleRad)
	{
		const T Half = T(0.5) * AngleRad;
		const T S = FMath::Sin(Half);
		X = S * Axis.X;
		Y = S * Axis.Y;
		Z = S * Axis.Z;
		W = FMath::Cos(Half);
	}
	explicit TQuat(const TRotator<T>& R) { *this = R.Quaternion(); }
	template <typename U, std::enable_if_t<!std::is_same_v<T, U>, int> = 0>
	constexpr explicit TQuat(const TQuat<U>& From) : X(T(From.X)), Y(T(From.Y)), Z(T(From.Z)), W(T(From.W))
	{
	}

	// Hamilton product: as rotations, Q is applied first, then this.
	constexpr TQuat operator*(const TQuat& Q) const
	{
		return TQuat(W * Q.X + X * Q.W + Y * Q.Z - Z * Q.Y, W * Q.Y - X * Q.Z + Y * Q.W + Z * Q.X,
		             W * Q.Z + X * Q.Y - Y * Q.X + Z * Q.W, W * Q.W - X * Q.X - Y * Q.Y - Z * Q.Z);
	}
	TQuat& operator*=(const TQuat& Q)
	{
		*this = *this * Q;
		return *this;
	}
	// Rotates V by this (unit) quaternion.
	TVector<T> operator*(const TVector<T>& V) const { return RotateVector(V); }

	// Component-wise scaling, sum and difference (not rotations).
	template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0> constexpr TQuat operator*(U Scale) const
	{
		return TQuat(X * T(Scale), Y * T(Scale), Z * T(Scale), W * T(Scale));
	}
	template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0> constexpr TQuat operator/(U Scale) const
	{
		const T Inv = T(1) / T(Scale);
		return TQuat(X * Inv, Y * Inv, Z * Inv, W * Inv);
	}
	constexpr TQuat operator+(const TQuat& Q) const { return TQuat(X + Q.X, Y + Q.Y, Z + Q.Z, W + Q.W); }
	constexpr TQuat operator-(const TQuat& Q) const { return TQuat(X - Q.X, Y - Q.Y, Z - Q.Z, W - Q.W); }
	constexpr TQuat operator-() const { return TQuat(-X, -Y, -Z, -W); }
	// Exact component comparison (Q and -Q differ here; see Equals).
	constexpr bool operator==(const TQuat& Q) const { return X == Q.X && Y == Q.Y && Z == Q.Z && W == Q.W; }
	constexpr bool operator!=(const TQuat& Q) const { return !(*this == Q); }
	// Dot product of the four components.
	constexpr T operator|(const TQuat& Q) const { return X * Q.X + Y * Q.Y + Z * Q.Z + W * Q.W; }

	TVector<T> RotateVector(const TVector<T>& V) const
	{
		// V' = V + 2W (Q x V) + 2 Q x (Q x V), with Q the imaginary part.
		const TVector<T> Q(X, Y, Z);
		const TVector<T> Tt = (Q ^ V) * T(2);
		return V + (Tt * W) + (Q ^ Tt);
	}
	TVector<T> UnrotateVector(const TVector<T>& V) const { return Inverse().RotateVector(V); }
	// The conjugate: the inverse rotation of a unit quaternion.
	constexpr TQuat Inverse() const { return TQuat(-X, -Y, -Z, W); }

	T Size() const { return FMath::Sqrt(SizeSquared()); }
	constexpr T SizeSquared() const { return X * X + Y * Y + Z * Z + W * W; }
	void Normalize(T Tolerance = T(SMALL_NUMBER))
	{
		const T SquareSum = SizeSquared();
		if (SquareSum >= Tolerance)
		{
			const T Scale = FMath::InvSqrt(SquareSum);
			X *= Scale;
			Y *= Scale;
			Z *= Scale;
			W *= Scale;
		}
		else
			*this = Identity;
	}
	TQuat GetNormalized(T Tolerance = T(SMALL_NUMBER)) const
	{
		TQuat Result(*this);
		Result.Normalize(Tolerance);
		return Result;
	}
	bool IsNormalized() const { return FMath::Abs(T(1) - SizeSquared()) < T(THRESH_QUAT_NORMALIZED); }
	bool ContainsNaN() const
	{
		return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z) || !FMath::IsFinite(W);
	}

	// True when every component is within Tolerance of Q's, or of -Q's.
	bool Equals(const TQuat& Q, T Tolerance = T(KINDA_SMALL_NUMBER)) const
	{
		return (FMath::Abs(X - Q.X) <= Tolerance && FMath::Abs(Y - Q.Y) <= Tolerance &&
		        FMath::Abs(Z - Q.Z) <= Tolerance && FMath::Abs(W - Q.W) <= Tolerance) ||
		       (FMath::Abs(X + Q.X) <= Tolerance && FMath::Abs(Y + Q.Y) <= Tolerance &&
		        FMath::Abs(Z + Q.Z) <= Tolerance && FMath::Abs(W + Q.W) <= Tolerance);
	}

	// Spherical interpolation from A (Alpha 0) to B (Alpha 1) along the
	// shorter arc: when A | B < 0, B is taken as -B, so the result at Alpha 1
	// is -B in that case. When the rotations are nearly equal (|A | B| at
	// least 0.9999) the weights are linear. The result is not normalised.
	static TQuat Slerp_NotNormalized(const TQuat& A, const TQuat& B, T Alpha)
	{
		const T RawCosom = A | B;
		const T Cosom = RawCosom >= T(0) ? RawCosom : -RawCosom;
		T Scale0;
		T Scale1;
		if (Cosom < T(0.9999f))
		{
			const T Omega = FMath::Acos(Cosom);
			const T InvSin = T(1) / FMath::Sin(Omega);
			Scale0 = FMath::Sin((T(1) - Alpha) * Omega) * InvSin;
			Scale1 = FMath::Sin(Alpha * Omega) * InvSin;
		}
		else
		{
			Scale0 = T(1) - Alpha;
			Scale1 = Alpha;
		}
		Scale1 = RawCosom >= T(0) ? Scale1 : -Scale1;
		return TQuat(Scale0 * A.X + Scale1 * B.X, Scale0 * A.Y + Scale1 * B.Y, Scale0 * A.Z + Scale1 * B.Z,
		             Scale0 * A.W + Scale1 * B.W);
	}
	// The shortest-path linear blend, not normalised (the engine's pose
	// blends normalise after it).
	static TQuat FastLerp(const TQuat& A, const TQuat& B, const T Alpha)
	{
		const T Bias = (A | B) >= T(0) ? T(1) : T(-1);
		return (B * Alpha) + (A * (Bias * (T(1) - Alpha)));
	}
	// Slerp_NotNormalized, normalised.
	static TQuat Slerp(const TQuat& A, const TQuat& B, T Alpha)
	{
		return Slerp_NotNormalized(A, B, Alpha).GetNormalized();
	}

	TRotator<T> Rotator() const;
	// (Roll, Pitch, Yaw) in degrees; see the header comment.
	TVector<T> Euler() const { return Rotator().Euler(); }
	// From (Roll, Pitch, Yaw) in degrees.
	static TQuat MakeFromEuler(const TVector<T>& Euler) { return TRotator<T>::MakeFromEuler(Euler).Quaternion(); }

	// "X=0.000000000 Y=0.000000000 Z=0.000000000 W=1.000000000".
	FString ToString() const { return FString::Printf(TEXT("X=%.9f Y=%.9f Z=%.9f W=%.9f"), X, Y, Z, W); }
};

template <typename T, typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
constexpr TQuat<T> operator*(U Scale, const TQuat<T>& Q)
{
	return Q * Scale;
}

template <typename T> inline constexpr TQuat<T> TQuat<T>::Identity(0, 0, 0, 1);

template <typename T> TRotator<T> TQuat<T>::Rotator() const
{
	const T SingularityTest = Z * X - W * Y;
	const T YawY = T(2) * (W * Z + X * Y);
	const T YawX = T(1) - T(2) * (Y * Y + Z * Z);
	const T SingularityThreshold = T(0.4999995f);
	const T RadToDeg = T(180) / T(DOUBLE_PI);

	TRotator<T> R;
	if (SingularityTest < -SingularityThreshold)
	{
		R.Pitch = T(-90);
		R.Yaw = FMath::Atan2(YawY, YawX) * RadToDeg;
		R.Roll = TRotator<T>::NormalizeAxis(-R.Yaw - (T(2) * FMath::Atan2(X, W) * RadToDeg));
	}
	else if (SingularityTest > SingularityThreshold)
	{
		R.Pitch = T(90);
		R.Yaw = FMath::Atan2(YawY, YawX) * RadToDeg;
		R.Roll = TRotator<T>::NormalizeAxis(R.Yaw - (T(2) * FMath::Atan2(X, W) * RadToDeg));
	}
	else
	{
		R.Pitch = FMath::Asin(T(2) * SingularityTest) * RadToDeg;
		R.Yaw = FMath::Atan2(YawY, YawX) * RadToDeg;
		R.Roll = FMath::Atan2(T(-2) * (W * X + Y * Z), T(1) - T(2) * (X * X + Y * Y)) * RadToDeg;
	}
	// Adding zero turns a negative zero (the identity's roll) into a plain zero,
	// so printed angles read 0.000000, not -0.000000.
	R.Pitch += T(0);
	R.Yaw += T(0);
	R.Roll += T(0);
	return R;
}

template <typename T> TQuat<T> TRotator<T>::Quaternion() const
{
	const T HalfDegToRad = T(DOUBLE_PI) / T(360);
	T SP, SY, SR;
	T CP, CY, CR;
	FMath::SinCos(&SP, &CP, FMath::Fmod(Pitch, T(360)) * HalfDegToRad);
	FMath::SinCos(&SY, &CY, FMath::Fmod(Yaw, T(360)) * HalfDegToRad);
	FMath::SinCos(&SR, &CR, FMath::Fmod(Roll, T(360)) * HalfDegToRad);
	return TQuat<T>(CR * SP * SY - SR * CP * CY, -CR * SP * CY - SR * CP * SY, CR * CP * SY - SR * SP * CY,
	                CR * CP * CY + SR * SP * SY);
}

template <typename T> TRotator<T>::TRotator(const TQuat<T>& Q)
{
	*this = Q.Rotator();
}

template <typename T> TVector<T> TRotator<T>::RotateVector(const TVector<T>& V) const
{
	return Quaternion().RotateVector(V);
}
} // namespace UE::Math

using FQuat = UE::Math::TQuat<double>;
using FQuat4f = UE::Math::TQuat<float>;
using FQuat4d = UE::Math::TQuat<double>;
using FRotator = UE::Math::TRotator<double>;

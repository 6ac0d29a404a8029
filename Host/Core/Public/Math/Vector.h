// UE::Math::TVector<T>: a 3D vector of the engine's maths, X forward, Y right, Z up
// (left-handed). FVector is the double form, FVector3f the float form.
//
// A default-constructed vector is zero (the engine leaves it unset; zero is
// the one safe refinement of that). Arithmetic is component-wise; scalar
// operands may be any arithmetic type and are converted to T first. Division
// by zero follows IEEE (inf or NaN) and is not checked. operator| is the dot
// product, operator^ the cross product. Equals compares each component within
// a tolerance; operator== is exact.
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Math/UnrealMathUtility.h"

#include <type_traits>

namespace UE::Math
{
template <typename T> struct TVector
{
	static_assert(std::is_floating_point_v<T>, "TVector holds float or double components");

	T X = 0;
	T Y = 0;
	T Z = 0;

	static const TVector ZeroVector;
	static const TVector OneVector;
	static const TVector UpVector;
	static const TVector ForwardVector;
	static const TVector RightVector;

	constexpr TVector() = default;
	constexpr TVector(T InX, T InY, T InZ) : X(InX), Y(InY), Z(InZ) {}
	constexpr explicit TVector(T InF) : X(InF), Y(InF), Z(InF) {}
	constexpr explicit TVector(EForceInit) {}
	// Narrowing or widening between the float and double forms.
	template <typename U, std::enable_if_t<!std::is_same_v<T, U>, int> = 0>
	constexpr explicit TVector(const TVector<U>& From) : X(T(From.X)), Y(T(From.Y)), Z(T(From.Z))
	{
	}

	T& operator[](int32 Index)
	{
		check(Index >= 0 && Index < 3);
		return Index == 0 ? X : (Index == 1 ? Y : Z);
	}
	T operator[](int32 Index) const
	{
		check(Index >= 0 && Index < 3);
		return Index == 0 ? X : (Index == 1 ? Y : Z);
	}

	constexpr TVector operator+(const TVector& V) const { return TVector(X + V.X, Y + V.Y, Z + V.Z); }
	constexpr TVector operator-(const TVector& V) const { return TVector(X - V.X, Y - V.Y, Z - V.Z); }
	constexpr TVector operator*(const TVector& V) const { return TVector(X * V.X, Y * V.Y, Z * V.Z); }
	constexpr TVector operator/(const TVector& V) const { return TVector(X / V.X, Y / V.Y, Z / V.Z); }
	constexpr TVector operator-() const { return TVector(-X, -Y, -Z); }
	template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0> constexpr TVector operator*(U Scale) const
	{
		return TVector(X * T(Scale), Y * T(Scale), Z * T(Scale));
	}
	template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0> constexpr TVector operator/(U Scale) const
	{
		const T Inv = T(1) / T(Scale);
		return TVector(X * Inv, Y * Inv, Z * Inv);
	}
	TVector& operator+=(const TVector& V)
	{
		X += V.X;
		Y += V.Y;
		Z += V.Z;
		return *this;
	}
	TVector& operator-=(const TVector& V)
	{
		X -= V.X;
		Y -= V.Y;
		Z -= V.Z;
		return *this;
	}
	template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0> TVector& operator*=(U Scale)
	{
		X *= T(Scale);
		Y *= T(Scale);
		Z *= T(Scale);
		return *this;
	}
	template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0> TVector& operator/=(U Scale)
	{
		const T Inv = T(1) / T(Scale);
		X *= Inv;
		Y *= Inv;
		Z *= Inv;
		return *this;
	}

	constexpr bool operator==(const TVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	constexpr bool operator!=(const TVector& V) const { return !(*this == V); }

	// Dot product.
	constexpr T operator|(const TVector& V) const { return X * V.X + Y * V.Y + Z * V.Z; }
	// Cross product.
	constexpr TVector operator^(const TVector& V) const
	{
		return TVector(Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X);
	}

	T Size() const { return FMath::Sqrt(SizeSquared()); }
	constexpr T SizeSquared() const { return X * X + Y * Y + Z * Z; }

	// The unit vector of the same direction; zero when the squared size is
	// below Tolerance. The vector itself is left unchanged.
	TVector GetSafeNormal(T Tolerance = T(SMALL_NUMBER)) const
	{
		const T SquareSum = SizeSquared();
		if (SquareSum == T(1))
			return *this;
		if (SquareSum < Tolerance)
			return ZeroVector;
		const T Scale = FMath::InvSqrt(SquareSum);
		return TVector(X * Scale, Y * Scale, Z * Scale);
	}
	// Scales to unit size; false (and unchanged) when the squared size is
	// below Tolerance.
	bool Normalize(T Tolerance = T(SMALL_NUMBER))
	{
		const T SquareSum = SizeSquared();
		if (SquareSum <= Tolerance)
			return false;
		const T Scale = FMath::InvSqrt(SquareSum);
		X *= Scale;
		Y *= Scale;
		Z *= Scale;
		return true;
	}

	bool Equals(const TVector& V, T Tolerance = T(KINDA_SMALL_NUMBER)) const
	{
		return FMath::Abs(X - V.X) <= Tolerance && FMath::Abs(Y - V.Y) <= Tolerance && FMath::Abs(Z - V.Z) <= Tolerance;
	}
	bool IsNearlyZero(T Tolerance = T(KINDA_SMALL_NUMBER)) const
	{
		return FMath::Abs(X) <= Tolerance && FMath::Abs(Y) <= Tolerance && FMath::Abs(Z) <= Tolerance;
	}
	constexpr bool IsZero() const { return X == T(0) && Y == T(0) && Z == T(0); }
	// True when any component is NaN or infinite.
	bool ContainsNaN() const { return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z); }

	// "X=1.000 Y=2.000 Z=3.000".
	FString ToString() const { return FString::Printf(TEXT("X=%3.3f Y=%3.3f Z=%3.3f"), X, Y, Z); }
};

template <typename T, typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
constexpr TVector<T> operator*(U Scale, const TVector<T>& V)
{
	return V * Scale;
}

template <typename T> inline constexpr TVector<T> TVector<T>::ZeroVector(0, 0, 0);
template <typename T> inline constexpr TVector<T> TVector<T>::OneVector(1, 1, 1);
template <typename T> inline constexpr TVector<T> TVector<T>::UpVector(0, 0, 1);
template <typename T> inline constexpr TVector<T> TVector<T>::ForwardVector(1, 0, 0);
template <typename T> inline constexpr TVector<T> TVector<T>::RightVector(0, 1, 0);
} // namespace UE::Math

using FVector = UE::Math::TVector<double>;
using FVector3f = UE::Math::TVector<float>;

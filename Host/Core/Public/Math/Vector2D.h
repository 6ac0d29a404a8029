// UE::Math::TVector2<T>: a pair of components (screen offsets, text scales);
// FVector2D is the double form. A default-constructed vector is zero. UnitVector is (1, 1), ZeroVector (0, 0).
#pragma once

#include <type_traits>

namespace UE::Math
{
template <typename T> struct TVector2
{
	static_assert(std::is_floating_point_v<T>, "TVector2 holds float or double components");

	T X = 0;
	T Y = 0;

	constexpr TVector2() = default;
	constexpr TVector2(T InX, T InY) : X(InX), Y(InY) {}

	constexpr TVector2 operator+(const TVector2& V) const { return {X + V.X, Y + V.Y}; }
	constexpr TVector2 operator-(const TVector2& V) const { return {X - V.X, Y - V.Y}; }
	constexpr TVector2 operator*(T Scale) const { return {X * Scale, Y * Scale}; }
	friend constexpr bool operator==(const TVector2& A, const TVector2& B) { return A.X == B.X && A.Y == B.Y; }
	friend constexpr bool operator!=(const TVector2& A, const TVector2& B) { return !(A == B); }

	static const TVector2 UnitVector;
	static const TVector2 ZeroVector;
};

template <typename T> inline constexpr TVector2<T> TVector2<T>::UnitVector{1, 1};
template <typename T> inline constexpr TVector2<T> TVector2<T>::ZeroVector{0, 0};
} // namespace UE::Math

using FVector2D = UE::Math::TVector2<double>;

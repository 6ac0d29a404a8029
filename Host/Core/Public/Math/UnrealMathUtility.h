// FMath: the scalar maths of the engine, and the engine's numeric constants.
//
// Every function is overloaded or templated on its argument type, so float
// stays float and double stays double. Trigonometry is in radians.
// Acos and Asin clamp their argument to [-1, 1] first (a dot product that
// rounds a hair past 1 gives 0 rather than NaN). InvSqrt of 0 is +inf, as
// 1 / sqrt(0) is. Fmod follows the C library (the result has the sign of X)
// and gives 0 when Y is 0, where the C library would give NaN.
//
// The constants keep the engine's types: PI, SMALL_NUMBER and
// KINDA_SMALL_NUMBER are floats; the DOUBLE_ forms are doubles. Double
// computations use the DOUBLE_ forms so they keep their precision.
#pragma once

#include "CoreTypes.h"

#include <cmath>
#include <type_traits>

#define PI (3.1415926535897932f)
#define SMALL_NUMBER (1.e-8f)
#define KINDA_SMALL_NUMBER (1.e-4f)
#define DOUBLE_PI (3.141592653589793238462643383279502884197169399)
#define DOUBLE_HALF_PI (1.570796326794896619231321691639751442098584699)
#define DOUBLE_SMALL_NUMBER (1.e-8)
// A quaternion counts as normalised when its squared size is within this of 1.
#define THRESH_QUAT_NORMALIZED (0.01f)

// Selects the zero-filling constructors of the maths types: FVector(ForceInit).
enum EForceInit
{
	ForceInit
};

struct FMath
{
	template <typename T> static T Abs(T A) { return A < T(0) ? -A : A; }
	template <typename T> static T Min(T A, T B) { return A <= B ? A : B; }
	template <typename T> static T Max(T A, T B) { return A >= B ? A : B; }
	template <typename T> static T Clamp(T X, T Lo, T Hi) { return X < Lo ? Lo : (X < Hi ? X : Hi); }
	template <typename T> static T Square(T A) { return A * A; }
	template <typename T> static T Sign(T A) { return A > T(0) ? T(1) : (A < T(0) ? T(-1) : T(0)); }

	static float Sqrt(float A) { return std::sqrt(A); }
	static double Sqrt(double A) { return std::sqrt(A); }
	static float InvSqrt(float A) { return 1.0f / std::sqrt(A); }
	static double InvSqrt(double A) { return 1.0 / std::sqrt(A); }

	static float Sin(float A) { return std::sin(A); }
	static double Sin(double A) { return std::sin(A); }
	static float Cos(float A) { return std::cos(A); }
	static double Cos(double A) { return std::cos(A); }
	template <typename T> static void SinCos(T* OutSin, T* OutCos, T A)
	{
		*OutSin = std::sin(A);
		*OutCos = std::cos(A);
	}
	static float Acos(float A) { return std::acos(Clamp(A, -1.0f, 1.0f)); }
	static double Acos(double A) { return std::acos(Clamp(A, -1.0, 1.0)); }
	static float Asin(float A) { return std::asin(Clamp(A, -1.0f, 1.0f)); }
	static double Asin(double A) { return std::asin(Clamp(A, -1.0, 1.0)); }
	static float Atan2(float Y, float X) { return std::atan2(Y, X); }
	static double Atan2(double Y, double X) { return std::atan2(Y, X); }

	static float Fmod(float X, float Y) { return Y == 0.0f ? 0.0f : std::fmod(X, Y); }
	static double Fmod(double X, double Y) { return Y == 0.0 ? 0.0 : std::fmod(X, Y); }

	template <typename T> static bool IsFinite(T A) { return std::isfinite(A); }

	// |A - B| <= Tolerance.
	static bool IsNearlyEqual(float A, float B, float Tolerance = SMALL_NUMBER) { return Abs(A - B) <= Tolerance; }
	static bool IsNearlyEqual(double A, double B, double Tolerance = DOUBLE_SMALL_NUMBER)
	{
		return Abs(A - B) <= Tolerance;
	}
	// |Value| <= Tolerance.
	static bool IsNearlyZero(float Value, float Tolerance = SMALL_NUMBER) { return Abs(Value) <= Tolerance; }
	static bool IsNearlyZero(double Value, double Tolerance = DOUBLE_SMALL_NUMBER) { return Abs(Value) <= Tolerance; }

	// A at Alpha 0, B at Alpha 1, straight between and beyond.
	template <typename T, typename U> static T Lerp(const T& A, const T& B, const U& Alpha)
	{
		return T(A + Alpha * (B - A));
	}

	// Zero bits below the lowest set bit: 32 (64) for zero.
	static FORCEINLINE uint32 CountTrailingZeros(uint32 Value)
	{
		return Value == 0 ? 32u : uint32(__builtin_ctz(Value));
	}
	static FORCEINLINE uint64 CountTrailingZeros64(uint64 Value)
	{
		return Value == 0 ? 64u : uint64(__builtin_ctzll(Value));
	}

	template <typename T> static T RadiansToDegrees(T Rad) { return Rad * (T(180) / T(DOUBLE_PI)); }
	template <typename T> static T DegreesToRadians(T Deg) { return Deg * (T(DOUBLE_PI) / T(180)); }
};

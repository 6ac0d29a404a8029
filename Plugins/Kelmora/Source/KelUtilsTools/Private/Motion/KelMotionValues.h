// KelMotionValues: the values motion documents are made of, shared by the
// body and face readers: the time base and tolerances, the conversions of
// rotations and positions into the engine's frame, and the readers of
// letter objects ({"x", "y", "z", "w"}) and number arrays, each with a
// straight-from-text form for the compact spelling (no blanks, numbers the
// fast reader takes) that answers false to leave anything else to the
// On-Demand form beside it. The straight forms read padded text and read
// at most 64 bytes past a number's start.
#pragma once

#include "KelDM_CoordinateTools.h"
#include "Math/Quat.h"
#include "Math/Vector.h"
#include "Motion/KelMotionScan.h"
#include "Motion/KelMotionStrings.h"
#include "Motion/KelMotionWalk.h"

#include <cmath>

#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
#include <emmintrin.h>
#endif

namespace KelMotion::Detail
{
// Motion documents run at 30 frames per second.
constexpr double FrameSeconds = 0.03333333333333333;
// Rotation keys this close in time are one key.
constexpr float KeyTolerance = 0.0001f;
// Squared sizes below this (1e-8 as a float) normalise to the identity.
constexpr double MinSquaredSize = double(1e-8f);

// The correctly rounded square root of V >= 0, in line: with errno to set
// for negative input, std::sqrt can compile to a library call.
FORCEINLINE double SquareRoot(double V)
{
#if defined(__SSE2__) && !defined(KEL_PORTABLE_KERNELS)
	return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(V)));
#else
	return std::sqrt(V);
#endif
}

inline FQuat4d RotationOf(double X, double Y, double Z, double W)
{
	const float Fx = float(X), Fy = float(Y), Fz = float(Z), Fw = float(W);
	if (!std::isfinite(Fx) || !std::isfinite(Fy) || !std::isfinite(Fz) || !std::isfinite(Fw))
		return FQuat4d::Identity;
	const FQuat4d Q = KelDM_CoordinateTools::ConvertUnityRot(Fx, Fy, Fz, Fw);
	const double S = Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W;
	if (S >= MinSquaredSize)
	{
		const double Root = SquareRoot(S);
		return FQuat4d(Q.X / Root, Q.Y / Root, Q.Z / Root, Q.W / Root);
	}
	return FQuat4d::Identity;
}

inline double FiniteOrZero(double V)
{
	return std::isfinite(V) ? V : 0.0;
}

inline FVector PositionOf(double X, double Y, double Z)
{
	const FVector P = KelDM_CoordinateTools::ConvertUnityPos(float(X), float(Y), float(Z));
	return FVector(FiniteOrZero(P.X), FiniteOrZero(P.Y), FiniteOrZero(P.Z));
}

inline float FrameTime(int64 Frame)
{
	return float(double(Frame) * FrameSeconds);
}

inline bool IsBlankByte(char C)
{
	return C == ' ' || C == '\n' || C == '\r' || C == '\t';
}

// Past the blanks at P, stopping at Limit when one is given (else at the
// padding's zero bytes): SkipSpace in letter objects, which sit deep in
// whole-body documents (long indent runs), SkipShortSpace between the
// numbers of arrays (short runs; see KelMotionScan.h).
FORCEINLINE const char* SkipSpace(const char* P, const char* Limit)
{
	return SkipBlankRun(P, Limit);
}
FORCEINLINE const char* SkipShortSpace(const char* P, const char* Limit)
{
	return SkipBlankBytes(P, Limit);
}

// The slot of a letter member's name: x, y, z, w (either case) give 0 to 3,
// anything else -1.
inline int32 LetterSlot(char Letter)
{
	const char C = FoldAscii(Letter);
	return C == 'x' ? 0 : C == 'y' ? 1 : C == 'z' ? 2 : C == 'w' ? 3 : -1;
}

// One member of a compact letter object at P: "<letter>" : <number> (the
// letter itself or a \u escape of it), blanks allowed between its tokens. Its slot and value go to Slot and V; the
// answer is the first byte after the blanks that follow it, or nullptr when
// the member is not that spelling.
FORCEINLINE const char* ReadCompactLetterMember(const char* P, const char* Limit, int32& Slot, double& V)
{
	if ((Limit && P >= Limit) || P[0] != '"')
		return nullptr;
	if (P[2] == '"')
	{
		Slot = LetterSlot(P[1]);
		P += 3;
	}
	else if (P[1] == '\\' && P[2] == 'u' && P[7] == '"')
	{
		// The letter as an escape of itself ("\u0078").
		const int32 Unit = HexUnitAt(P + 3);
		Slot = Unit > 0 && Unit < 0x80 ? LetterSlot(char(Unit)) : -1;
		P += 8;
	}
	else
		return nullptr;
	if (Slot < 0)
		return nullptr;
	if (*P != ':')
	{
		P = SkipSpace(P, Limit);
		if (*P != ':')
			return nullptr;
	}
	P = SkipSpace(P + 1, Limit);
	if ((Limit && P >= Limit) || !FastNumber(P, V, &P))
		return nullptr;
	return SkipSpace(P, Limit);
}

// The common spelling of a letter object, read straight from the text:
// {"x":<number>,...} without escapes, every member a single letter x, y, z
// or w with a number the fast reader takes, blanks allowed between tokens.
// True when the text is exactly that (and so well-formed); the object is
// then left to the enclosing iteration to step over. False leaves
// everything to the general path.
template <int32 Count>
bool ReadCompactLetters(const char* P, double (&Out)[Count], const char** EndOut = nullptr, const char* Limit = nullptr)
{
	if (*P++ != '{')
		return false;
	P = SkipSpace(P, Limit);
	if (*P != '}')
		for (;;)
		{
			int32 Slot = -1;
			double V = 0.0;
			P = ReadCompactLetterMember(P, Limit, Slot, V);
			if (!P)
				return false;
			if (Slot < Count)
				Out[Slot] = V;
			if (*P == '}')
				break;
			if (*P != ',')
				return false;
			P = SkipSpace(P + 1, Limit);
		}
	if (EndOut)
		*EndOut = P + 1;
	return true;
}

// One member of a letter object read through On-Demand: a letter's number
// into its slot of Out, anything else stepped over.
template <int32 Count> bool ReadLetterMember(std::string_view Key, od::value& Member, int32 Depth, double (&Out)[Count])
{
	const int32 Slot = Key.size() == 1 ? LetterSlot(Key[0]) : -1;
	if (Slot >= 0 && Slot < Count)
		return ReadNumber(Member, Depth, Out[Slot]);
	return SkipValue(Member, Depth);
}

// Reads an object of numbers named by single letters ("x", "y", "z", "w")
// into Out[0..Count); any other value reads as all missing (zeros).
template <int32 Count> bool ReadLetters(od::value& Value, int32 Depth, double (&Out)[Count])
{
	for (double& V : Out)
		V = 0.0;
	if (Depth < MaxDepth && ReadCompactLetters(Value.raw_json_token().data(), Out))
		return true;
	for (double& V : Out)
		V = 0.0;
	return ForEachMemberOfObject(Value, Depth,
	                             [&](std::string_view Key, od::value& Member)
	                             { return ReadLetterMember(Key, Member, Depth + 1, Out); });
}

// The common spelling of an array of numbers, read straight from the text:
// [<number>,...], numbers the fast reader takes, blanks allowed between
// tokens. The first MaxValues numbers go to Out and their count to Num;
// Total (when given) counts them all. True when the text is exactly that;
// the array is then left to the enclosing iteration to step over.
// With EndOut, where the array ends goes there; with Limit, an array that
// reaches it is not the common spelling.
inline bool ReadCompactNumbers(const char* P, double* Out, int32 MaxValues, int32& Num, int32* Total = nullptr,
                               const char** EndOut = nullptr, const char* Limit = nullptr)
{
	Num = 0;
	int32 All = 0;
	if (*P++ != '[')
		return false;
	P = SkipShortSpace(P, Limit);
	if (*P != ']')
		for (;;)
		{
			if (Limit && P >= Limit)
				return false;
			double V = 0.0;
			if (!FastNumber(P, V, &P))
				return false;
			++All;
			if (Num < MaxValues)
				Out[Num++] = V;
			if (*P == ',')
				P = SkipShortSpace(P + 1, Limit);
			else if (*P == ']')
				break;
			else
			{
				P = SkipShortSpace(P, Limit);
				if (*P == ',')
					P = SkipShortSpace(P + 1, Limit);
				else if (*P == ']')
					break;
				else
					return false;
			}
		}
	if (Total)
		*Total = All;
	if (EndOut)
		*EndOut = P + 1;
	return true;
}

// Elements [0, Count) of an array value as numbers (another kind of element
// reads 0); the number of elements, all of them checked, goes to Num. A
// value that is not an array gives Num = 0.
template <int32 Count> bool ReadNumberArray(od::value& Value, int32 Depth, double (&Out)[Count], int32& Num)
{
	int32 Stored = 0;
	if (Depth < MaxDepth && ReadCompactNumbers(Value.raw_json_token().data(), Out, Count, Stored, &Num))
		return true;
	Num = 0;
	return ForEachElementOfArray(Value, Depth,
	                             [&](od::value& Element)
	                             {
		                             const int32 Index = Num++;
		                             if (Index < Count)
			                             return ReadNumber(Element, Depth + 1, Out[Index]);
		                             return SkipValue(Element, Depth + 1);
	                             });
}

// Moves a finished record into the caller's output, with its total time
// when asked for; true.
template <typename FRecord> bool Deliver(FRecord& R, FRecord& Out, float* totalTime)
{
	const float Total = R.totalTime;
	Out = std::move(R);
	if (totalTime)
		*totalTime = Total;
	return true;
}

} // namespace KelMotion::Detail

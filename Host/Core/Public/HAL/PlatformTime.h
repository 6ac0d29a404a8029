// The host's monotonic performance counter.
//
// Cycles64() counts microseconds of the system's monotonic clock
// (CLOCK_MONOTONIC): it never goes back, does not follow changes of the wall
// clock, and starts at an arbitrary point (usually the system's boot).
// Cycles() is its low 32 bits, so it wraps about every 71.6 minutes; measure
// intervals with unsigned subtraction. GetSecondsPerCycle64()
// gives the length of one count (1e-6 s).
// Seconds() is the same clock in seconds, with sub-microsecond resolution.
// None of these read the frozen host clock (FHostClock); all are thread-safe.
#pragma once

#include "CoreTypes.h"

struct HOST_API FPlatformTime
{
	static uint32 Cycles();
	static uint64 Cycles64();
	static double GetSecondsPerCycle64() { return 1e-6; }
	static double Seconds();
};

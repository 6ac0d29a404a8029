#include "HAL/PlatformTime.h"

#include <ctime>

uint64 FPlatformTime::Cycles64()
{
	timespec Ts{};
	clock_gettime(CLOCK_MONOTONIC, &Ts);
	return uint64(Ts.tv_sec) * 1000000u + uint64(Ts.tv_nsec) / 1000u;
}

uint32 FPlatformTime::Cycles()
{
	return uint32(Cycles64());
}

double FPlatformTime::Seconds()
{
	timespec Ts{};
	clock_gettime(CLOCK_MONOTONIC, &Ts);
	return double(Ts.tv_sec) + double(Ts.tv_nsec) * 1e-9;
}

// FPlatformMisc: the platform's odds and ends, as far as the module uses
// them: Prefetch, a hint to bring the cache line at x + offset in ahead of
// its use (it changes nothing else and never faults).
#pragma once

#include "CoreTypes.h"

struct FPlatformMisc
{
	static void Prefetch(void const* x, int32 offset = 0) { __builtin_prefetch(static_cast<const char*>(x) + offset); }
};

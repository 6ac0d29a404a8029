// FPlatformTLS: the identity of the calling thread.
//
// GetCurrentThreadId() is the operating system's id of the calling thread
// (gettid), the same id other tools show; it is cached per thread and is
// the key FThreadManager names threads by. Any thread.
#pragma once

#include "CoreTypes.h"

struct HOST_API FPlatformTLS
{
	static uint32 GetCurrentThreadId();
};

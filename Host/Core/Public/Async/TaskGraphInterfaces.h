// ENamedThreads: the names of the threads a task can be sent to, as the
// engine's task graph names them.
//
// The host has two kinds of thread: the game thread (the thread that calls
// FEngineLoop::Tick) and the worker pool. GameThread names the first;
// AnyThread names any worker. The host has no rendering or RHI thread: work
// sent to RHIThread or ActualRenderingThread runs on the game thread, as the
// engine runs rendering work there when it has no rendering thread.
#pragma once

#include "CoreTypes.h"

namespace ENamedThreads
{
enum Type : int32
{
	UnusedAnchor = -1,
	RHIThread,
	GameThread,
	// The rendering thread, when the engine has one; the game thread here.
	ActualRenderingThread = GameThread + 1,
	// Not a thread of its own: any worker thread.
	AnyThread = 0xff,
};
} // namespace ENamedThreads

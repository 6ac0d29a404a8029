// FEngineLoop: the frame loop of the host, one per process (FEngineLoop::Get).
//
// The embedding program (a test, a tool, a player) calls Tick once per frame
// on its main thread; that thread is the game thread from then on: every
// module call, every delegate broadcast of a completion and every object
// operation happens on it. One Tick:
//  1. runs the game-thread tasks queued before this Tick began, in FIFO
//     order (a task queued while they run waits for the next Tick);
//  2. ticks the core FTSTicker with DeltaSeconds;
//  3. begins play of the engine's current world if it has not begun yet,
//     then ticks the world with DeltaSeconds;
//  4. adds one to the frame counter.
// Tick must not be called from inside a Tick.
//
// EnqueueGameThreadTask may be called from any thread (the HTTP layer's
// worker posts its completions this way); it never runs the task itself.
#pragma once

#include "Core/CoreTypes.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

// Work handed to the game thread.
using FGameThreadTask = std::function<void()>;
// Tells TickUntil to stop.
using FTickUntilPredicate = std::function<bool()>;

class HOST_API FEngineLoop
{
public:
	static FEngineLoop& Get();

	void Tick(float DeltaSeconds);

	// Queues Task for the next Tick. Any thread.
	void EnqueueGameThreadTask(FGameThreadTask Task);
	int32 GetNumPendingTasks() const;

	// Number of completed Ticks.
	uint64 GetFrameCounter() const { return FrameCounter.load(std::memory_order_relaxed); }

	// Ticks with DeltaSeconds until Done answers true (checked before each
	// Tick and after the last), sleeping about a millisecond between frames,
	// for at most TimeoutSeconds of wall time. Returns Done's last answer.
	bool TickUntil(const FTickUntilPredicate& Done, double TimeoutSeconds, float DeltaSeconds = 1.0f / 60.0f);

private:
	FEngineLoop() = default;

	mutable std::mutex QueueMutex;
	std::deque<FGameThreadTask> Queue;
	std::atomic<uint64> FrameCounter{0};
	bool bTicking = false;
};

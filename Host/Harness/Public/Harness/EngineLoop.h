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
// Neither it nor Tick takes a lock: the game thread never waits on a
// posting thread that the scheduler has put aside.
//
// Frame statistics (game thread only). The loop keeps, since the last
// ResetFrameStats, how long the game thread went without presenting a
// frame, measured two ways, because either can hold a frame up:
//  - the longest Tick: work done inside a frame (completions, tickers,
//    the world);
//  - the longest gap: the game thread busy outside any Tick, from the end
//    of a Tick (or the reset) to the start of the next one, or to the
//    moment GetFrameStats is called when no Tick has followed yet. That is
//    where work called straight from the embedding program or a script
//    between frames shows (TickUntil's predicate included). The pause
//    TickUntil takes between its frames is idle time, not counted: the gap
//    ends when the pause begins and restarts when it ends.
// The longer of the two is the game thread's longest stall. Recording
// costs two clock reads per Tick.
#pragma once

#include "CoreTypes.h"

#include <atomic>
#include <chrono>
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

	// Since the last ResetFrameStats (or the loop's creation); seconds.
	struct FFrameStats
	{
		uint64 NumTicks = 0;
		double LongestTickSeconds = 0.0;
		double LongestGapSeconds = 0.0;
		// The longer of the two.
		double LongestStallSeconds() const
		{
			return LongestTickSeconds > LongestGapSeconds ? LongestTickSeconds : LongestGapSeconds;
		}
	};
	// Starts new statistics now. Game thread.
	void ResetFrameStats();
	// The statistics so far, the gap still open included (called during a
	// Tick: up to that Tick, which is not counted yet). Game thread.
	FFrameStats GetFrameStats() const;

private:
	using FClock = std::chrono::steady_clock;

	FEngineLoop() = default;
	// Counts the busy stretch from FreeSince to Now.
	void EndGap(FClock::time_point Now);

	// The queued tasks: a lock-free list, newest first, that EnqueueGameThreadTask
	// pushes onto (the node made on the posting thread) and Tick takes whole.
	struct FTaskNode
	{
		FGameThreadTask Task;
		FTaskNode* Next;
	};
	std::atomic<FTaskNode*> Incoming{nullptr};
	std::atomic<int32> NumPending{0};
	std::atomic<uint64> FrameCounter{0};
	bool bTicking = false;
	FFrameStats Stats;
	// When the game thread last became free to tick: the end of a Tick, of
	// TickUntil's pause, or the reset.
	FClock::time_point FreeSince = FClock::now();
};

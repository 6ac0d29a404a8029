#include "Harness/EngineLoop.h"

#include "Containers/Ticker.h"
#include "Engine/Engine.h"
#include "Engine/World.h"

#include <algorithm>
#include <chrono>
#include <thread>

FEngineLoop& FEngineLoop::Get()
{
	static FEngineLoop* const Loop = new FEngineLoop;
	return *Loop;
}

void FEngineLoop::EnqueueGameThreadTask(FGameThreadTask Task)
{
	if (!Task)
		return;
	std::lock_guard Lock(QueueMutex);
	Queue.push_back(std::move(Task));
	NumQueued.store(Queue.size(), std::memory_order_release);
}

int32 FEngineLoop::GetNumPendingTasks() const
{
	std::lock_guard Lock(QueueMutex);
	return int32(Queue.size());
}

void FEngineLoop::Tick(float DeltaSeconds)
{
	checkf(!bTicking, "FEngineLoop::Tick called from inside a Tick");
	bTicking = true;
	const FClock::time_point Start = FClock::now();
	EndGap(Start);

	// A frame with nothing queued takes no lock (the posting threads never
	// wait on a game thread that only looks), and none allocates: the tasks
	// run from a queue kept from frame to frame.
	if (NumQueued.load(std::memory_order_acquire) != 0)
	{
		{
			std::lock_guard Lock(QueueMutex);
			Ready.swap(Queue);
			NumQueued.store(0, std::memory_order_relaxed);
		}
		for (FGameThreadTask& Task : Ready)
			Task();
		Ready.clear();
	}

	FTSTicker::GetCoreTicker().Tick(DeltaSeconds);

	if (UWorld* World = GEngine ? GEngine->GetWorld() : nullptr)
	{
		if (!World->HasBegunPlay())
			World->BeginPlay();
		World->Tick(DeltaSeconds);
	}

	FrameCounter.fetch_add(1, std::memory_order_relaxed);
	FreeSince = FClock::now();
	Stats.LongestTickSeconds =
	    std::max(Stats.LongestTickSeconds, std::chrono::duration<double>(FreeSince - Start).count());
	++Stats.NumTicks;
	bTicking = false;
}

void FEngineLoop::EndGap(FClock::time_point Now)
{
	Stats.LongestGapSeconds = std::max(Stats.LongestGapSeconds, std::chrono::duration<double>(Now - FreeSince).count());
}

void FEngineLoop::ResetFrameStats()
{
	Stats = FFrameStats();
	FreeSince = FClock::now();
}

FEngineLoop::FFrameStats FEngineLoop::GetFrameStats() const
{
	FFrameStats Current = Stats;
	if (!bTicking)
		Current.LongestGapSeconds =
		    std::max(Current.LongestGapSeconds, std::chrono::duration<double>(FClock::now() - FreeSince).count());
	return Current;
}

bool FEngineLoop::TickUntil(const FTickUntilPredicate& Done, double TimeoutSeconds, float DeltaSeconds)
{
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
	while (!Done())
	{
		if (std::chrono::steady_clock::now() >= Deadline)
			return false;
		Tick(DeltaSeconds);
		if (Done())
			return true;
		EndGap(FClock::now());
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		FreeSince = FClock::now();
	}
	return true;
}

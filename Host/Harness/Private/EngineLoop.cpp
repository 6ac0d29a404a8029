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
	FTaskNode* Node = new FTaskNode{std::move(Task), Incoming.load(std::memory_order_relaxed)};
	NumPending.fetch_add(1, std::memory_order_relaxed);
	while (!Incoming.compare_exchange_weak(Node->Next, Node, std::memory_order_release, std::memory_order_relaxed))
	{
	}
}

int32 FEngineLoop::GetNumPendingTasks() const
{
	return NumPending.load(std::memory_order_relaxed);
}

void FEngineLoop::Tick(float DeltaSeconds)
{
	checkf(!bTicking, "FEngineLoop::Tick called from inside a Tick");
	bTicking = true;
	const FClock::time_point Start = FClock::now();
	EndGap(Start);

	// The tasks queued so far, taken in one exchange: the game thread never
	// waits on a posting thread, nor they on it. The list is newest first.
	FTaskNode* Newest = Incoming.exchange(nullptr, std::memory_order_acquire);
	FTaskNode* Oldest = nullptr;
	int32 Taken = 0;
	while (Newest)
	{
		FTaskNode* const Next = Newest->Next;
		Newest->Next = Oldest;
		Oldest = Newest;
		Newest = Next;
		++Taken;
	}
	NumPending.fetch_sub(Taken, std::memory_order_relaxed);
	while (Oldest)
	{
		FTaskNode* const Next = Oldest->Next;
		Oldest->Task();
		delete Oldest;
		Oldest = Next;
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

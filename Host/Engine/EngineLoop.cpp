#include "Engine/EngineLoop.h"

#include "Engine/Engine.h"
#include "Engine/Ticker.h"
#include "Engine/World.h"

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

	std::deque<FGameThreadTask> Ready;
	{
		std::lock_guard Lock(QueueMutex);
		Ready.swap(Queue);
	}
	for (FGameThreadTask& Task : Ready)
		Task();
	Ready.clear();

	FTSTicker::GetCoreTicker().Tick(DeltaSeconds);

	if (UWorld* World = GEngine ? GEngine->GetWorld() : nullptr)
	{
		if (!World->HasBegunPlay())
			World->BeginPlay();
		World->Tick(DeltaSeconds);
	}

	FrameCounter.fetch_add(1, std::memory_order_relaxed);
	bTicking = false;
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
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

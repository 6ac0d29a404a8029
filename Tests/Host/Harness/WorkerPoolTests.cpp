/*
 * Checks that RunOnWorkerThenGameThread runs its work off the game thread and then its completion
 * on it, once per job, unless the owner has been collected. The completions run while the engine
 * loop ticks, so the tests tick it until they have what they wait for.
 */
#include "Support/TestSupport.h"

#include "HAL/ThreadManager.h"
#include "Harness/EngineLoop.h"
#include "Harness/WorkerPool.h"
#include "UObject/Object.h"

#include <atomic>

namespace
{
class UTestOwner : public UObject
{
};

TEST(WorkerPool, WorkRunsOffTheGameThreadAndCompletesOnItOnce)
{
	UTestOwner* Owner = NewObject<UTestOwner>();
	// Rooted so that a garbage collection cannot take the owner and drop the completion.
	Owner->AddToRoot();
	// Starts as the wrong answer, so work that did not run fails the test.
	std::atomic<bool> bWorkOnGameThread{true};
	int Completions = 0;
	bool bCompletedOnGameThread = false;
	int Value = 0;
	RunOnWorkerThenGameThread<int>(
	    Owner,
	    [&]
	    {
		    bWorkOnGameThread = IsInGameThread();
		    return 42;
	    },
	    [&](int Result)
	    {
		    ++Completions;
		    bCompletedOnGameThread = IsInGameThread();
		    Value = Result;
	    });
	EXPECT_TRUE(FEngineLoop::Get().TickUntil([&] { return Completions > 0; }, 10.0));
	// Extra ticks give a second completion the chance to show itself.
	for (int I = 0; I < 3; ++I)
		FEngineLoop::Get().Tick(0.0f);
	EXPECT_EQ(Completions, 1);
	EXPECT_FALSE(bWorkOnGameThread);
	EXPECT_TRUE(bCompletedOnGameThread);
	EXPECT_EQ(Value, 42);
	Owner->RemoveFromRoot();
}

TEST(WorkerPool, CompletionOfACollectedOwnerIsDropped)
{
	// Not rooted, so CollectGarbage below may take it while the worker is held at bRelease.
	UTestOwner* Owner = NewObject<UTestOwner>();
	std::atomic<bool> bWorkDone{false};
	std::atomic<bool> bRelease{false};
	bool bCompleted = false;
	RunOnWorkerThenGameThread<int>(
	    Owner,
	    [&]
	    {
		    while (!bRelease)
			    std::this_thread::yield();
		    bWorkDone = true;
		    return 1;
	    },
	    [&](int) { bCompleted = true; });
	CollectGarbage();
	bRelease = true;
	EXPECT_TRUE(FEngineLoop::Get().TickUntil(
	    [&] { return bWorkDone.load() && FEngineLoop::Get().GetNumPendingTasks() == 0; }, 10.0));
	FEngineLoop::Get().Tick(0.0f);
	EXPECT_FALSE(bCompleted);
}

TEST(WorkerPool, ManyJobsInFlightEachCompleteOnce)
{
	UTestOwner* Owner = NewObject<UTestOwner>();
	Owner->AddToRoot();
	constexpr int Count = 200;
	std::vector<int> Seen(Count, 0);
	int Done = 0;
	for (int I = 0; I < Count; ++I)
		RunOnWorkerThenGameThread<int>(
		    Owner, [I] { return I; },
		    [&](int R)
		    {
			    // Completions may arrive in any order, hence a count per job.
			    ++Seen[size_t(R)];
			    ++Done;
		    });
	EXPECT_TRUE(FEngineLoop::Get().TickUntil([&] { return Done == Count; }, 20.0));
	FEngineLoop::Get().Tick(0.0f);
	for (int I = 0; I < Count; ++I)
		EXPECT_EQ(Seen[size_t(I)], 1) << I;
	EXPECT_GE(FWorkerPool::Get().GetNumWorkers(), 1);
	Owner->RemoveFromRoot();
}
} // namespace

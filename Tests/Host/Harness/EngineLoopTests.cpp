/*
 * Checks the loop that drives a frame: it drains queued tasks, fires tickers, begins and ticks the
 * engine's world, and measures frame times. The tests share the one loop and the one core ticker
 * of the process, so each has to leave no task or ticker behind that would disturb the counts of
 * the next. For the same reason the frame counter is compared with its value at the start of the
 * test.
 */
#include "Containers/Ticker.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Harness/EngineLoop.h"
#include "Support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

TEST(EngineLoopTest, QueuedTasksRunOnTheNextTickInOrderOnTheTickingThread)
{
	FEngineLoop& Loop = FEngineLoop::Get();
	std::vector<int> Ran;
	std::vector<std::thread::id> Threads;
	auto Task = [&](int N)
	{
		// N is copied because the parameter is gone by the time the task runs; the vectors are
		// reached by reference and outlive the ticks.
		return [&, N]
		{
			Ran.push_back(N);
			Threads.push_back(std::this_thread::get_id());
		};
	};
	Loop.EnqueueGameThreadTask(Task(1));
	std::thread Poster(
	    [&]
	    {
		    for (int N = 2; N <= 4; ++N)
			    Loop.EnqueueGameThreadTask(Task(N));
	    });
	// Joining before task 5 is posted fixes the queue order as 1 to 5.
	Poster.join();
	Loop.EnqueueGameThreadTask(
	    [&]
	    {
		    Ran.push_back(5);
		    Loop.EnqueueGameThreadTask(Task(6)); // posted during the drain: next Tick
	    });
	EXPECT_TRUE(Ran.empty());
	EXPECT_EQ(Loop.GetNumPendingTasks(), 5);

	const uint64 Frame = Loop.GetFrameCounter();
	Loop.Tick(0.016f);
	EXPECT_EQ(Ran, (std::vector<int>{1, 2, 3, 4, 5}));
	EXPECT_EQ(Loop.GetNumPendingTasks(), 1);
	Loop.Tick(0.016f);
	EXPECT_EQ(Ran, (std::vector<int>{1, 2, 3, 4, 5, 6}));
	EXPECT_EQ(Loop.GetFrameCounter(), Frame + 2);
	// Task 5 records no thread, so these are the ids of tasks 1 to 4 and 6.
	for (const std::thread::id& Id : Threads)
		EXPECT_EQ(Id, std::this_thread::get_id());
}

TEST(EngineLoopTest, TickUntilWaitsForWorkPostedByAnotherThread)
{
	FEngineLoop& Loop = FEngineLoop::Get();
	// A plain bool is enough: the worker only queues the task, and the write and the predicate's
	// read both happen on the ticking thread.
	bool bDelivered = false;
	std::thread Worker(
	    [&]
	    {
		    std::this_thread::sleep_for(std::chrono::milliseconds(20));
		    Loop.EnqueueGameThreadTask([&] { bDelivered = true; });
	    });
	EXPECT_TRUE(Loop.TickUntil([&] { return bDelivered; }, 10.0));
	Worker.join();
	// A predicate that stays false ends at the time-out with false.
	EXPECT_FALSE(Loop.TickUntil([] { return false; }, 0.01));
}

TEST(EngineLoopTest, TickersFireAfterTheirDelayUntilTheyReturnFalse)
{
	FTSTicker& Ticker = FTSTicker::GetCoreTicker();
	std::vector<int> Fired;
	int Frame = 0;
	Ticker.AddTicker(TEXT("every frame"), 0.0f,
	                 [&](float)
	                 {
		                 Fired.push_back(Frame);
		                 // The size is tested after the push, so the third call returns false and
		                 // the ticker ends after frames 1, 2 and 3.
		                 return Fired.size() < 3;
	                 });
	int Delayed = 0;
	// This ticker always returns true, so the handle is needed to remove it before the locals it
	// captures by reference go out of scope.
	const FTSTicker::FDelegateHandle DelayedHandle = Ticker.AddTicker(FTickerDelegate::CreateLambda(
	                                                                      [&](float)
	                                                                      {
		                                                                      ++Delayed;
		                                                                      return true;
	                                                                      }),
	                                                                  0.5f);

	// Uses the outer Frame, which the first ticker reads by reference.
	for (Frame = 1; Frame <= 5; ++Frame)
		FEngineLoop::Get().Tick(0.25f);
	EXPECT_EQ(Fired, (std::vector<int>{1, 2, 3}));
	// Five frames of 0.25 s make 1.25 s, short of a third firing at 1.5 s.
	EXPECT_EQ(Delayed, 2); // at 0.5 s and 1.0 s
	EXPECT_EQ(Ticker.GetNumTickers(), 1);
	FTSTicker::RemoveTicker(DelayedHandle);
	EXPECT_EQ(Ticker.GetNumTickers(), 0);
}

TEST(EngineLoopTest, LoopBeginsPlayOfTheEngineWorldAndTicksIt)
{
	class ACounter : public AActor
	{
	public:
		ACounter() { PrimaryActorTick.bCanEverTick = true; }
		int32 Begun = 0;
		int32 Ticks = 0;
		void BeginPlay() override { ++Begun; }
		void Tick(float) override { ++Ticks; }
	};
	GEngine->SetWorld(NewObject<UWorld>());
	UWorld* World = GEngine->GetWorld();
	ACounter* Actor = World->SpawnActor<ACounter>();
	EXPECT_FALSE(World->HasBegunPlay());
	// The first frame both begins play and ticks the world, so two frames give one Begun and two
	// Ticks.
	FEngineLoop::Get().Tick(0.1f);
	FEngineLoop::Get().Tick(0.1f);
	EXPECT_EQ(Actor->Begun, 1);
	EXPECT_EQ(Actor->Ticks, 2);

	// A replaced world is released to the collector.
	TWeakObjectPtr<UWorld> OldWorld(World);
	GEngine->SetWorld(NewObject<UWorld>());
	// World and Actor dangle from here on; only the weak pointer may still be asked.
	CollectGarbage();
	EXPECT_FALSE(OldWorld.IsValid());
	FEngineLoop::Get().Tick(0.1f);
	EXPECT_TRUE(GEngine->GetWorld()->HasBegunPlay());
}

TEST(EngineLoopTest, FrameStatsKeepTheLongestTickAndTheLongestBusyStretchBetweenTicksSinceTheReset)
{
	// Only lower bounds: a sleep lasts at least its time.
	FEngineLoop& Loop = FEngineLoop::Get();
	const auto Busy = [](int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); };
	Loop.EnqueueGameThreadTask([&] { Busy(40); });
	Loop.Tick(0.016f);
	Loop.ResetFrameStats(); // the slow frame before is forgotten
	FEngineLoop::FFrameStats Stats = Loop.GetFrameStats();
	EXPECT_EQ(Stats.NumTicks, 0u);
	EXPECT_EQ(Stats.LongestTickSeconds, 0.0);

	// Work between frames counts while no frame has followed it yet.
	Busy(20);
	Stats = Loop.GetFrameStats();
	EXPECT_GE(Stats.LongestGapSeconds, 0.020);
	EXPECT_EQ(Stats.LongestTickSeconds, 0.0);

	// TickUntil's predicate busy after a frame, before the pause.
	Loop.ResetFrameStats();
	// Call 1 comes before the frame, call 2 after it and call 3 after the pause, so three calls go
	// with a single tick.
	int32 Calls = 0;
	EXPECT_TRUE(Loop.TickUntil(
	    [&]
	    {
		    if (++Calls == 2)
			    Busy(25);
		    return Calls == 3;
	    },
	    10.0));
	Stats = Loop.GetFrameStats();
	EXPECT_EQ(Stats.NumTicks, 1u);
	EXPECT_GE(Stats.LongestGapSeconds, 0.025);
	EXPECT_EQ(Stats.LongestStallSeconds(), std::max(Stats.LongestTickSeconds, Stats.LongestGapSeconds));

	// A slow frame.
	Loop.EnqueueGameThreadTask([&] { Busy(30); });
	Loop.Tick(0.016f);
	// The queued task runs inside the tick, so its 30 ms count as tick time and not as gap.
	EXPECT_GE(Loop.GetFrameStats().LongestTickSeconds, 0.030);
}

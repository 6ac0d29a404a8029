// Async and AsyncTask on the host's threads: where the work runs, where the
// callable is released, that it is moved and never copied, and the order of
// game-thread tasks.
#include "Async/Async.h"
#include "Harness/EngineLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Counts its copies; tells on which thread it was destroyed.
struct FTracked
{
	std::shared_ptr<std::atomic<int>> Copies = std::make_shared<std::atomic<int>>(0);
	std::shared_ptr<std::promise<std::thread::id>> DestroyedOn = std::make_shared<std::promise<std::thread::id>>();
	bool bOwner = true;

	FTracked() = default;
	FTracked(const FTracked& Other) : Copies(Other.Copies), DestroyedOn(Other.DestroyedOn) { ++*Copies; }
	FTracked(FTracked&& Other) noexcept : Copies(Other.Copies), DestroyedOn(Other.DestroyedOn) { Other.bOwner = false; }
	~FTracked()
	{
		if (bOwner)
			DestroyedOn->set_value(std::this_thread::get_id());
	}
};
} // namespace

TEST(Async, ThreadPoolRunsOnAWorkerAndReleasesTheCallableThere)
{
	FTracked Tracked;
	const auto Copies = Tracked.Copies;
	std::future<std::thread::id> Destroyed = Tracked.DestroyedOn->get_future();
	auto Owned = std::make_unique<int>(41);

	TFuture<int> Result = Async(EAsyncExecution::ThreadPool, [Tracked = std::move(Tracked), Owned = std::move(Owned),
	                                                          Caller = std::this_thread::get_id()]
	                            { return std::this_thread::get_id() != Caller ? *Owned + 1 : -1; });
	ASSERT_TRUE(Result.IsValid());
	EXPECT_EQ(Result.Get(), 42);
	EXPECT_EQ(Result.Get(), 42) << "the value stays in the future";
	EXPECT_NE(Destroyed.get(), std::this_thread::get_id());
	EXPECT_EQ(Copies->load(), 0);

	TFuture<void> Done = Async(EAsyncExecution::Thread, [] {});
	Done.Wait();
	EXPECT_TRUE(Done.IsReady());
}

TEST(Async, GameThreadTasksRunInOrderDuringALaterTick)
{
	FEngineLoop& Loop = FEngineLoop::Get();
	Loop.Tick(0.0f);
	std::vector<int> Order;
	AsyncTask(ENamedThreads::GameThread, [&Order] { Order.push_back(1); });
	std::thread([&Order] { AsyncTask(ENamedThreads::GameThread, [&Order] { Order.push_back(2); }); }).join();
	TFuture<int> OnGame = Async(EAsyncExecution::TaskGraphMainThread,
	                            [&Order]
	                            {
		                            Order.push_back(3);
		                            return 7;
	                            });
	EXPECT_TRUE(Order.empty()) << "never inside the call";
	EXPECT_FALSE(OnGame.IsReady());

	Loop.Tick(0.0f);
	EXPECT_EQ(Order, (std::vector<int>{1, 2, 3}));
	ASSERT_TRUE(OnGame.IsReady());
	EXPECT_EQ(OnGame.Get(), 7);
}

TEST(Async, AnyThreadTaskRunsOffTheCallingThread)
{
	std::promise<std::thread::id> Ran;
	AsyncTask(ENamedThreads::AnyThread, [&Ran] { Ran.set_value(std::this_thread::get_id()); });
	EXPECT_NE(Ran.get_future().get(), std::this_thread::get_id());
}

#include "Harness/WorkerPool.h"

#include <algorithm>

#include <pthread.h>
#include <sched.h>

FWorkerPool& FWorkerPool::Get()
{
	static FWorkerPool Pool;
	return Pool;
}

FWorkerPool::FWorkerPool() : NumWorkers(std::clamp(int32(std::thread::hardware_concurrency()) - 1, 1, 4)) {}

FWorkerPool::~FWorkerPool()
{
	Shutdown();
}

void FWorkerPool::StartLocked()
{
	if (!Threads.empty() || bStopped.load(std::memory_order_relaxed))
		return;
	Threads.reserve(size_t(NumWorkers));
	for (int32 I = 0; I < NumWorkers; ++I)
		Threads.emplace_back([this] { WorkerMain(); });
	bStarted.store(true, std::memory_order_release);
}

void FWorkerPool::Enqueue(FWorkerJob Job)
{
	if (bStopped.load(std::memory_order_acquire))
		return;
	if (!bStarted.load(std::memory_order_acquire))
	{
		std::lock_guard Lock(Mutex);
		StartLocked();
	}
	FJobNode* Node = new FJobNode{std::move(Job), Incoming.load(std::memory_order_relaxed)};
	while (!Incoming.compare_exchange_weak(Node->Next, Node, std::memory_order_release, std::memory_order_relaxed))
	{
	}
	Wake.release();
}

void FWorkerPool::DropIncoming()
{
	FJobNode* Node = Incoming.exchange(nullptr, std::memory_order_acquire);
	while (Node)
	{
		FJobNode* const Next = Node->Next;
		delete Node;
		Node = Next;
	}
}

void FWorkerPool::Shutdown()
{
	std::vector<std::thread> ToJoin;
	{
		std::lock_guard Lock(Mutex);
		bStopped.store(true, std::memory_order_release);
		Jobs.clear();
		DropIncoming();
		ToJoin.swap(Threads);
	}
	Wake.release(std::ptrdiff_t(ToJoin.size()));
	for (std::thread& T : ToJoin)
		T.join();
	// A job pushed while the pool stopped.
	DropIncoming();
}

void FWorkerPool::WorkerMain()
{
	// Batch scheduling: a worker the game thread wakes does not preempt it,
	// and the scheduler treats the workers as the background work they are.
	sched_param Param{};
	Param.sched_priority = 0;
	pthread_setschedparam(pthread_self(), SCHED_BATCH, &Param);
	for (;;)
	{
		Wake.acquire();
		FWorkerJob Job;
		{
			std::lock_guard Lock(Mutex);
			if (bStopped.load(std::memory_order_relaxed))
				return;
			if (Jobs.empty())
			{
				// The jobs pushed since, newest first: queued oldest first.
				FJobNode* Newest = Incoming.exchange(nullptr, std::memory_order_acquire);
				FJobNode* Oldest = nullptr;
				while (Newest)
				{
					FJobNode* const Next = Newest->Next;
					Newest->Next = Oldest;
					Oldest = Newest;
					Newest = Next;
				}
				while (Oldest)
				{
					FJobNode* const Next = Oldest->Next;
					Jobs.push_back(std::move(Oldest->Job));
					delete Oldest;
					Oldest = Next;
				}
			}
			if (Jobs.empty())
				continue; // (not reached: a job is pushed before its count)
			Job = std::move(Jobs.front());
			Jobs.pop_front();
		}
		Job();
	}
}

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
	if (!Threads.empty())
		return;
	Threads.reserve(size_t(NumWorkers));
	for (int32 I = 0; I < NumWorkers; ++I)
		Threads.emplace_back([this] { WorkerMain(); });
}

void FWorkerPool::Enqueue(FWorkerJob Job)
{
	{
		std::lock_guard Lock(Mutex);
		if (bStopped)
			return;
		StartLocked();
		Jobs.push_back(std::move(Job));
	}
	Wake.release();
}

void FWorkerPool::Shutdown()
{
	std::vector<std::thread> ToJoin;
	{
		std::lock_guard Lock(Mutex);
		bStopped = true;
		Jobs.clear();
		ToJoin.swap(Threads);
	}
	Wake.release(std::ptrdiff_t(ToJoin.size()));
	for (std::thread& T : ToJoin)
		T.join();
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
			if (bStopped)
				return;
			Job = std::move(Jobs.front());
			Jobs.pop_front();
		}
		Job();
	}
}

#include "Engine/WorkerPool.h"

#include <algorithm>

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
	Wake.notify_one();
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
	Wake.notify_all();
	for (std::thread& T : ToJoin)
		T.join();
}

void FWorkerPool::WorkerMain()
{
	for (;;)
	{
		FWorkerJob Job;
		{
			std::unique_lock Lock(Mutex);
			Wake.wait(Lock, [this] { return bStopped || !Jobs.empty(); });
			if (bStopped)
				return;
			Job = std::move(Jobs.front());
			Jobs.pop_front();
		}
		Job();
	}
}

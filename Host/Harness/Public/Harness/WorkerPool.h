// FWorkerPool: a few background threads for work that must not stall the
// game thread (parsing megabytes of motion text, decoding bodies).
//
// Size: one thread per hardware thread minus one (for the game thread),
// between 1 and 4. The threads start on the first Enqueue and stop at host
// shutdown (or Shutdown()): jobs already running finish, jobs still queued
// are dropped, then the threads are joined. Enqueue after Shutdown drops the
// job.
//
// Enqueue never waits for a worker to be scheduled: it pushes the job onto
// a lock-free list (the workers take it from there under a lock of their
// own, which Enqueue never takes once the threads run) and wakes a worker
// through a semaphore (a condition variable's notify may block until
// previously woken waiters have run, which on a busy machine costs the
// calling game thread milliseconds).
// Workers run under batch scheduling, so a worker that the game thread
// wakes does not preempt it.
//
// Jobs run in FIFO order of start, several at once; a job must not touch
// objects or call module functions (those are game-thread only). To hand a
// result back, use RunOnWorkerThenGameThread: Work runs on a worker, then
// Complete runs exactly once on the game thread during a later
// FEngineLoop::Tick, unless the owner object is gone by then (or the pool
// shut down before Work ran), in which case Complete is dropped. The result
// is moved into Complete.
#pragma once

#include "CoreTypes.h"
#include "Harness/EngineLoop.h"
#include "UObject/Object.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

// One unit of background work.
using FWorkerJob = std::function<void()>;

class HOST_API FWorkerPool
{
public:
	static FWorkerPool& Get();

	void Enqueue(FWorkerJob Job);
	// Threads the pool runs (or will run once started).
	int32 GetNumWorkers() const { return NumWorkers; }
	void Shutdown();

	~FWorkerPool();

private:
	FWorkerPool();
	void StartLocked();
	void WorkerMain();

	// Frees the jobs pushed and not taken yet.
	void DropIncoming();

	struct FJobNode
	{
		FWorkerJob Job;
		FJobNode* Next;
	};

	const int32 NumWorkers;
	// The workers' lock (and the start's and Shutdown's): over Jobs and Threads.
	std::mutex Mutex;
	// One count per queued job (and one per worker at shutdown).
	std::counting_semaphore<> Wake{0};
	// Jobs pushed by Enqueue, newest first, until a worker moves them to Jobs.
	std::atomic<FJobNode*> Incoming{nullptr};
	std::deque<FWorkerJob> Jobs;
	std::vector<std::thread> Threads;
	std::atomic<bool> bStarted{false};
	std::atomic<bool> bStopped{false};
};

// Runs Work on a worker thread and then Complete(result) on the game thread,
// once, while Owner still exists. Call on the game thread.
template <typename TResult, typename TWork, typename TComplete>
void RunOnWorkerThenGameThread(const UObject* Owner, TWork&& Work, TComplete&& Complete)
{
	FWeakObjectPtr WeakOwner(Owner);
	auto Shared = std::make_shared<std::pair<std::decay_t<TWork>, std::decay_t<TComplete>>>(
	    std::forward<TWork>(Work), std::forward<TComplete>(Complete));
	FWorkerPool::Get().Enqueue(
	    [WeakOwner, Shared]()
	    {
		    auto Result = std::make_shared<TResult>(Shared->first());
		    FEngineLoop::Get().EnqueueGameThreadTask(
		        [WeakOwner, Shared, Result]()
		        {
			        if (WeakOwner.Get())
				        Shared->second(std::move(*Result));
		        });
	    });
}

#include "Async/Async.h"

#include "Harness/EngineLoop.h"
#include "Harness/WorkerPool.h"

#include <thread>

namespace
{
// The task, shared by the queued job's copies; run once, then released
// right away on the thread that ran it.
using FSharedTask = std::shared_ptr<TUniqueFunction<void()>>;

void RunAndRelease(const FSharedTask& Task)
{
	(*Task)();
	Task->Reset();
}

void ToWorkerPool(TUniqueFunction<void()>&& Task)
{
	FWorkerPool::Get().Enqueue([Shared = std::make_shared<TUniqueFunction<void()>>(std::move(Task))]
	                           { RunAndRelease(Shared); });
}

void ToGameThread(TUniqueFunction<void()>&& Task)
{
	FEngineLoop::Get().EnqueueGameThreadTask([Shared = std::make_shared<TUniqueFunction<void()>>(std::move(Task))]
	                                         { RunAndRelease(Shared); });
}
} // namespace

void AsyncDetail::Dispatch(EAsyncExecution Execution, TUniqueFunction<void()> Task)
{
	switch (Execution)
	{
	case EAsyncExecution::TaskGraphMainThread:
		ToGameThread(std::move(Task));
		break;
	case EAsyncExecution::Thread:
	case EAsyncExecution::ThreadIfForkSafe:
		std::thread(
		    [Own = std::move(Task)]() mutable
		    {
			    Own();
			    Own.Reset();
		    })
		    .detach();
		break;
	case EAsyncExecution::TaskGraph:
	case EAsyncExecution::ThreadPool:
	case EAsyncExecution::LargeThreadPool:
		ToWorkerPool(std::move(Task));
		break;
	}
}

void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function)
{
	if (Thread == ENamedThreads::AnyThread)
		ToWorkerPool(std::move(Function));
	else
		ToGameThread(std::move(Function));
}

// Async and AsyncTask: work sent to another thread, in the engine's forms.
//
// Async(Execution, Callable[, CompletionCallback]) runs Callable() once on
// another thread and returns a TFuture of its result (TFuture<void> for a
// callable that returns nothing). The callable is moved (or copied, from an
// lvalue) into the task once, and it is destroyed on the thread that ran
// it, right after the run, together with whatever it still owns: a
// document it was handed is released there, not on the caller's thread.
// CompletionCallback, when given, runs on the same thread right after the
// callable, before the future becomes ready.
//
// Execution (EAsyncExecution): ThreadPool and LargeThreadPool run on the
// host's worker pool (a few background threads, several tasks at once, FIFO
// order of start); Thread and ThreadIfForkSafe start a thread of their own
// for the task; TaskGraph runs on the worker pool too; TaskGraphMainThread
// runs on the game thread during a later frame of the engine loop.
//
// AsyncTask(Thread, Function) queues Function for the named thread and
// returns at once: ENamedThreads::GameThread (and the rendering names, the
// host having no rendering thread) run it on the game thread during a later
// FEngineLoop::Tick, in the order queued, never inside the call; AnyThread
// runs it on a worker. Any thread may call either.
//
// Work queued for the worker pool after the host shut the pool down is
// dropped without running (its future stays unready); work queued for the
// game thread runs only if the engine loop ticks again.
#pragma once

#include "Async/Future.h"
#include "Async/TaskGraphInterfaces.h"
#include "CoreTypes.h"
#include "Templates/Function.h"

#include <memory>
#include <type_traits>
#include <utility>

enum class EAsyncExecution
{
	TaskGraph,
	TaskGraphMainThread,
	Thread,
	ThreadIfForkSafe,
	ThreadPool,
	LargeThreadPool,
};

namespace AsyncDetail
{
// Runs Task once on the thread the execution names; the task is destroyed
// on that thread after it ran.
HOST_API void Dispatch(EAsyncExecution Execution, TUniqueFunction<void()> Task);
} // namespace AsyncDetail

HOST_API void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function);

template <typename CallableType>
auto Async(EAsyncExecution Execution, CallableType&& Callable, TUniqueFunction<void()> CompletionCallback = nullptr)
    -> TFuture<decltype(std::forward<CallableType>(Callable)())>
{
	using ResultType = decltype(std::forward<CallableType>(Callable)());
	TPromise<ResultType> Promise;
	TFuture<ResultType> Future = Promise.GetFuture();
	AsyncDetail::Dispatch(Execution,
	                      [Function = std::decay_t<CallableType>(std::forward<CallableType>(Callable)),
	                       Completion = std::move(CompletionCallback), Promise = std::move(Promise)]() mutable
	                      {
		                      if constexpr (std::is_void_v<ResultType>)
		                      {
			                      Function();
			                      if (Completion)
				                      Completion();
			                      Promise.SetValue();
		                      }
		                      else
		                      {
			                      ResultType Result = Function();
			                      if (Completion)
				                      Completion();
			                      Promise.SetValue(std::move(Result));
		                      }
	                      });
	return Future;
}

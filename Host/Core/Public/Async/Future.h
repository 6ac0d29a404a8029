// TFuture and TPromise: a value handed from one thread to another, once.
//
// A TPromise makes the shared state; GetFuture() gives the one TFuture of
// it (a second call fails a check). SetValue (EmplaceValue) stores the
// value and wakes every waiter; a second SetValue fails a check. Both are
// move-only.
//
// TFuture<T>: IsValid() is true while it refers to a state (not after
// default construction, a move from it, or Reset()). IsReady() tells whether
// the value is there, without blocking. Wait() blocks until it is; Get()
// waits, then returns a reference to the value, which stays in the state
// (the future remains valid; Get may be called again). TFuture<void> has the
// same members, Get() returning nothing.
//
// A promise destroyed without a value leaves its future never ready: a
// Wait on it would not return. (The host's worker pool drops queued work at
// shutdown; a future of such work stays unready.)
//
// Threads: the promise and its future may be on different threads; the
// state is guarded by a lock. One future must not be used by two threads at
// once.
#pragma once

#include "CoreTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace FutureDetail
{
template <typename ResultType> struct TState
{
	std::mutex Mutex;
	std::condition_variable Ready;
	std::optional<ResultType> Value;
	bool bFutureRetrieved = false;

	void Wait()
	{
		std::unique_lock Lock(Mutex);
		Ready.wait(Lock, [this] { return Value.has_value(); });
	}
	bool IsReady()
	{
		std::lock_guard Lock(Mutex);
		return Value.has_value();
	}
	template <typename... ArgTypes> void Emplace(ArgTypes&&... Args)
	{
		{
			std::lock_guard Lock(Mutex);
			checkf(!Value.has_value(), "a promise's value was set twice");
			Value.emplace(std::forward<ArgTypes>(Args)...);
		}
		Ready.notify_all();
	}
};

// The state of a TFuture<void>: an empty value.
struct FVoidResult
{
};
template <typename ResultType>
using TStateOf = TState<std::conditional_t<std::is_void_v<ResultType>, FVoidResult, ResultType>>;
} // namespace FutureDetail

template <typename ResultType> class TPromise;

template <typename ResultType> class TFuture
{
public:
	TFuture() = default;
	TFuture(TFuture&&) noexcept = default;
	TFuture& operator=(TFuture&&) noexcept = default;
	TFuture(const TFuture&) = delete;
	TFuture& operator=(const TFuture&) = delete;

	bool IsValid() const { return State != nullptr; }
	bool IsReady() const { return State && State->IsReady(); }
	void Wait() const
	{
		checkf(State, "Wait on an invalid future");
		State->Wait();
	}
	decltype(auto) Get() const
	{
		Wait();
		if constexpr (std::is_void_v<ResultType>)
			return;
		else
			return static_cast<const ResultType&>(*State->Value);
	}
	void Reset() { State.reset(); }

private:
	friend class TPromise<ResultType>;
	explicit TFuture(std::shared_ptr<FutureDetail::TStateOf<ResultType>> InState) : State(std::move(InState)) {}

	std::shared_ptr<FutureDetail::TStateOf<ResultType>> State;
};

template <typename ResultType> class TPromise
{
public:
	TPromise() : State(std::make_shared<FutureDetail::TStateOf<ResultType>>()) {}
	TPromise(TPromise&&) noexcept = default;
	TPromise& operator=(TPromise&&) noexcept = default;
	TPromise(const TPromise&) = delete;
	TPromise& operator=(const TPromise&) = delete;

	TFuture<ResultType> GetFuture()
	{
		checkf(State && !State->bFutureRetrieved, "a promise's future was taken twice");
		State->bFutureRetrieved = true;
		return TFuture<ResultType>(State);
	}

	template <typename... ArgTypes> void EmplaceValue(ArgTypes&&... Args)
	{
		checkf(State, "SetValue on a moved-from promise");
		State->Emplace(std::forward<ArgTypes>(Args)...);
	}
	template <typename ValueType = ResultType, std::enable_if_t<!std::is_void_v<ValueType>, int> = 0>
	void SetValue(ValueType&& Value)
	{
		EmplaceValue(std::forward<ValueType>(Value));
	}
	template <typename ValueType = ResultType, std::enable_if_t<!std::is_void_v<ValueType>, int> = 0>
	void SetValue(const ValueType& Value)
	{
		EmplaceValue(Value);
	}
	template <typename ValueType = ResultType, std::enable_if_t<std::is_void_v<ValueType>, int> = 0> void SetValue()
	{
		EmplaceValue();
	}

private:
	std::shared_ptr<FutureDetail::TStateOf<ResultType>> State;
};

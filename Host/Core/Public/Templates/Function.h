// TFunction and TUniqueFunction: type-erased callables, as the engine names
// them.
//
// TFunction<R(Args...)> is copyable (a copy copies the callable).
// TUniqueFunction<R(Args...)> is move-only and takes move-only callables (a
// lambda that owns a document or a promise); moving it moves the callable,
// never copies it. Both are empty when default-constructed or made from
// nullptr; calling an empty one fails a check. Explicit conversion to bool
// tells whether one holds a callable.
#pragma once

#include "CoreTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <typename FuncType> using TFunction = std::function<FuncType>;

template <typename FuncType> class TUniqueFunction;

template <typename Ret, typename... ParamTypes> class TUniqueFunction<Ret(ParamTypes...)>
{
public:
	TUniqueFunction() = default;
	TUniqueFunction(std::nullptr_t) {}

	template <typename FunctorType,
	          std::enable_if_t<!std::is_same_v<std::decay_t<FunctorType>, TUniqueFunction> &&
	                               std::is_invocable_r_v<Ret, std::decay_t<FunctorType>&, ParamTypes...>,
	                           int> = 0>
	TUniqueFunction(FunctorType&& Functor)
	    : Callable(std::make_unique<TCallable<std::decay_t<FunctorType>>>(std::forward<FunctorType>(Functor)))
	{
	}

	TUniqueFunction(TUniqueFunction&&) noexcept = default;
	TUniqueFunction& operator=(TUniqueFunction&&) noexcept = default;
	TUniqueFunction(const TUniqueFunction&) = delete;
	TUniqueFunction& operator=(const TUniqueFunction&) = delete;

	Ret operator()(ParamTypes... Params) const
	{
		checkf(Callable, "an empty TUniqueFunction was called");
		return Callable->Call(std::forward<ParamTypes>(Params)...);
	}

	explicit operator bool() const { return Callable != nullptr; }

	void Reset() { Callable.reset(); }

private:
	struct ICallable
	{
		virtual ~ICallable() = default;
		virtual Ret Call(ParamTypes... Params) = 0;
	};
	template <typename FunctorType> struct TCallable final : ICallable
	{
		template <typename ArgType> explicit TCallable(ArgType&& InFunctor) : Functor(std::forward<ArgType>(InFunctor))
		{
		}
		Ret Call(ParamTypes... Params) override { return std::invoke(Functor, std::forward<ParamTypes>(Params)...); }
		FunctorType Functor;
	};

	std::unique_ptr<ICallable> Callable;
};

// Delegates: single-cast TDelegate<Ret(Args...)>, multicast
// TMulticastDelegate<void(Args...)>, and the DECLARE_* macros that name them.
//
// Bindings. A delegate calls a lambda, a free function, a member function
// of an object, or a lambda tied to an object:
//  - UObject bindings (BindUObject/AddUObject/AddDynamic, BindWeakLambda/
//    AddWeakLambda) hold the object weakly: once the collector has
//    destroyed it, the binding is dead. A dead single-cast binding reports
//    IsBound() false and ExecuteIfBound() calls nothing; a dead multicast
//    listener is skipped and dropped. The binding never keeps the object
//    alive.
//  - Shared-pointer bindings (BindSP) hold the object through a weak
//    pointer and pin it for the duration of a call.
//  - Static bindings and lambdas are always alive.
// Extra "payload" values given when binding are stored by value and passed
// after the call's own arguments.
//
// Calls. Execute and Broadcast run the listeners on the calling thread,
// inside the call. A broadcast works on a snapshot of the listener list:
// listeners added while it runs are first called by the next broadcast, and
// a listener removed while it runs is not called after its removal. A
// single-cast delegate may be unbound or rebound by the function it is
// executing. Each listener of a broadcast receives the same argument values.
//
// Threads. A delegate object is not locked: bind, remove and call it from
// one thread at a time (the game thread for every delegate the module uses).
//
// Dynamic multicast delegates (DECLARE_DYNAMIC_MULTICAST_DELEGATE*) are
// multicast delegate classes that also record, for script registries, their
// name and each parameter's type text and name, in declaration order:
//   FOnRequestCompleted::DelegateName == "FOnRequestCompleted"
//   FOnRequestCompleted::ParamTypes == {"bool", "const FString&"}
//   FOnRequestCompleted::ParamNames == {"requestRet", "responseStr"}
// AddDynamic(Object, &Class::Method) binds a member function weakly through
// the object; AddUniqueDynamic does so unless that pair is already bound;
// RemoveDynamic removes it.
#pragma once

#include <algorithm>

#include "CoreTypes.h"
#include "Templates/SharedPointer.h"
#include "UObject/Object.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Identifies one multicast listener. Default-constructed handles are
// invalid; handles are unique in the process.
class HOST_API FDelegateHandle
{
public:
	enum EGenerateNewHandleType
	{
		GenerateNewHandle
	};

	FDelegateHandle() = default;
	explicit FDelegateHandle(EGenerateNewHandleType) : ID(GenerateNewID()) {}

	bool IsValid() const { return ID != 0; }
	void Reset() { ID = 0; }
	friend bool operator==(const FDelegateHandle& A, const FDelegateHandle& B) { return A.ID == B.ID; }
	friend bool operator!=(const FDelegateHandle& A, const FDelegateHandle& B) { return !(A == B); }
	friend uint32 GetTypeHash(const FDelegateHandle& H) { return uint32(H.ID ^ (H.ID >> 32)); }

private:
	static uint64 GenerateNewID();
	uint64 ID = 0;
};

namespace DelegateDetail
{
// What a binding is tied to, and whether that is still alive.
struct FBindingTarget
{
	enum class EKind : uint8
	{
		Free,   // lambda, free function or raw object: always alive
		Object, // a UObject, held weakly
		Shared, // an object held by shared pointers, held weakly
	};

	EKind Kind = EKind::Free;
	// Address of the bound object, for RemoveAll and IsBoundToObject.
	const void* Owner = nullptr;
	FWeakObjectPtr Object;
	std::weak_ptr<const void> Shared;
	// Bytes of the bound member-function pointer (RemoveDynamic, IsAlreadyBound).
	std::array<unsigned char, 2 * sizeof(void*)> Method{};
	uint8 MethodSize = 0;

	bool IsAlive() const
	{
		switch (Kind)
		{
		case EKind::Object:
			return Object.IsValid();
		case EKind::Shared:
			return !Shared.expired();
		default:
			return true;
		}
	}

	template <typename MethodT> void SetMethod(MethodT InMethod)
	{
		static_assert(sizeof(MethodT) <= sizeof(Method), "member-function pointer too large");
		std::memcpy(Method.data(), &InMethod, sizeof(MethodT));
		MethodSize = uint8(sizeof(MethodT));
	}

	template <typename MethodT> bool IsMethod(const void* InOwner, MethodT InMethod) const
	{
		return Owner == InOwner && MethodSize == sizeof(MethodT) &&
		       std::memcmp(Method.data(), &InMethod, sizeof(MethodT)) == 0;
	}
};

template <typename UserClass> const UObject* AsObject(UserClass* Object)
{
	static_assert(std::is_base_of_v<UObject, std::remove_const_t<UserClass>>,
	              "UObject bindings need a UObject-derived object; bind a lambda or a shared pointer otherwise");
	return static_cast<const UObject*>(Object);
}
} // namespace DelegateDetail

template <typename Signature> class TDelegate;

// A single-cast delegate: at most one binding.
template <typename Ret, typename... Args> class TDelegate<Ret(Args...)>
{
public:
	using FFunction = std::function<Ret(Args...)>;

	TDelegate() = default;

	// ---- Factories ----
	template <typename F> static TDelegate CreateLambda(F&& Functor)
	{
		TDelegate D;
		D.Func = std::make_shared<const FFunction>(std::forward<F>(Functor));
		return D;
	}

	template <typename UserClass, typename F> static TDelegate CreateWeakLambda(UserClass* Object, F&& Functor)
	{
		TDelegate D = CreateLambda(std::forward<F>(Functor));
		D.Target.Kind = DelegateDetail::FBindingTarget::EKind::Object;
		D.Target.Object = DelegateDetail::AsObject(Object);
		D.Target.Owner = Object;
		return D;
	}

	template <typename UserClass, typename MethodT, typename... VarTypes>
	static TDelegate CreateUObject(UserClass* Object, MethodT Method, VarTypes... Vars)
	{
		checkf(Object, "binding a null object");
		TDelegate D = CreateRaw(Object, Method, std::move(Vars)...);
		D.Target.Kind = DelegateDetail::FBindingTarget::EKind::Object;
		D.Target.Object = DelegateDetail::AsObject(Object);
		return D;
	}

	template <typename UserClass, typename MethodT, typename... VarTypes>
	static TDelegate CreateRaw(UserClass* Object, MethodT Method, VarTypes... Vars)
	{
		static_assert(std::is_member_function_pointer_v<MethodT>, "expected a member-function pointer");
		TDelegate D = CreateLambda([Object, Method, Vars...](Args... A) -> Ret
		                           { return std::invoke(Method, Object, std::forward<Args>(A)..., Vars...); });
		D.Target.Owner = Object;
		D.Target.SetMethod(Method);
		return D;
	}

	template <typename FuncT, typename... VarTypes> static TDelegate CreateStatic(FuncT Function, VarTypes... Vars)
	{
		return CreateLambda([Function, Vars...](Args... A) -> Ret
		                    { return std::invoke(Function, std::forward<Args>(A)..., Vars...); });
	}

	template <typename UserClass, typename MethodT, typename... VarTypes>
	static TDelegate CreateSP(const TSharedPtr<UserClass>& Object, MethodT Method, VarTypes... Vars)
	{
		checkf(Object.IsValid(), "binding a null shared pointer");
		std::weak_ptr<UserClass> Weak = Object.Native();
		TDelegate D = CreateLambda(
		    [Weak, Method, Vars...](Args... A) -> Ret
		    {
			    const std::shared_ptr<UserClass> Pinned = Weak.lock();
			    checkf(Pinned, "shared-pointer binding called after its object was released");
			    return std::invoke(Method, Pinned.get(), std::forward<Args>(A)..., Vars...);
		    });
		D.Target.Kind = DelegateDetail::FBindingTarget::EKind::Shared;
		D.Target.Shared = Object.Native();
		D.Target.Owner = Object.Get();
		D.Target.SetMethod(Method);
		return D;
	}
	template <typename UserClass, typename MethodT, typename... VarTypes>
	static TDelegate CreateSP(const TSharedRef<UserClass>& Object, MethodT Method, VarTypes... Vars)
	{
		return CreateSP(Object.ToSharedPtr(), Method, std::move(Vars)...);
	}

	// ---- Binding ----
	template <typename F> void BindLambda(F&& Functor) { *this = CreateLambda(std::forward<F>(Functor)); }
	template <typename UserClass, typename F> void BindWeakLambda(UserClass* Object, F&& Functor)
	{
		*this = CreateWeakLambda(Object, std::forward<F>(Functor));
	}
	template <typename UserClass, typename MethodT, typename... VarTypes>
	void BindUObject(UserClass* Object, MethodT Method, VarTypes... Vars)
	{
		*this = CreateUObject(Object, Method, std::move(Vars)...);
	}
	template <typename FuncT, typename... VarTypes> void BindStatic(FuncT Function, VarTypes... Vars)
	{
		*this = CreateStatic(Function, std::move(Vars)...);
	}
	template <typename SharedT, typename MethodT, typename... VarTypes>
	void BindSP(const SharedT& Object, MethodT Method, VarTypes... Vars)
	{
		*this = CreateSP(Object, Method, std::move(Vars)...);
	}

	void Unbind()
	{
		Func.reset();
		Target = {};
	}

	// Bound, and the bound object (if any) still exists.
	bool IsBound() const { return Func && Target.IsAlive(); }
	bool IsBoundToObject(const void* Object) const { return Func && Target.Owner == Object; }

	// ---- Calling ----
	// Calls the binding; it must be bound (checked).
	Ret Execute(Args... A) const
	{
		checkf(IsBound(), "executing an unbound delegate");
		const std::shared_ptr<const FFunction> Keep = Func;
		return (*Keep)(std::forward<Args>(A)...);
	}

	// Calls the binding when bound and alive; returns whether it called.
	template <typename R = Ret, std::enable_if_t<std::is_void_v<R>, int> = 0> bool ExecuteIfBound(Args... A) const
	{
		if (!IsBound())
			return false;
		const std::shared_ptr<const FFunction> Keep = Func;
		(*Keep)(std::forward<Args>(A)...);
		return true;
	}

	// For multicast delegates that take a single-cast delegate.
	const DelegateDetail::FBindingTarget& GetTarget() const { return Target; }
	const std::shared_ptr<const FFunction>& GetFunction() const { return Func; }

private:
	DelegateDetail::FBindingTarget Target;
	std::shared_ptr<const FFunction> Func;
};

template <typename Signature> class TMulticastDelegate;

// A multicast delegate: any number of listeners, called in the order added.
template <typename... Args> class TMulticastDelegate<void(Args...)>
{
public:
	using FDelegate = TDelegate<void(Args...)>;

	TMulticastDelegate() = default;
	// Copies hold copies of the listeners (same handles), independent of the original.
	TMulticastDelegate(const TMulticastDelegate& Other) { CopyFrom(Other); }
	TMulticastDelegate& operator=(const TMulticastDelegate& Other)
	{
		if (this != &Other)
		{
			Clear();
			CopyFrom(Other);
		}
		return *this;
	}
	TMulticastDelegate(TMulticastDelegate&&) noexcept = default;
	TMulticastDelegate& operator=(TMulticastDelegate&&) noexcept = default;
	~TMulticastDelegate() = default;

	// ---- Adding ----
	// Adds a single-cast delegate's binding; an unbound delegate adds nothing.
	FDelegateHandle Add(const FDelegate& Delegate)
	{
		if (!Delegate.GetFunction())
			return FDelegateHandle();
		auto Listener = std::make_shared<FListener>();
		Listener->Handle = FDelegateHandle(FDelegateHandle::GenerateNewHandle);
		Listener->Target = Delegate.GetTarget();
		Listener->Func = Delegate.GetFunction();
		Listeners.push_back(Listener);
		return Listener->Handle;
	}

	template <typename F> FDelegateHandle AddLambda(F&& Functor)
	{
		return Add(FDelegate::CreateLambda(std::forward<F>(Functor)));
	}
	template <typename UserClass, typename F> FDelegateHandle AddWeakLambda(UserClass* Object, F&& Functor)
	{
		return Add(FDelegate::CreateWeakLambda(Object, std::forward<F>(Functor)));
	}
	template <typename UserClass, typename MethodT, typename... VarTypes>
	FDelegateHandle AddUObject(UserClass* Object, MethodT Method, VarTypes... Vars)
	{
		return Add(FDelegate::CreateUObject(Object, Method, std::move(Vars)...));
	}

	// Script-style binding of a member function, weak through the object.
	template <typename UserClass, typename MethodT> void AddDynamic(UserClass* Object, MethodT Method)
	{
		AddUObject(Object, Method);
	}
	template <typename UserClass, typename MethodT> void AddUniqueDynamic(UserClass* Object, MethodT Method)
	{
		if (!IsAlreadyBound(Object, Method))
			AddUObject(Object, Method);
	}
	template <typename UserClass, typename MethodT> void RemoveDynamic(UserClass* Object, MethodT Method)
	{
		RemoveWhere([&](const FListener& L) { return L.Target.IsMethod(Object, Method); });
	}
	template <typename UserClass, typename MethodT> bool IsAlreadyBound(UserClass* Object, MethodT Method) const
	{
		for (const auto& L : Listeners)
			if (L->Target.IsMethod(Object, Method) && L->Target.IsAlive())
				return true;
		return false;
	}

	// ---- Removing ----
	// Returns whether a listener had that handle.
	bool Remove(FDelegateHandle Handle)
	{
		return Handle.IsValid() && RemoveWhere([&](const FListener& L) { return L.Handle == Handle; }) > 0;
	}
	// Removes every listener bound to Object; returns how many.
	int32 RemoveAll(const void* Object)
	{
		return Object ? RemoveWhere([&](const FListener& L) { return L.Target.Owner == Object; }) : 0;
	}
	void Clear()
	{
		RemoveWhere([](const FListener&) { return true; });
	}

	// ---- Queries ----
	// At least one listener whose object (if any) still exists.
	bool IsBound() const
	{
		for (const auto& L : Listeners)
			if (L->Target.IsAlive())
				return true;
		return false;
	}
	bool IsBoundToObject(const void* Object) const
	{
		for (const auto& L : Listeners)
			if (L->Target.Owner == Object)
				return true;
		return false;
	}

	// ---- Calling ----
	// Calls every live listener in the order added, with the same arguments.
	void Broadcast(Args... A) const
	{
		DropDead();
		if (Listeners.empty())
			return;
		if (Listeners.size() == 1)
		{
			const std::shared_ptr<FListener> Only = Listeners.front();
			(*Only->Func)(A...);
			return;
		}
		const std::vector<std::shared_ptr<FListener>> Snapshot = Listeners;
		for (const auto& L : Snapshot)
			if (!L->bRemoved && L->Target.IsAlive())
				(*L->Func)(A...);
	}

private:
	struct FListener
	{
		FDelegateHandle Handle;
		DelegateDetail::FBindingTarget Target;
		std::shared_ptr<const typename FDelegate::FFunction> Func;
		bool bRemoved = false;
	};

	template <typename Pred> int32 RemoveWhere(Pred&& Matches)
	{
		int32 Removed = 0;
		Listeners.erase(std::remove_if(Listeners.begin(), Listeners.end(),
		                               [&](const std::shared_ptr<FListener>& L)
		                               {
			                               if (!Matches(*L))
				                               return false;
			                               L->bRemoved = true;
			                               ++Removed;
			                               return true;
		                               }),
		                Listeners.end());
		return Removed;
	}

	void DropDead() const
	{
		Listeners.erase(std::remove_if(Listeners.begin(), Listeners.end(),
		                               [](const std::shared_ptr<FListener>& L)
		                               {
			                               if (L->Target.IsAlive())
				                               return false;
			                               L->bRemoved = true;
			                               return true;
		                               }),
		                Listeners.end());
	}

	void CopyFrom(const TMulticastDelegate& Other)
	{
		for (const auto& L : Other.Listeners)
		{
			auto Copy = std::make_shared<FListener>(*L);
			Copy->bRemoved = false;
			Listeners.push_back(std::move(Copy));
		}
	}

	mutable std::vector<std::shared_ptr<FListener>> Listeners;
};

using FSimpleDelegate = TDelegate<void()>;
using FSimpleMulticastDelegate = TMulticastDelegate<void()>;

// ---- Single-cast declarations: DECLARE_DELEGATE_TwoParams(FName, A, B); ----
#define DECLARE_DELEGATE_TwoParams(Name, T1, T2) using Name = TDelegate<void(T1, T2)>
#define DECLARE_DELEGATE_ThreeParams(Name, T1, T2, T3) using Name = TDelegate<void(T1, T2, T3)>
#define DECLARE_DELEGATE_RetVal_OneParam(Ret, Name, T1) using Name = TDelegate<Ret(T1)>

// ---- Multicast declarations ----
#define DECLARE_MULTICAST_DELEGATE_OneParam(Name, T1) using Name = TMulticastDelegate<void(T1)>
#define DECLARE_MULTICAST_DELEGATE_ThreeParams(Name, T1, T2, T3) using Name = TMulticastDelegate<void(T1, T2, T3)>

// ---- Dynamic multicast declarations: (Name, Type1, Name1, Type2, Name2, ...) ----
#define KEL_DYNAMIC_MULTICAST_CLASS(Name, Count, Signature, Types, Names)                                              \
	class Name : public TMulticastDelegate<Signature>                                                                  \
	{                                                                                                                  \
	public:                                                                                                            \
		static constexpr const char* DelegateName = #Name;                                                             \
		static constexpr int32 NumParams = Count;                                                                      \
		static constexpr std::array<const char*, Count> ParamTypes{Types};                                             \
		static constexpr std::array<const char*, Count> ParamNames{Names};                                             \
	}

#define KEL_DELEGATE_LIST(...) __VA_ARGS__

#define DECLARE_DYNAMIC_MULTICAST_DELEGATE(Name) KEL_DYNAMIC_MULTICAST_CLASS(Name, 0, void(), , )
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(Name, T1, N1, T2, N2)                                             \
	KEL_DYNAMIC_MULTICAST_CLASS(Name, 2, KEL_DELEGATE_LIST(void(T1, T2)), KEL_DELEGATE_LIST(#T1, #T2),                 \
	                            KEL_DELEGATE_LIST(#N1, #N2))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(Name, T1, N1, T2, N2, T3, N3)                                   \
	KEL_DYNAMIC_MULTICAST_CLASS(Name, 3, KEL_DELEGATE_LIST(void(T1, T2, T3)), KEL_DELEGATE_LIST(#T1, #T2, #T3),        \
	                            KEL_DELEGATE_LIST(#N1, #N2, #N3))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(Name, T1, N1, T2, N2, T3, N3, T4, N4)                            \
	KEL_DYNAMIC_MULTICAST_CLASS(Name, 4, KEL_DELEGATE_LIST(void(T1, T2, T3, T4)),                                      \
	                            KEL_DELEGATE_LIST(#T1, #T2, #T3, #T4), KEL_DELEGATE_LIST(#N1, #N2, #N3, #N4))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_SixParams(Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5, T6, N6)             \
	KEL_DYNAMIC_MULTICAST_CLASS(Name, 6, KEL_DELEGATE_LIST(void(T1, T2, T3, T4, T5, T6)),                              \
	                            KEL_DELEGATE_LIST(#T1, #T2, #T3, #T4, #T5, #T6),                                       \
	                            KEL_DELEGATE_LIST(#N1, #N2, #N3, #N4, #N5, #N6))

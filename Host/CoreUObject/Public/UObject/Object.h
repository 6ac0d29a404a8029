// UObject: the engine object, with the object table, weak and strong object
// references and the garbage collector.
//
// Making objects. Every object is made with NewObject<T>(Outer); building a
// UObject any other way (on the stack, as a member, with plain new) fails a
// check. The object enters the global object table in UObject's constructor,
// so GetUniqueID() and GetOuter() already work in the constructors of
// derived classes.
//
// Identity. GetUniqueID() is the object's slot in the table: unique among
// live objects and fixed for the object's life; a slot is reused after its
// object has been destroyed. Each registration also takes a fresh serial
// number, so a weak reference to a destroyed object never resolves to the
// object that reuses its slot.
//
// Lifetime. The collector (CollectGarbage) destroys every object that is
//  - not rooted (AddToRoot/RemoveFromRoot: a single flag, not a count),
//  - not held by any TStrongObjectPtr (UObject/StrongObjectPtr.h; a count
//    kept in the object), and
//  - not permanent (only the transient package is).
// Nothing else keeps an object alive: an object's outer does not, and
// neither do references held through plain pointers (UObject*), weak
// references or delegate bindings. A plain pointer to a collected object
// dangles; hold a TWeakObjectPtr (or an FWeakObjectPtr,
// UObject/WeakObjectPtr.h) to find out whether an object still exists.
// Destroying an object releases what it holds, so objects it kept through
// strong references are collected by the same CollectGarbage call. Objects
// that are never collected live until the process ends; their destructors
// do not run at exit.
//
// Threads. Creating objects, rooting, destroying and collecting happen on
// the game thread. The table itself is guarded by a mutex, so a weak
// reference may be resolved from any thread; the pointer it gives is only
// safe to use while the game thread cannot collect the object.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "UObject/WeakObjectPtr.h"

#include <atomic>
#include <type_traits>
#include <utility>

class UObject;
class UWorld;
class UPackage;

namespace ObjectDetail
{
// NewObject hands the outer to the UObject constructor through these.
HOST_API void SetConstructionOuter(UObject* Outer);
} // namespace ObjectDetail

class HOST_API UObject
{
public:
	UObject();
	virtual ~UObject();
	UObject(const UObject&) = delete;
	UObject& operator=(const UObject&) = delete;

	uint32 GetUniqueID() const { return uint32(InternalIndex); }
	// The object this one was made in; null for the transient package, and
	// null once the outer has been collected.
	UObject* GetOuter() const { return Outer.Get(); }

	// Keeps the object from being collected until RemoveFromRoot.
	void AddToRoot() { bRooted.store(true, std::memory_order_relaxed); }
	void RemoveFromRoot() { bRooted.store(false, std::memory_order_relaxed); }
	bool IsRooted() const { return bRooted.load(std::memory_order_relaxed); }

	// The world the object belongs to; objects outside a world answer null.
	virtual UWorld* GetWorld() const { return nullptr; }

	// Number of TStrongObjectPtr holding the object.
	int32 GetStrongReferenceCount() const { return StrongRefs.load(std::memory_order_relaxed); }
	// Chosen for destruction by the collector now running (seen by the
	// destructors of the objects destroyed alongside it).
	bool IsPendingDestroy() const { return bPendingDestroy; }

	template <typename T> bool IsA() const
	{
		if constexpr (std::is_base_of_v<T, UObject>)
			return true;
		else
			return dynamic_cast<const T*>(this) != nullptr;
	}

private:
	friend struct FWeakObjectPtr;
	friend class FObjectTable;
	template <typename T> friend class TStrongObjectPtr;

	void AddStrongReference() { StrongRefs.fetch_add(1, std::memory_order_relaxed); }
	void ReleaseStrongReference()
	{
		const int32 Before = StrongRefs.fetch_sub(1, std::memory_order_relaxed);
		check(Before > 0);
	}

	int32 InternalIndex = INDEX_NONE;
	uint32 SerialNumber = 0;
	FWeakObjectPtr Outer;
	std::atomic<int32> StrongRefs{0};
	std::atomic<bool> bRooted{false};
	bool bPermanent = false;
	bool bPendingDestroy = false;
};

// A package: the outer of top-level objects.
class HOST_API UPackage : public UObject
{
};

// The package every object without an explicit outer is made in. It exists
// from the first call until the process ends and is never collected.
HOST_API UPackage* GetTransientPackage();

// Makes a T (default-constructed) in Outer. Game thread.
template <typename T> T* NewObject(UObject* Outer = GetTransientPackage())
{
	static_assert(std::is_base_of_v<UObject, T>, "NewObject makes UObject-derived classes");
	ObjectDetail::SetConstructionOuter(Outer);
	return new T();
}

// Non-null and not being destroyed. A dangling pointer cannot be detected:
// use TWeakObjectPtr for objects that may have been collected.
inline bool IsValid(const UObject* Object)
{
	return Object && !Object->IsPendingDestroy();
}

template <typename T> T* Cast(UObject* Object)
{
	return dynamic_cast<T*>(Object);
}
template <typename T> const T* Cast(const UObject* Object)
{
	return dynamic_cast<const T*>(Object);
}
template <typename T> T* CastChecked(UObject* Object)
{
	T* Result = dynamic_cast<T*>(Object);
	checkf(Result, "CastChecked: object is null or of another class");
	return Result;
}

// Destroys every object that is neither rooted, nor strongly referenced,
// nor permanent, repeating until a pass finds nothing more. Returns the
// number of objects destroyed. Game thread; not from inside a destructor of
// an object being collected.
HOST_API int32 CollectGarbage();

// Number of objects in the table (the transient package and the engine's
// own objects included).
HOST_API int32 GetNumLiveObjects();

// Typed weak reference. Get() is null once the object is gone.
template <typename T> struct TWeakObjectPtr
{
public:
	TWeakObjectPtr() = default;
	TWeakObjectPtr(std::nullptr_t) {}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr(const U* Object) : Weak(static_cast<const UObject*>(static_cast<const T*>(Object)))
	{
	}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr(const TWeakObjectPtr<U>& Other) : Weak(Other.GetWeak())
	{
	}

	T* Get() const { return static_cast<T*>(Weak.Get()); }
	T* operator->() const
	{
		T* Object = Get();
		check(Object);
		return Object;
	}
	T& operator*() const { return *operator->(); }
	bool IsValid() const { return Weak.IsValid(); }
	bool IsStale() const { return Weak.IsStale(); }
	explicit operator bool() const { return IsValid(); }
	void Reset() { Weak.Reset(); }

	const FWeakObjectPtr& GetWeak() const { return Weak; }
	friend bool operator==(const TWeakObjectPtr& A, const TWeakObjectPtr& B) { return A.Weak == B.Weak; }
	friend bool operator!=(const TWeakObjectPtr& A, const TWeakObjectPtr& B) { return !(A == B); }
	friend uint32 GetTypeHash(const TWeakObjectPtr& W) { return GetTypeHash(W.Weak); }

private:
	FWeakObjectPtr Weak;
};

// TStrongObjectPtr: a strong reference to an object (UObject/Object.h).
// While any TStrongObjectPtr holds an object, the collector keeps it.
// Script variables and native owners hold objects this way. Copies add a
// reference; moves hand it over. Game thread.
#pragma once

#include "UObject/Object.h"

#include <type_traits>
#include <utility>

template <typename T> class TStrongObjectPtr
{
public:
	TStrongObjectPtr() = default;
	TStrongObjectPtr(std::nullptr_t) {}
	explicit TStrongObjectPtr(T* InObject) : Object(InObject) { Acquire(); }
	TStrongObjectPtr(const TStrongObjectPtr& Other) : Object(Other.Object) { Acquire(); }
	TStrongObjectPtr(TStrongObjectPtr&& Other) noexcept : Object(std::exchange(Other.Object, nullptr)) {}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TStrongObjectPtr(const TStrongObjectPtr<U>& Other) : Object(Other.Get())
	{
		Acquire();
	}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TStrongObjectPtr(TStrongObjectPtr<U>&& Other) noexcept : Object(Other.Take())
	{
	}
	~TStrongObjectPtr() { Drop(); }

	TStrongObjectPtr& operator=(const TStrongObjectPtr& Other)
	{
		if (this != &Other)
			Reset(Other.Object);
		return *this;
	}
	TStrongObjectPtr& operator=(TStrongObjectPtr&& Other) noexcept
	{
		if (this != &Other)
		{
			Drop();
			Object = std::exchange(Other.Object, nullptr);
		}
		return *this;
	}

	void Reset(T* InObject = nullptr)
	{
		if (InObject)
			static_cast<UObject*>(InObject)->AddStrongReference();
		Drop();
		Object = InObject;
	}
	T* Get() const { return Object; }
	T* operator->() const
	{
		check(Object);
		return Object;
	}
	T& operator*() const { return *operator->(); }
	bool IsValid() const { return Object != nullptr; }
	explicit operator bool() const { return Object != nullptr; }
	friend bool operator==(const TStrongObjectPtr& A, const TStrongObjectPtr& B) { return A.Object == B.Object; }
	friend bool operator!=(const TStrongObjectPtr& A, const TStrongObjectPtr& B) { return !(A == B); }

private:
	template <typename U> friend class TStrongObjectPtr;

	// Hands the counted reference over to another strong pointer.
	T* Take() noexcept { return std::exchange(Object, nullptr); }

	void Acquire()
	{
		if (Object)
			static_cast<UObject*>(Object)->AddStrongReference();
	}
	void Drop()
	{
		if (Object)
			static_cast<UObject*>(std::exchange(Object, nullptr))->ReleaseStrongReference();
	}

	T* Object = nullptr;
};

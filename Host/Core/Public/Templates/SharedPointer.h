// TSharedPtr, TSharedRef, TWeakPtr and MakeShared: reference-counted
// ownership with the engine's names, over std::shared_ptr. The counts are
// always thread-safe: the ESPMode argument is kept for the engine's
// signatures and NotThreadSafe pointers behave as ThreadSafe ones.
//
// TSharedRef is never null: it is made by MakeShared or ToSharedRef of a
// valid pointer (checked). TSharedPtr may be null (IsValid()).
#pragma once

#include "CoreTypes.h"

#include <memory>
#include <utility>

enum class ESPMode : uint8
{
	NotThreadSafe = 0,
	ThreadSafe = 1,
};

template <typename T, ESPMode Mode = ESPMode::ThreadSafe> class TSharedRef;
template <typename T, ESPMode Mode = ESPMode::ThreadSafe> class TWeakPtr;

template <typename T, ESPMode Mode = ESPMode::ThreadSafe> class TSharedPtr
{
public:
	TSharedPtr() = default;
	TSharedPtr(std::nullptr_t) {}
	explicit TSharedPtr(T* Raw) : Ptr(Raw) {}
	explicit TSharedPtr(std::shared_ptr<T> From) : Ptr(std::move(From)) {}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TSharedPtr(const TSharedPtr<U, Mode>& Other) : Ptr(Other.Native())
	{
	}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TSharedPtr(const TSharedRef<U, Mode>& Other) : Ptr(Other.Native())
	{
	}

	bool IsValid() const { return Ptr != nullptr; }
	explicit operator bool() const { return Ptr != nullptr; }
	T* Get() const { return Ptr.get(); }
	T* operator->() const
	{
		check(Ptr);
		return Ptr.get();
	}
	T& operator*() const
	{
		check(Ptr);
		return *Ptr;
	}
	void Reset() { Ptr.reset(); }
	TSharedRef<T, Mode> ToSharedRef() const;

	const std::shared_ptr<T>& Native() const { return Ptr; }
	friend bool operator==(const TSharedPtr& A, const TSharedPtr& B) { return A.Ptr == B.Ptr; }
	friend bool operator!=(const TSharedPtr& A, const TSharedPtr& B) { return !(A == B); }
	friend bool operator==(const TSharedPtr& A, std::nullptr_t) { return A.Ptr == nullptr; }
	friend bool operator!=(const TSharedPtr& A, std::nullptr_t Other1) { return !(A == Other1); }

private:
	std::shared_ptr<T> Ptr;
};

template <typename T, ESPMode Mode> class TSharedRef
{
public:
	explicit TSharedRef(std::shared_ptr<T> From) : Ptr(std::move(From)) { check(Ptr); }
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TSharedRef(const TSharedRef<U, Mode>& Other) : Ptr(Other.Native())
	{
	}

	T* operator->() const { return Ptr.get(); }
	T& operator*() const { return *Ptr; }
	T& Get() const { return *Ptr; }
	TSharedPtr<T, Mode> ToSharedPtr() const { return TSharedPtr<T, Mode>(Ptr); }
	const std::shared_ptr<T>& Native() const { return Ptr; }
	friend bool operator==(const TSharedRef& A, const TSharedRef& B) { return A.Ptr == B.Ptr; }
	friend bool operator!=(const TSharedRef& A, const TSharedRef& B) { return !(A == B); }

private:
	std::shared_ptr<T> Ptr;
};

template <typename T, ESPMode Mode> class TWeakPtr
{
public:
	TWeakPtr() = default;
	TWeakPtr(const TSharedPtr<T, Mode>& From) : Ptr(From.Native()) {}
	TWeakPtr(const TSharedRef<T, Mode>& From) : Ptr(From.Native()) {}
	TSharedPtr<T, Mode> Pin() const { return TSharedPtr<T, Mode>(Ptr.lock()); }
	bool IsValid() const { return !Ptr.expired(); }
	void Reset() { Ptr.reset(); }

private:
	std::weak_ptr<T> Ptr;
};

template <typename T, ESPMode Mode> TSharedRef<T, Mode> TSharedPtr<T, Mode>::ToSharedRef() const
{
	check(Ptr);
	return TSharedRef<T, Mode>(Ptr);
}

template <typename T, ESPMode Mode = ESPMode::ThreadSafe, typename... Args>
TSharedRef<T, Mode> MakeShared(Args&&... Values)
{
	return TSharedRef<T, Mode>(std::make_shared<T>(std::forward<Args>(Values)...));
}

// TSharedPtr, TSharedRef, TWeakPtr and MakeShared: reference-counted
// ownership with the engine's names, over std::shared_ptr (thread-safe
// counts).
//
// TSharedRef is never null: it is made by MakeShared or ToSharedRef of a
// valid pointer (checked). TSharedPtr may be null (IsValid()).
#pragma once

#include "CoreTypes.h"

#include <memory>
#include <utility>

template <typename T> class TSharedRef;
template <typename T> class TWeakPtr;

template <typename T> class TSharedPtr
{
public:
	TSharedPtr() = default;
	TSharedPtr(std::nullptr_t) {}
	explicit TSharedPtr(T* Raw) : Ptr(Raw) {}
	explicit TSharedPtr(std::shared_ptr<T> From) : Ptr(std::move(From)) {}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TSharedPtr(const TSharedPtr<U>& Other) : Ptr(Other.Native())
	{
	}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TSharedPtr(const TSharedRef<U>& Other) : Ptr(Other.Native())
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
	TSharedRef<T> ToSharedRef() const;
	int32 GetSharedReferenceCount() const { return int32(Ptr.use_count()); }

	const std::shared_ptr<T>& Native() const { return Ptr; }
	friend bool operator==(const TSharedPtr& A, const TSharedPtr& B) { return A.Ptr == B.Ptr; }
	friend bool operator==(const TSharedPtr& A, std::nullptr_t) { return A.Ptr == nullptr; }

private:
	std::shared_ptr<T> Ptr;
};

template <typename T> class TSharedRef
{
public:
	explicit TSharedRef(std::shared_ptr<T> From) : Ptr(std::move(From)) { check(Ptr); }
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TSharedRef(const TSharedRef<U>& Other) : Ptr(Other.Native())
	{
	}

	T* operator->() const { return Ptr.get(); }
	T& operator*() const { return *Ptr; }
	T& Get() const { return *Ptr; }
	TSharedPtr<T> ToSharedPtr() const { return TSharedPtr<T>(Ptr); }
	const std::shared_ptr<T>& Native() const { return Ptr; }
	friend bool operator==(const TSharedRef& A, const TSharedRef& B) { return A.Ptr == B.Ptr; }

private:
	std::shared_ptr<T> Ptr;
};

template <typename T> class TWeakPtr
{
public:
	TWeakPtr() = default;
	TWeakPtr(const TSharedPtr<T>& From) : Ptr(From.Native()) {}
	TWeakPtr(const TSharedRef<T>& From) : Ptr(From.Native()) {}
	TSharedPtr<T> Pin() const { return TSharedPtr<T>(Ptr.lock()); }
	bool IsValid() const { return !Ptr.expired(); }
	void Reset() { Ptr.reset(); }

private:
	std::weak_ptr<T> Ptr;
};

template <typename T> TSharedRef<T> TSharedPtr<T>::ToSharedRef() const
{
	check(Ptr);
	return TSharedRef<T>(Ptr);
}

template <typename T, typename... Args> TSharedRef<T> MakeShared(Args&&... Values)
{
	return TSharedRef<T>(std::make_shared<T>(std::forward<Args>(Values)...));
}

template <typename To, typename From> TSharedPtr<To> StaticCastSharedPtr(const TSharedPtr<From>& P)
{
	return TSharedPtr<To>(std::static_pointer_cast<To>(P.Native()));
}
template <typename To, typename From> TSharedRef<To> StaticCastSharedRef(const TSharedRef<From>& P)
{
	return TSharedRef<To>(std::static_pointer_cast<To>(P.Native()));
}

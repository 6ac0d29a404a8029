// TArray: the engine's contiguous, growable array, int32-indexed.
//
// Ownership: the array owns its elements; copies are deep. Indexing outside
// [0, Num()) is a checked error (check() aborts) rather than a silent
// overrun. Adding at the end is amortised constant time. Reserve before a
// known number of adds avoids any regrowth. TArray<bool> is not offered
// (std::vector<bool> packs bits and hands out proxies).
//
// Host extensions (KEL_HOST_EXTENSIONS, not seen by engine modules): the
// std::vector constructor and Native(), the underlying vector.
#pragma once

#include "CoreTypes.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

template <typename T> class TArray
{
	static_assert(!std::is_same_v<T, bool>, "TArray<bool> is not supported; use TArray<uint8>");

public:
	using ElementType = T;
	using iterator = typename std::vector<T>::iterator;
	using const_iterator = typename std::vector<T>::const_iterator;

	TArray() = default;
	TArray(std::initializer_list<T> Init) : Items(Init) {}
	TArray(const T* Ptr, int32 Count) : Items(Ptr, Ptr + (Count > 0 ? Count : 0)) {}
#if defined(KEL_HOST_EXTENSIONS)
	explicit TArray(std::vector<T> From) : Items(std::move(From)) {}
#endif

	int32 Num() const
	{
		return int32(Items.size());
	}
	bool IsEmpty() const
	{
		return Items.empty();
	}
	int32 Max() const
	{
		return int32(Items.capacity());
	}
	bool IsValidIndex(int32 Index) const
	{
		return Index >= 0 && Index < Num();
	}

	T* GetData()
	{
		return Items.data();
	}
	const T* GetData() const
	{
		return Items.data();
	}

	T& operator[](int32 Index)
	{
		check(IsValidIndex(Index));
		return Items[size_t(Index)];
	}
	const T& operator[](int32 Index) const
	{
		check(IsValidIndex(Index));
		return Items[size_t(Index)];
	}
	T& Last(int32 IndexFromEnd = 0)
	{
		return (*this)[Num() - 1 - IndexFromEnd];
	}
	const T& Last(int32 IndexFromEnd = 0) const
	{
		return (*this)[Num() - 1 - IndexFromEnd];
	}
	T& Top()
	{
		return Last();
	}

	int32 Add(const T& Item)
	{
		Items.push_back(Item);
		return Num() - 1;
	}
	int32 Add(T&& Item)
	{
		Items.push_back(std::move(Item));
		return Num() - 1;
	}
	template <typename... Args> int32 Emplace(Args&&... Values)
	{
		Items.emplace_back(std::forward<Args>(Values)...);
		return Num() - 1;
	}
	template <typename... Args> T& Emplace_GetRef(Args&&... Values)
	{
		return Items.emplace_back(std::forward<Args>(Values)...);
	}
	int32 AddDefaulted(int32 Count = 1)
	{
		const int32 First = Num();
		Items.resize(Items.size() + size_t(Count > 0 ? Count : 0));
		return First;
	}
	int32 AddZeroed(int32 Count = 1)
	{
		return AddDefaulted(Count);
	}
	int32 AddUnique(const T& Item)
	{
		const int32 Found = Find(Item);
		return Found != INDEX_NONE ? Found : Add(Item);
	}
	void Insert(const T& Item, int32 Index)
	{
		check(Index >= 0 && Index <= Num());
		Items.insert(Items.begin() + Index, Item);
	}
	void Insert(T&& Item, int32 Index)
	{
		check(Index >= 0 && Index <= Num());
		Items.insert(Items.begin() + Index, std::move(Item));
	}
	void RemoveAt(int32 Index, int32 Count = 1)
	{
		check(Index >= 0 && Count >= 0 && Index + Count <= Num());
		Items.erase(Items.begin() + Index, Items.begin() + Index + Count);
	}
	// Removes every element equal to Item; returns how many were removed.
	int32 Remove(const T& Item)
	{
		const auto Before = Items.size();
		Items.erase(std::remove(Items.begin(), Items.end(), Item), Items.end());
		return int32(Before - Items.size());
	}
	// Removes every element the predicate accepts, keeping the order of the
	// rest; returns how many were removed.
	template <typename PredicateType> int32 RemoveAll(const PredicateType& Predicate)
	{
		const auto Before = Items.size();
		Items.erase(std::remove_if(Items.begin(), Items.end(), Predicate), Items.end());
		return int32(Before - Items.size());
	}
	T Pop()
	{
		check(!Items.empty());
		T Value = std::move(Items.back());
		Items.pop_back();
		return Value;
	}
	void Append(const TArray& Other)
	{
		Items.insert(Items.end(), Other.Items.begin(), Other.Items.end());
	}
	void Append(const T* Ptr, int32 Count)
	{
		if (Count > 0)
			Items.insert(Items.end(), Ptr, Ptr + Count);
	}
	TArray& operator+=(const TArray& Other)
	{
		Append(Other);
		return *this;
	}

	// Removes every element; keeps room for Slack elements.
	void Empty(int32 Slack = 0)
	{
		Items.clear();
		if (Slack > 0)
			Items.reserve(size_t(Slack));
		else
			Items.shrink_to_fit();
	}
	void Reset()
	{
		Items.clear();
	}
	void Reserve(int32 Count)
	{
		if (Count > 0)
			Items.reserve(size_t(Count));
	}
	// bAllowShrinking lets the engine give slack back when the array
	// shrinks; the host keeps the capacity either way.
	void SetNum(int32 Count, bool bAllowShrinking = true)
	{
		check(Count >= 0);
		(void)bAllowShrinking;
		Items.resize(size_t(Count));
	}
	void SetNumZeroed(int32 Count, bool bAllowShrinking = true)
	{
		SetNum(Count, bAllowShrinking);
	}
	void SetNumUninitialized(int32 Count, bool bAllowShrinking = true)
	{
		SetNum(Count, bAllowShrinking);
	}
	void Shrink()
	{
		Items.shrink_to_fit();
	}

	int32 Find(const T& Item) const
	{
		const auto It = std::find(Items.begin(), Items.end(), Item);
		return It == Items.end() ? INDEX_NONE : int32(It - Items.begin());
	}
	bool Find(const T& Item, int32& OutIndex) const
	{
		OutIndex = Find(Item);
		return OutIndex != INDEX_NONE;
	}
	bool Contains(const T& Item) const
	{
		return Find(Item) != INDEX_NONE;
	}
	template <typename Pred> const T* FindByPredicate(Pred P) const
	{
		const auto It = std::find_if(Items.begin(), Items.end(), P);
		return It == Items.end() ? nullptr : &*It;
	}
	template <typename Pred> T* FindByPredicate(Pred P)
	{
		const auto It = std::find_if(Items.begin(), Items.end(), P);
		return It == Items.end() ? nullptr : &*It;
	}
	template <typename Pred> int32 IndexOfByPredicate(Pred P) const
	{
		const auto It = std::find_if(Items.begin(), Items.end(), P);
		return It == Items.end() ? INDEX_NONE : int32(It - Items.begin());
	}
	template <typename Pred> bool ContainsByPredicate(Pred P) const
	{
		return IndexOfByPredicate(P) != INDEX_NONE;
	}
	void Sort()
	{
		std::sort(Items.begin(), Items.end());
	}
	template <typename Less> void Sort(Less L)
	{
		std::sort(Items.begin(), Items.end(), L);
	}
	friend bool operator==(const TArray& A, const TArray& B)
	{
		return A.Items == B.Items;
	}
	friend bool operator!=(const TArray& A, const TArray& B)
	{
		return !(A == B);
	}

	iterator begin()
	{
		return Items.begin();
	}
	iterator end()
	{
		return Items.end();
	}
	const_iterator begin() const
	{
		return Items.begin();
	}
	const_iterator end() const
	{
		return Items.end();
	}

#if defined(KEL_HOST_EXTENSIONS)
	const std::vector<T>& Native() const
	{
		return Items;
	}
	std::vector<T>& Native()
	{
		return Items;
	}
#endif

private:
	std::vector<T> Items;
};

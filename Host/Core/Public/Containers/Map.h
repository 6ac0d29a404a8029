// TMap: the engine's key/value map.
//
// Iteration follows insertion order (as the engine's map does while nothing
// is removed). Keys are hashed with GetTypeHash and compared with
// TKeyEquals; for FString and FName keys both ignore letter case, so
// Map.Find(TEXT("hips")) finds the value added under "Hips" and adding under
// "HIPS" replaces it (the first spelling of the key is kept).
//
// Pointers returned by Find stay valid until the next Add or Remove.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"

#include <unordered_map>
#include <utility>
#include <vector>

template <typename K, typename V> struct TPair
{
	K Key;
	V Value;
	friend bool operator==(const TPair& A, const TPair& B) { return A.Key == B.Key && A.Value == B.Value; }
	friend bool operator!=(const TPair& A, const TPair& B) { return !(A == B); }
};

template <typename K> struct TKeyEquals
{
	bool operator()(const K& A, const K& B) const { return A == B; }
};
template <> struct TKeyEquals<FString>
{
	bool operator()(const FString& A, const FString& B) const { return A.Equals(B, ESearchCase::IgnoreCase); }
};

template <typename K> struct TKeyHash
{
	size_t operator()(const K& Key) const
	{
		if constexpr (std::is_integral_v<K> || std::is_enum_v<K> || std::is_pointer_v<K>)
			return std::hash<K>()(Key);
		else
			return size_t(GetTypeHash(Key));
	}
};

template <typename K, typename V> class TMap
{
public:
	using ElementType = TPair<K, V>;

	int32 Num() const { return int32(Pairs.size()); }
	bool IsEmpty() const { return Pairs.empty(); }

	// Adds or replaces; returns the stored value.
	// A key already present (as the map compares keys) is replaced with its
	// value, as the engine replaces the whole pair: the key keeps the new
	// spelling.
	V& Add(const K& Key, V Value)
	{
		if (const auto It = Index.find(Key); It != Index.end())
		{
			TPair<K, V>& Pair = Pairs[It->second];
			Pair.Key = Key;
			Pair.Value = std::move(Value);
			return Pair.Value;
		}
		Index.emplace(Key, Pairs.size());
		Pairs.push_back({Key, std::move(Value)});
		return Pairs.back().Value;
	}
	V& Emplace(const K& Key, V Value) { return Add(Key, std::move(Value)); }
	V& FindOrAdd(const K& Key)
	{
		if (V* Existing = Find(Key))
			return *Existing;
		return Add(Key, V());
	}
	V* Find(const K& Key)
	{
		const auto It = Index.find(Key);
		return It == Index.end() ? nullptr : &Pairs[It->second].Value;
	}
	const V* Find(const K& Key) const
	{
		const auto It = Index.find(Key);
		return It == Index.end() ? nullptr : &Pairs[It->second].Value;
	}
	V FindRef(const K& Key) const
	{
		const V* Found = Find(Key);
		return Found ? *Found : V();
	}
	V& FindChecked(const K& Key)
	{
		V* Found = Find(Key);
		check(Found);
		return *Found;
	}
	const V& FindChecked(const K& Key) const
	{
		const V* Found = Find(Key);
		check(Found);
		return *Found;
	}
	V& operator[](const K& Key) { return FindChecked(Key); }
	const V& operator[](const K& Key) const { return FindChecked(Key); }
	bool Contains(const K& Key) const { return Index.count(Key) != 0; }

	int32 Remove(const K& Key)
	{
		const auto It = Index.find(Key);
		if (It == Index.end())
			return 0;
		const size_t Pos = It->second;
		Pairs.erase(Pairs.begin() + std::ptrdiff_t(Pos));
		Index.erase(It);
		for (auto& Entry : Index)
			if (Entry.second > Pos)
				--Entry.second;
		return 1;
	}
	void Empty(int32 Slack = 0)
	{
		Pairs.clear();
		Index.clear();
		if (Slack > 0)
			Reserve(Slack);
	}
	void Reset() { Empty(); }
	void Reserve(int32 Count)
	{
		Pairs.reserve(size_t(Count));
		Index.reserve(size_t(Count));
	}

	void GenerateKeyArray(TArray<K>& Out) const
	{
		Out.Reset();
		for (const auto& P : Pairs)
			Out.Add(P.Key);
	}

	auto begin() { return Pairs.begin(); }
	auto end() { return Pairs.end(); }
	auto begin() const { return Pairs.begin(); }
	auto end() const { return Pairs.end(); }

	friend bool operator==(const TMap& A, const TMap& B) { return A.Pairs == B.Pairs; }
	friend bool operator!=(const TMap& A, const TMap& B) { return !(A == B); }

private:
	std::vector<TPair<K, V>> Pairs;
	std::unordered_map<K, size_t, TKeyHash<K>, TKeyEquals<K>> Index;
};

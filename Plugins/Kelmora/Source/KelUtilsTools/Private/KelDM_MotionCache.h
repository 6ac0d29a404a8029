// FKelMotionCache: the on-disk cache of a motion session: per key (a 40-digit
// SHA-1 in hex) one entry file "<key>.kelmotion" holding the audio bytes, the
// face and body documents (UTF-8) and the answer text, and one index file
// "index.txt" that lists the entries with their sizes and their order of
// use.
//
// Entry file: "KELMOTION1\n", four lengths in decimal, one per line (audio,
// face, body, answer), the four payloads back to back, then the 40-digit
// SHA-1 of everything before it. A file that does not have this shape or
// whose digest does not match is damaged.
//
// Index file: one line per entry, "<key> <bytes> <use>", <use> rising with
// each store and hit (the least recently used entry has the lowest). Read
// once when the cache is made; lines that do not parse, and entries whose
// file is gone, are skipped.
//
// Threads. The index lives on the game thread: every member is called
// there, and every completion is delivered there (AsyncTask(GameThread))
// during a later frame. File reads, writes and deletions run on the engine's
// thread pool. Saves go through FFileHelper, which replaces a file in one
// rename, so a reader never sees a partly written entry or index, and an
// index rewrite that is requested while one is being written follows it.
// Completions hold the cache weakly: after the cache is destroyed they are
// dropped (the work itself still finishes).
//
// Size: after each store, entries are dropped, least recently used first,
// until the total is at most MaxBytes (an entry larger than MaxBytes on its
// own is dropped too).
#pragma once

#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "CoreMinimal.h"

#include <functional>
#include <memory>
#include <string>

// What one entry holds.
struct FKelCachedMotion
{
	TArray<uint8> Audio;
	std::string Face;
	std::string Body;
	FString Answer;
};

class FKelMotionCache
{
public:
	// Found: the entry's motion. Not found: Motion is empty; bDamaged tells an
	// entry that was listed but could not be read back (it has been dropped).
	using FOnLoaded = std::function<void(bool bFound, bool bDamaged, std::shared_ptr<FKelCachedMotion> Motion)>;
	using FOnStored = std::function<void(bool bStored)>;

	FKelMotionCache(const FString& InDir, int64 InMaxBytes);
	~FKelMotionCache();
	FKelMotionCache(const FKelMotionCache&) = delete;
	FKelMotionCache& operator=(const FKelMotionCache&) = delete;

	// Reads the entry of Key. An unlisted key completes at once, inside the
	// call, as not found.
	void Load(const FString& Key, FOnLoaded OnLoaded);
	// Writes Motion as Key's entry (replacing one there), then trims the cache.
	void Store(const FString& Key, std::shared_ptr<const FKelCachedMotion> Motion, FOnStored OnStored = nullptr);
	// Drops Key's entry (its file is deleted).
	void Remove(const FString& Key);

	bool Contains(const FString& Key) const { return Entries.Find(Key) != nullptr; }
	int32 Num() const { return Entries.Num(); }
	int64 GetTotalBytes() const;
	const FString& GetDir() const { return Dir; }
	FString EntryPath(const FString& Key) const;

	// The entry file's bytes, and reading them back (null when damaged).
	static TArray<uint8> Encode(const FKelCachedMotion& Motion);
	static std::shared_ptr<FKelCachedMotion> Decode(const TArray<uint8>& Bytes);

private:
	struct FEntry
	{
		int64 Bytes = 0;
		uint64 Use = 0;
	};
	struct FState;

	void ReadIndex();
	void Trim(const FString& Keep);
	void WriteIndex();

	FString Dir;
	int64 MaxBytes = 0;
	TMap<FString, FEntry> Entries;
	uint64 NextUse = 1;
	bool bIndexWriting = false;
	bool bIndexDirty = false;
	// Shared with the completions, which hold it weakly.
	std::shared_ptr<FState> State;
};

// FKelMotionCache: the on-disk cache of a motion session, a folder that
// several processes may share. Per key (a 40-digit lower-case SHA-1 in hex)
// one entry file "<key>.kelmotion" holding the audio bytes, the face and body
// documents (UTF-8) and the answer text; "index.txt", the entries' order of
// use; "cache.lock", the folder's lock; "<guid>.tmp", files being written.
//
// Entry file: "KELMOTION1\n", four lengths in decimal, one per line (audio,
// face, body, answer), the four payloads back to back, then the 40-digit
// SHA-1 of everything before it. A file that does not have this shape, whose
// lengths do not add up to its size exactly, or whose digest does not match
// is damaged. A whole entry is below 2 GiB (the engine's 32-bit counts).
//
// Index file: one line per entry, "<key> <bytes> <use>", <use> rising with
// each store and hit (the least recently used entry has the lowest). Lines
// that do not parse, whose numbers are past 2^62, or whose entry file is gone
// are skipped. The entries themselves are the files on disk: an entry the
// index does not list counts as the least recently used, and sizes are the
// files' own, never the index's.
//
// Several processes: every change to the folder (an entry put in place or
// deleted, the index rewritten, the cache trimmed) happens while holding the
// folder's lock, after reading the folder as it is on disk then, so no
// process writes from a stale view and the size cap holds across them. The
// lock is an open write handle on "cache.lock" (the engine's OpenWrite holds
// its file exclusively for writing: flock on Linux and Mac, no write sharing
// on Windows); a process that dies releases it.
//
// Names in the folder. Nothing is ever written through a name that may
// exist: an entry or the index is written to a new file of an unguessable
// name beside it, then moved onto its name, which replaces whatever is
// there (a planted link included) and never writes where a link leads.
//
// Threads. Every member is called on the game thread, and every completion
// is delivered there during a later frame. The work of one cache (reads,
// writes, deletions) runs on the engine's thread pool one job at a time, in
// the order asked. Completions hold the cache weakly: after the cache is
// destroyed they are dropped, and jobs not started yet are not run.
//
// Size: after each store, entries are dropped, least recently used first,
// until the total on disk is at most MaxBytes (the entry just stored goes
// last; one larger than MaxBytes on its own is dropped too).
#pragma once

#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "CoreMinimal.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// What one entry holds.
struct FKelCachedMotion
{
	TArray<uint8> Audio;
	std::string Face;
	std::string Body;
	FString Answer;
};

class KELUTILSTOOLS_API FKelMotionCache
{
public:
	// Found: the entry's motion. Not found: Motion is empty; bDamaged tells an
	// entry that was there but could not be read back (it has been dropped).
	using FOnLoaded = std::function<void(bool bFound, bool bDamaged, std::shared_ptr<FKelCachedMotion> Motion)>;
	using FOnStored = std::function<void(bool bStored)>;

	// One entry as the folder holds it: its file's size and its use.
	struct FEntry
	{
		int64 Bytes = 0;
		uint64 Use = 0;
	};

	FKelMotionCache(const FString& InDir, int64 InMaxBytes);
	~FKelMotionCache();
	FKelMotionCache(const FKelMotionCache&) = delete;
	FKelMotionCache& operator=(const FKelMotionCache&) = delete;

	// Reads the entry of Key. A key with no entry completes at once, inside
	// the call, as not found.
	void Load(const FString& Key, FOnLoaded OnLoaded);
	// Writes Motion as Key's entry (replacing one there), then trims the cache.
	void Store(const FString& Key, std::shared_ptr<const FKelCachedMotion> Motion, FOnStored OnStored = nullptr);
	// Drops Key's entry (its file is deleted).
	void Remove(const FString& Key);

	// Whether Key has an entry: listed in the last view, or on disk now
	// (another process's).
	bool Contains(const FString& Key) const;
	// The folder as the last finished job saw it.
	int32 Num() const { return Entries.Num(); }
	int64 GetTotalBytes() const;
	const FString& GetDir() const { return Dir; }
	FString EntryPath(const FString& Key) const;

	// The entry file's bytes (empty when the entry would reach 2 GiB), and
	// reading them back (null when damaged).
	static TArray<uint8> Encode(const FKelCachedMotion& Motion);
	static std::shared_ptr<FKelCachedMotion> Decode(const TArray<uint8>& Bytes);
	// The uses an index text lists, by key (its well-formed lines only).
	static TMap<FString, uint64> ParseIndex(std::string_view Text);
	static bool IsKey(std::string_view Key);

private:
	struct FState;
	struct FView;

	// Runs Work on the thread pool after the jobs before it, then Done on
	// the game thread with the folder's view Work returned.
	void Enqueue(std::function<std::shared_ptr<FView>()> Work, std::function<void(FKelMotionCache&)> Done);
	static void RunNext(const std::shared_ptr<FState>& State);

	FString Dir;
	int64 MaxBytes = 0;
	TMap<FString, FEntry> Entries;
	// Shared with the jobs and completions, which hold it weakly.
	std::shared_ptr<FState> State;
};

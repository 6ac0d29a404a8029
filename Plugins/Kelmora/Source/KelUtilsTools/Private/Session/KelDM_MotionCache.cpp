#include "KelDM_MotionCache.h"

#include "Async/Async.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "KelDM_TextLimits.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Sha1.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <limits>
#include <vector>

namespace
{
constexpr std::string_view Magic = "KELMOTION1\n";
constexpr size_t DigestChars = 40;
constexpr std::string_view EntrySuffix = ".kelmotion";
// Numbers an index line may carry; past them the line is not the cache's.
constexpr uint64 MaxIndexNumber = uint64(1) << 62;
// An index longer than this is not read (its lines are about 70 bytes).
constexpr int64 MaxIndexBytes = int64(64) << 20;
// How long a job waits for another process to release the folder.
constexpr double LockWaitSeconds = 10.0;
constexpr float LockRetrySeconds = 0.002f;

using KelDM_Text::ToUtf8;

FString FromUtf8(std::string_view Utf8)
{
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Utf8.data()), int32(Utf8.size()));
	return FString(Converted.Length(), Converted.Get());
}

// Reads a decimal number ending in a line feed at Pos; false when there is none.
bool ReadLength(std::string_view Text, size_t& Pos, uint64& Out)
{
	const size_t End = Text.find('\n', Pos);
	if (End == std::string_view::npos || End == Pos || End - Pos > 19)
		return false;
	const auto [Ptr, Error] = std::from_chars(Text.data() + Pos, Text.data() + End, Out);
	if (Error != std::errc() || Ptr != Text.data() + End)
		return false;
	Pos = End + 1;
	return true;
}

// A whole field of decimal digits up to MaxIndexNumber.
bool ReadIndexNumber(std::string_view Text, uint64& Out)
{
	if (Text.empty() || Text.size() > 19)
		return false;
	const auto [Ptr, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Out);
	return Error == std::errc() && Ptr == Text.data() + Text.size() && Out <= MaxIndexNumber;
}

IPlatformFile& PlatformFile()
{
	return FPlatformFileManager::Get().GetPlatformFile();
}

FString IndexPath(const FString& Dir)
{
	return FPaths::Combine(Dir, TEXT("index.txt"));
}

FString EntryPathIn(const FString& Dir, const FString& Key)
{
	return FPaths::Combine(Dir, Key + TEXT(".kelmotion"));
}

// A new name beside the folder's files that nobody can have planted.
FString TemporaryPath(const FString& Dir)
{
	return FPaths::Combine(Dir, FGuid::NewGuid().ToString() + TEXT(".tmp"));
}

// Moves From onto To. The engine's MoveFile replaces To in one step where
// the platform's rename does (Linux, Mac); where it refuses an existing
// target (Windows), To is deleted first, which the folder's lock (held by
// every caller) keeps from other writers; a reader in between finds no
// entry and fetches it again.
bool MoveOnto(const FString& To, const FString& From)
{
	IPlatformFile& File = PlatformFile();
	if (File.MoveFile(*To, *From))
		return true;
	return File.DeleteFile(*To) && File.MoveFile(*To, *From);
}

// Writes Bytes to a new temporary file, then moves it onto Path (replacing
// what is there, a link included, without following it).
bool ReplaceFile(const TArray<uint8>& Bytes, const FString& Path)
{
	const FString Temporary = TemporaryPath(FPaths::GetPath(Path));
	IPlatformFile& File = PlatformFile();
	if (FFileHelper::SaveArrayToFile(Bytes, *Temporary) && MoveOnto(Path, Temporary))
		return true;
	File.DeleteFile(*Temporary);
	return false;
}

// Whether the folder lists Name, whatever it is (a dangling link too).
bool Lists(const FString& Dir, const FString& Name)
{
	struct FVisitor final : IPlatformFile::FDirectoryVisitor
	{
		FString Wanted;
		bool bFound = false;
		bool Visit(const TCHAR* Path, bool /*bIsDirectory*/) override
		{
			bFound = FPaths::GetCleanFilename(FString(Path)).Equals(Wanted, ESearchCase::CaseSensitive);
			return !bFound;
		}
	} Visitor;
	Visitor.Wanted = Name;
	PlatformFile().IterateDirectory(*Dir, Visitor);
	return Visitor.bFound;
}

// The folder's lock, held while the object lives. The engine's OpenWrite
// refuses a file another handle holds for writing, so the first handle
// opened is the lock. A name listed in the folder that is not a file (a
// dangling link) is deleted first, so the lock never creates a file where a
// link points (the engine has no call that tells a link, nor one that
// creates a file only if it is new); a missing name is left to OpenWrite to
// create, so a lock file another process has just made is never deleted. A
// link to an existing file is locked without writing to it (the handle
// appends and nothing is written).
class FFolderLock
{
public:
	explicit FFolderLock(const FString& Dir)
	{
		const FString Path = FPaths::Combine(Dir, TEXT("cache.lock"));
		IPlatformFile& File = PlatformFile();
		const double Deadline = FPlatformTime::Seconds() + LockWaitSeconds;
		for (;;)
		{
			if (!File.FileExists(*Path) && Lists(Dir, TEXT("cache.lock")))
				File.DeleteFile(*Path);
			Handle.reset(File.OpenWrite(*Path, /*bAppend=*/true));
			if (Handle || FPlatformTime::Seconds() > Deadline)
				return;
			FPlatformProcess::Sleep(LockRetrySeconds);
		}
	}
	bool IsHeld() const { return Handle != nullptr; }

private:
	std::unique_ptr<IFileHandle> Handle;
};
} // namespace

// The folder as one job read it.
struct FKelMotionCache::FView
{
	TMap<FString, FEntry> Entries;
	uint64 NextUse = 1;

	// Reads the entry files on disk and the uses the index gives them.
	static std::shared_ptr<FView> Read(const FString& Folder)
	{
		auto View = std::make_shared<FView>();
		IPlatformFile& File = PlatformFile();
		struct FVisitor final : IPlatformFile::FDirectoryVisitor
		{
			IPlatformFile* Files = nullptr;
			FView* Out = nullptr;
			bool Visit(const TCHAR* Path, bool bIsDirectory) override
			{
				const std::string Name = ToUtf8(FPaths::GetCleanFilename(FString(Path)));
				if (bIsDirectory || Name.size() != DigestChars + EntrySuffix.size() ||
				    std::string_view(Name).substr(DigestChars) != EntrySuffix ||
				    !IsKey(std::string_view(Name).substr(0, DigestChars)))
					return true;
				const int64 Size = Files->FileSize(Path);
				if (Size >= 0)
					Out->Entries.Add(FromUtf8(std::string_view(Name).substr(0, DigestChars)), FEntry{Size, 0});
				return true;
			}
		} Visitor;
		Visitor.Files = &File;
		Visitor.Out = View.get();
		File.IterateDirectory(*Folder, Visitor);

		const FString Index = IndexPath(Folder);
		const int64 IndexSize = File.FileSize(*Index);
		TArray<uint8> Text;
		if (IndexSize >= 0 && IndexSize <= MaxIndexBytes && FFileHelper::LoadFileToArray(Text, *Index))
			for (const auto& Pair :
			     ParseIndex(std::string_view(reinterpret_cast<const char*>(Text.GetData()), size_t(Text.Num()))))
				if (FEntry* Entry = View->Entries.Find(Pair.Key))
				{
					Entry->Use = Pair.Value;
					View->NextUse = std::max(View->NextUse, Pair.Value + 1);
				}
		return View;
	}

	uint64 Total() const
	{
		uint64 Sum = 0;
		for (const auto& Pair : Entries)
			Sum = std::min<uint64>(Sum + uint64(Pair.Value.Bytes), uint64(std::numeric_limits<int64>::max()));
		return Sum;
	}

	void Touch(const FString& Key)
	{
		if (FEntry* Entry = Entries.Find(Key))
			Entry->Use = NextUse++;
	}

	void Drop(const FString& Folder, const FString& Key)
	{
		PlatformFile().DeleteFile(*EntryPathIn(Folder, Key));
		Entries.Remove(Key);
	}

	// Least recently used first until the total is at most Limit; Keep last.
	void Trim(const FString& Folder, const FString& Keep, int64 Limit)
	{
		uint64 Sum = Total();
		while (Sum > uint64(std::max<int64>(Limit, 0)) && Entries.Num() > 0)
		{
			const FString* Oldest = nullptr;
			uint64 OldestUse = 0;
			for (const auto& Pair : Entries)
			{
				const uint64 Use = Pair.Key.Equals(Keep, ESearchCase::CaseSensitive) ? ~uint64(0) : Pair.Value.Use;
				if (!Oldest || Use < OldestUse)
				{
					Oldest = &Pair.Key;
					OldestUse = Use;
				}
			}
			const FString Victim = *Oldest;
			Sum -= std::min<uint64>(Sum, uint64(Entries.FindChecked(Victim).Bytes));
			Drop(Folder, Victim);
		}
	}

	void WriteIndex(const FString& Folder) const
	{
		std::string Text;
		for (const auto& Pair : Entries)
			Text +=
			    ToUtf8(Pair.Key) + " " + std::to_string(Pair.Value.Bytes) + " " + std::to_string(Pair.Value.Use) + "\n";
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Text.data()), int32(Text.size()));
		ReplaceFile(Bytes, IndexPath(Folder));
	}
};

// The job queue, touched on the game thread only.
struct FKelMotionCache::FState
{
	FKelMotionCache* Cache = nullptr;
	std::deque<std::pair<std::function<std::shared_ptr<FView>()>, std::function<void(FKelMotionCache&)>>> Jobs;
	bool bRunning = false;
};

FKelMotionCache::FKelMotionCache(const FString& InDir, int64 InMaxBytes)
    : Dir(InDir), MaxBytes(InMaxBytes), State(std::make_shared<FState>())
{
	State->Cache = this;
	Entries = FView::Read(Dir)->Entries;
}

FKelMotionCache::~FKelMotionCache()
{
	State->Cache = nullptr;
	State->Jobs.clear();
}

FString FKelMotionCache::EntryPath(const FString& Key) const
{
	return EntryPathIn(Dir, Key);
}

bool FKelMotionCache::IsKey(std::string_view Key)
{
	return Key.size() == DigestChars &&
	       std::all_of(Key.begin(), Key.end(), [](char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'); });
}

bool FKelMotionCache::Contains(const FString& Key) const
{
	return Entries.Find(Key) != nullptr || (IsKey(ToUtf8(Key)) && PlatformFile().FileSize(*EntryPath(Key)) >= 0);
}

int64 FKelMotionCache::GetTotalBytes() const
{
	uint64 Total = 0;
	for (const auto& Pair : Entries)
		Total = std::min<uint64>(Total + uint64(Pair.Value.Bytes), uint64(std::numeric_limits<int64>::max()));
	return int64(Total);
}

TArray<uint8> FKelMotionCache::Encode(const FKelCachedMotion& Motion)
{
	const std::string Answer = ToUtf8(Motion.Answer);
	std::string Text(Magic);
	for (const size_t Length : {size_t(Motion.Audio.Num()), Motion.Face.size(), Motion.Body.size(), Answer.size()})
		Text += std::to_string(Length) + "\n";
	const uint64 Whole = uint64(Text.size()) + uint64(Motion.Audio.Num()) + Motion.Face.size() + Motion.Body.size() +
	                     Answer.size() + DigestChars;
	TArray<uint8> Bytes;
	if (Whole > uint64(std::numeric_limits<int32>::max()))
		return Bytes;
	Text.append(reinterpret_cast<const char*>(Motion.Audio.GetData()), size_t(Motion.Audio.Num()));
	Text += Motion.Face;
	Text += Motion.Body;
	Text += Answer;
	Text += Sha1::sha1(Text);
	Bytes.SetNumUninitialized(int32(Text.size()));
	std::copy(Text.begin(), Text.end(), Bytes.GetData());
	return Bytes;
}

std::shared_ptr<FKelCachedMotion> FKelMotionCache::Decode(const TArray<uint8>& Bytes)
{
	const std::string_view Text(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num()));
	if (Text.size() < Magic.size() + DigestChars || Text.substr(0, Magic.size()) != Magic)
		return nullptr;
	const std::string_view Body = Text.substr(0, Text.size() - DigestChars);
	if (Sha1::sha1(std::string(Body)) != Text.substr(Body.size()))
		return nullptr;
	size_t Pos = Magic.size();
	uint64 Lengths[4] = {};
	for (uint64& Length : Lengths)
		if (!ReadLength(Body, Pos, Length))
			return nullptr;
	// Each payload within what is left of the file, and together all of it.
	uint64 Left = Body.size() - Pos;
	for (const uint64 Length : Lengths)
	{
		if (Length > Left)
			return nullptr;
		Left -= Length;
	}
	if (Left != 0)
		return nullptr;

	auto Motion = std::make_shared<FKelCachedMotion>();
	// Below the file's size, which an int32 count holds.
	Motion->Audio.SetNumUninitialized(int32(Lengths[0]));
	std::copy_n(Body.data() + Pos, size_t(Lengths[0]), Motion->Audio.GetData());
	Pos += size_t(Lengths[0]);
	Motion->Face.assign(Body.substr(Pos, size_t(Lengths[1])));
	Pos += size_t(Lengths[1]);
	Motion->Body.assign(Body.substr(Pos, size_t(Lengths[2])));
	Pos += size_t(Lengths[2]);
	Motion->Answer = FromUtf8(Body.substr(Pos, size_t(Lengths[3])));
	return Motion;
}

TMap<FString, uint64> FKelMotionCache::ParseIndex(std::string_view Text)
{
	TMap<FString, uint64> Uses;
	size_t Start = 0;
	while (Start < Text.size())
	{
		size_t End = Text.find('\n', Start);
		if (End == std::string_view::npos)
			End = Text.size();
		const std::string_view Line = Text.substr(Start, End - Start);
		Start = End + 1;

		const size_t First = Line.find(' ');
		const size_t Second = First == std::string_view::npos ? First : Line.find(' ', First + 1);
		if (Second == std::string_view::npos)
			continue;
		const std::string_view Key = Line.substr(0, First);
		uint64 Bytes = 0;
		uint64 Use = 0;
		if (!IsKey(Key) || !ReadIndexNumber(Line.substr(First + 1, Second - First - 1), Bytes) ||
		    !ReadIndexNumber(Line.substr(Second + 1), Use))
			continue;
		Uses.Add(FromUtf8(Key), Use);
	}
	return Uses;
}

void FKelMotionCache::Enqueue(std::function<std::shared_ptr<FView>()> Work, std::function<void(FKelMotionCache&)> Done)
{
	State->Jobs.emplace_back(std::move(Work), std::move(Done));
	if (!State->bRunning)
		RunNext(State);
}

void FKelMotionCache::RunNext(const std::shared_ptr<FState>& State)
{
	if (State->Jobs.empty() || !State->Cache)
	{
		State->bRunning = false;
		return;
	}
	State->bRunning = true;
	auto Job = std::move(State->Jobs.front());
	State->Jobs.pop_front();
	Async(EAsyncExecution::ThreadPool,
	      [Work = std::move(Job.first), Done = std::move(Job.second), Weak = std::weak_ptr<FState>(State)]() mutable
	      {
		      std::shared_ptr<FView> View = Work();
		      Work = nullptr;
		      AsyncTask(ENamedThreads::GameThread,
		                [View = std::move(View), Done = std::move(Done), Weak]
		                {
			                const std::shared_ptr<FState> Live = Weak.lock();
			                if (!Live || !Live->Cache)
				                return;
			                FKelMotionCache& Cache = *Live->Cache;
			                if (View)
				                Cache.Entries = View->Entries;
			                Done(Cache);
			                RunNext(Live);
		                });
	      });
}

void FKelMotionCache::Load(const FString& Key, FOnLoaded OnLoaded)
{
	if (!Contains(Key))
	{
		OnLoaded(false, false, nullptr);
		return;
	}
	auto Result = std::make_shared<std::pair<bool, std::shared_ptr<FKelCachedMotion>>>(false, nullptr);
	Enqueue(
	    [Folder = Dir, Key, Result]() -> std::shared_ptr<FView>
	    {
		    const FString Path = EntryPathIn(Folder, Key);
		    auto ReadEntry = [&Path]() -> std::shared_ptr<FKelCachedMotion>
		    {
			    TArray<uint8> Bytes;
			    const int64 Size = PlatformFile().FileSize(*Path);
			    if (Size < 0 || Size > int64(std::numeric_limits<int32>::max()) ||
			        !FFileHelper::LoadFileToArray(Bytes, *Path))
				    return nullptr;
			    return Decode(Bytes);
		    };
		    if (PlatformFile().FileSize(*Path) < 0)
			    return nullptr; // gone: another process dropped it
		    Result->second = ReadEntry();
		    const FFolderLock Lock(Folder);
		    if (!Lock.IsHeld())
			    return nullptr;
		    std::shared_ptr<FView> View = FView::Read(Folder);
		    if (!Result->second && View->Entries.Find(Key))
		    {
			    // Damaged unless another process has put a whole entry there since.
			    Result->second = ReadEntry();
			    if (!Result->second)
			    {
				    Result->first = true;
				    View->Drop(Folder, Key);
			    }
		    }
		    if (Result->second)
			    View->Touch(Key);
		    View->WriteIndex(Folder);
		    return View;
	    },
	    [Result, OnLoaded = std::move(OnLoaded)](FKelMotionCache&)
	    { OnLoaded(Result->second != nullptr, Result->first, Result->second); });
}

void FKelMotionCache::Store(const FString& Key, std::shared_ptr<const FKelCachedMotion> Motion, FOnStored OnStored)
{
	PlatformFile().CreateDirectoryTree(*Dir);
	auto bStored = std::make_shared<bool>(false);
	Enqueue(
	    [Folder = Dir, Limit = MaxBytes, Key, Motion = std::move(Motion), bStored]() mutable -> std::shared_ptr<FView>
	    {
		    const TArray<uint8> Bytes = Encode(*Motion);
		    Motion.reset();
		    if (Bytes.Num() == 0)
			    return nullptr;
		    IPlatformFile& File = PlatformFile();
		    const FString Temporary = TemporaryPath(Folder);
		    if (!FFileHelper::SaveArrayToFile(Bytes, *Temporary))
		    {
			    File.DeleteFile(*Temporary);
			    return nullptr;
		    }
		    const FFolderLock Lock(Folder);
		    if (!Lock.IsHeld() || !MoveOnto(EntryPathIn(Folder, Key), Temporary))
		    {
			    File.DeleteFile(*Temporary);
			    return nullptr;
		    }
		    std::shared_ptr<FView> View = FView::Read(Folder);
		    View->Touch(Key);
		    View->Trim(Folder, Key, Limit);
		    View->WriteIndex(Folder);
		    *bStored = View->Entries.Find(Key) != nullptr;
		    return View;
	    },
	    [bStored, OnStored = std::move(OnStored)](FKelMotionCache&)
	    {
		    if (OnStored)
			    OnStored(*bStored);
	    });
}

void FKelMotionCache::Remove(const FString& Key)
{
	Entries.Remove(Key);
	Enqueue(
	    [Folder = Dir, Key]() -> std::shared_ptr<FView>
	    {
		    const FFolderLock Lock(Folder);
		    if (!Lock.IsHeld())
			    return nullptr;
		    std::shared_ptr<FView> View = FView::Read(Folder);
		    if (View->Entries.Find(Key))
			    View->Drop(Folder, Key);
		    View->WriteIndex(Folder);
		    return View;
	    },
	    [](FKelMotionCache&) {});
}

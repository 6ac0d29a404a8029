#include "KelDM_MotionCache.h"

#include "Async/Async.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Sha1.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace
{
constexpr std::string_view Magic = "KELMOTION1\n";
constexpr size_t DigestChars = 40;

std::string ToUtf8(const FString& Text)
{
	const FTCHARToUTF8 Converted(*Text, Text.Len());
	return std::string(reinterpret_cast<const char*>(Converted.Get()), size_t(Converted.Length()));
}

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

bool IsKey(std::string_view Key)
{
	return Key.size() == DigestChars &&
	       std::all_of(Key.begin(), Key.end(), [](char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'); });
}
} // namespace

// What the completions reach the cache through.
struct FKelMotionCache::FState
{
	FKelMotionCache* Cache = nullptr;
};

FKelMotionCache::FKelMotionCache(const FString& InDir, int64 InMaxBytes)
    : Dir(InDir), MaxBytes(InMaxBytes), State(std::make_shared<FState>())
{
	State->Cache = this;
	ReadIndex();
}

FKelMotionCache::~FKelMotionCache()
{
	State->Cache = nullptr;
}

FString FKelMotionCache::EntryPath(const FString& Key) const
{
	return FPaths::Combine(Dir, Key + TEXT(".kelmotion"));
}

int64 FKelMotionCache::GetTotalBytes() const
{
	int64 Total = 0;
	for (const auto& Pair : Entries)
		Total += Pair.Value.Bytes;
	return Total;
}

TArray<uint8> FKelMotionCache::Encode(const FKelCachedMotion& Motion)
{
	const std::string Answer = ToUtf8(Motion.Answer);
	std::string Text(Magic);
	for (const size_t Length : {size_t(Motion.Audio.Num()), Motion.Face.size(), Motion.Body.size(), Answer.size()})
		Text += std::to_string(Length) + "\n";
	Text.append(reinterpret_cast<const char*>(Motion.Audio.GetData()), size_t(Motion.Audio.Num()));
	Text += Motion.Face;
	Text += Motion.Body;
	Text += Answer;
	Text += Sha1::sha1(Text);
	TArray<uint8> Bytes;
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
	uint64 Sum = 0;
	for (const uint64 Length : Lengths)
		Sum += Length;
	if (Sum != Body.size() - Pos)
		return nullptr;

	auto Motion = std::make_shared<FKelCachedMotion>();
	Motion->Audio.SetNumUninitialized(int32(Lengths[0]));
	std::copy_n(Body.data() + Pos, Lengths[0], Motion->Audio.GetData());
	Pos += Lengths[0];
	Motion->Face.assign(Body.substr(Pos, Lengths[1]));
	Pos += Lengths[1];
	Motion->Body.assign(Body.substr(Pos, Lengths[2]));
	Pos += Lengths[2];
	Motion->Answer = FromUtf8(Body.substr(Pos, Lengths[3]));
	return Motion;
}

void FKelMotionCache::ReadIndex()
{
	FString Text;
	if (!FFileHelper::LoadFileToString(Text, *FPaths::Combine(Dir, TEXT("index.txt"))))
		return;
	const std::string Index = ToUtf8(Text);
	size_t Start = 0;
	IPlatformFile& File = FPlatformFileManager::Get().GetPlatformFile();
	while (Start < Index.size())
	{
		size_t End = Index.find('\n', Start);
		if (End == std::string::npos)
			End = Index.size();
		const std::string_view Line(Index.data() + Start, End - Start);
		Start = End + 1;

		const size_t First = Line.find(' ');
		const size_t Second = First == std::string_view::npos ? First : Line.find(' ', First + 1);
		if (Second == std::string_view::npos)
			continue;
		const std::string_view Key = Line.substr(0, First);
		int64 Bytes = 0;
		uint64 Use = 0;
		const std::string_view BytesText = Line.substr(First + 1, Second - First - 1);
		const std::string_view UseText = Line.substr(Second + 1);
		if (!IsKey(Key) ||
		    std::from_chars(BytesText.data(), BytesText.data() + BytesText.size(), Bytes).ptr !=
		        BytesText.data() + BytesText.size() ||
		    std::from_chars(UseText.data(), UseText.data() + UseText.size(), Use).ptr !=
		        UseText.data() + UseText.size())
			continue;
		const FString KeyText = FromUtf8(Key);
		if (!File.FileExists(*EntryPath(KeyText)))
			continue;
		Entries.Add(KeyText, FEntry{Bytes, Use});
		NextUse = std::max(NextUse, Use + 1);
	}
}

void FKelMotionCache::WriteIndex()
{
	if (bIndexWriting)
	{
		bIndexDirty = true;
		return;
	}
	bIndexWriting = true;
	bIndexDirty = false;
	std::string Text;
	for (const auto& Pair : Entries)
		Text += ToUtf8(Pair.Key) + " " + std::to_string(Pair.Value.Bytes) + " " + std::to_string(Pair.Value.Use) + "\n";
	Async(EAsyncExecution::ThreadPool,
	      [Path = FPaths::Combine(Dir, TEXT("index.txt")), Text = FromUtf8(Text), Weak = std::weak_ptr<FState>(State)]
	      {
		      FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
		      AsyncTask(ENamedThreads::GameThread,
		                [Weak]
		                {
			                const std::shared_ptr<FState> Live = Weak.lock();
			                if (!Live || !Live->Cache)
				                return;
			                FKelMotionCache& Cache = *Live->Cache;
			                Cache.bIndexWriting = false;
			                if (Cache.bIndexDirty)
				                Cache.WriteIndex();
		                });
	      });
}

void FKelMotionCache::Load(const FString& Key, FOnLoaded OnLoaded)
{
	FEntry* Entry = Entries.Find(Key);
	if (!Entry)
	{
		OnLoaded(false, false, nullptr);
		return;
	}
	Entry->Use = NextUse++;
	WriteIndex();
	Async(EAsyncExecution::ThreadPool,
	      [Path = EntryPath(Key), Key, OnLoaded = std::move(OnLoaded), Weak = std::weak_ptr<FState>(State)]() mutable
	      {
		      TArray<uint8> Bytes;
		      std::shared_ptr<FKelCachedMotion> Motion;
		      if (FFileHelper::LoadFileToArray(Bytes, *Path))
			      Motion = Decode(Bytes);
		      AsyncTask(ENamedThreads::GameThread,
		                [Key, Motion = std::move(Motion), OnLoaded = std::move(OnLoaded), Weak]
		                {
			                const std::shared_ptr<FState> Live = Weak.lock();
			                if (!Live || !Live->Cache)
				                return;
			                if (!Motion)
				                Live->Cache->Remove(Key);
			                OnLoaded(Motion != nullptr, Motion == nullptr, Motion);
		                });
	      });
}

void FKelMotionCache::Store(const FString& Key, std::shared_ptr<const FKelCachedMotion> Motion, FOnStored OnStored)
{
	IPlatformFile& File = FPlatformFileManager::Get().GetPlatformFile();
	File.CreateDirectoryTree(*Dir);
	Async(EAsyncExecution::ThreadPool,
	      [Path = EntryPath(Key), Key, Motion = std::move(Motion), OnStored = std::move(OnStored),
	       Weak = std::weak_ptr<FState>(State)]() mutable
	      {
		      const TArray<uint8> Bytes = Encode(*Motion);
		      Motion.reset();
		      const bool bSaved = FFileHelper::SaveArrayToFile(Bytes, *Path);
		      const int64 Size = Bytes.Num();
		      AsyncTask(ENamedThreads::GameThread,
		                [Key, bSaved, Size, OnStored = std::move(OnStored), Weak]
		                {
			                const std::shared_ptr<FState> Live = Weak.lock();
			                if (Live && Live->Cache && bSaved)
			                {
				                FKelMotionCache& Cache = *Live->Cache;
				                Cache.Entries.Add(Key, FEntry{Size, Cache.NextUse++});
				                Cache.Trim(Key);
				                Cache.WriteIndex();
			                }
			                if (OnStored)
				                OnStored(bSaved && Live && Live->Cache);
		                });
	      });
}

void FKelMotionCache::Remove(const FString& Key)
{
	if (!Entries.Find(Key))
		return;
	Entries.Remove(Key);
	WriteIndex();
	Async(EAsyncExecution::ThreadPool,
	      [Path = EntryPath(Key)] { FPlatformFileManager::Get().GetPlatformFile().DeleteFile(*Path); });
}

void FKelMotionCache::Trim(const FString& Keep)
{
	int64 Total = GetTotalBytes();
	while (Total > MaxBytes && Entries.Num() > 0)
	{
		// The least recently used entry; the one just stored goes last.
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
		Total -= Entries.FindChecked(Victim).Bytes;
		Remove(Victim);
	}
}

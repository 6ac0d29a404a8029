#include "Misc/ConfigCacheIni.h"

#include "Containers/Map.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <mutex>

namespace
{
// One section: its entries in file order; a key may appear several times.
struct FIniEntry
{
	FString Key;
	FString Value;
};
using FIniSection = TArray<FIniEntry>;
using FIniFile = TMap<FString, FIniSection>;

FString Unquote(const FString& Value)
{
	if (Value.Len() >= 2 && Value[0] == TEXT('"') && Value[Value.Len() - 1] == TEXT('"'))
		return Value.Mid(1, Value.Len() - 2);
	return Value;
}

void ParseLine(const FString& Raw, FIniSection*& Current, FIniFile& File)
{
	const FString Line = Raw.TrimStartAndEnd();
	if (Line.IsEmpty() || Line[0] == TEXT(';') || Line[0] == TEXT('#'))
		return;
	if (Line[0] == TEXT('['))
	{
		int32 Close = INDEX_NONE;
		if (Line.FindLastChar(TEXT(']'), Close) && Close > 0)
			Current = &File.FindOrAdd(Line.Mid(1, Close - 1).TrimStartAndEnd());
		return;
	}
	if (!Current)
		return;
	TCHAR Op = 0;
	FString Body = Line;
	if (Line[0] == TEXT('+') || Line[0] == TEXT('-') || Line[0] == TEXT('.') || Line[0] == TEXT('!'))
	{
		Op = Line[0];
		Body = Line.Mid(1);
	}
	int32 Equals = INDEX_NONE;
	const bool bHasValue = Body.FindChar(TEXT('='), Equals);
	const FString Key = (bHasValue ? Body.Left(Equals) : Body).TrimStartAndEnd();
	if (Key.IsEmpty())
		return;
	const FString Value = bHasValue ? Unquote(Body.Mid(Equals + 1).TrimStartAndEnd()) : FString();
	if (Op == TEXT('!'))
		Current->RemoveAll([&Key](const FIniEntry& E) { return E.Key.Equals(Key, ESearchCase::IgnoreCase); });
	else if (Op == TEXT('-'))
		Current->RemoveAll([&Key, &Value](const FIniEntry& E)
		                   { return E.Key.Equals(Key, ESearchCase::IgnoreCase) && E.Value == Value; });
	else if (bHasValue)
		Current->Add(FIniEntry{Key, Value});
}

FIniFile ReadIniFile(const FString& Path)
{
	FIniFile File;
	FString Text;
	if (!FFileHelper::LoadFileToString(Text, *Path))
		return File;
	FIniSection* Current = nullptr;
	int32 Start = 0;
	for (int32 I = 0; I <= Text.Len(); ++I)
	{
		if (I < Text.Len() && Text[I] != TEXT('\n'))
			continue;
		FString Line = Text.Mid(Start, I - Start);
		if (!Line.IsEmpty() && Line[Line.Len() - 1] == TEXT('\r'))
			Line = Line.LeftChop(1);
		ParseLine(Line, Current, File);
		Start = I + 1;
	}
	return File;
}

bool EndsWithIni(const FString& Name)
{
	return Name.EndsWith(TEXT(".ini"), ESearchCase::IgnoreCase);
}

// The cached configuration Filename names, read on first use.
FIniFile& CachedFile(TMap<FString, FIniFile>& Files, const FString& Filename)
{
	const FString Path = FPaths::ConvertRelativePathToFull(
	    EndsWithIni(Filename) ? Filename : FPaths::ProjectConfigDir() + TEXT("Default") + Filename + TEXT(".ini"));
	if (FIniFile* File = Files.Find(Path))
		return *File;
	return Files.Add(Path, ReadIniFile(Path));
}

FConfigCacheIni TheConfig;
} // namespace

FConfigCacheIni* GConfig = &TheConfig;
FString GGameIni = TEXT("Game");

struct FConfigCacheIni::FImpl
{
	std::mutex Mutex;
	TMap<FString, FIniFile> Files;
};

FConfigCacheIni::FConfigCacheIni() : Impl(std::make_unique<FImpl>()) {}

FConfigCacheIni::~FConfigCacheIni() = default;

bool FConfigCacheIni::GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename)
{
	if (!Section || !Key || Filename.IsEmpty())
		return false;
	std::lock_guard Lock(Impl->Mutex);
	const FIniSection* Entries = CachedFile(Impl->Files, Filename).Find(FString(Section));
	if (!Entries)
		return false;
	for (const FIniEntry& Entry : *Entries)
		if (Entry.Key.Equals(Key, ESearchCase::IgnoreCase))
		{
			Value = Entry.Value;
			return true;
		}
	return false;
}

void FConfigCacheIni::SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const FString& Filename)
{
	if (!Section || !Key || !Value || Filename.IsEmpty())
		return;
	std::lock_guard Lock(Impl->Mutex);
	FIniSection& Entries = CachedFile(Impl->Files, Filename).FindOrAdd(FString(Section));
	for (FIniEntry& Entry : Entries)
		if (Entry.Key.Equals(Key, ESearchCase::IgnoreCase))
		{
			Entry.Value = Value;
			return;
		}
	Entries.Add(FIniEntry{FString(Key), FString(Value)});
}

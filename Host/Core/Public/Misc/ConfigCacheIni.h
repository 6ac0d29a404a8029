// FConfigCacheIni: the engine's configuration, read from the project's ini
// files; GConfig is the process's one cache (CoreGlobals.h).
//
// GetString(Section, Key, Value, Filename): true, with Value set, when the
// configuration has the key in that section; false, Value untouched,
// otherwise. Filename names the configuration: GGameIni (its value is
// "Game") and the other known names ("Engine", "Input", ...) read
// FPaths::ProjectConfigDir() + "Default<Name>.ini"; a name ending in ".ini"
// is read as that file (a relative path from the executable's directory, as
// FPaths has it). A missing or unreadable file is an empty configuration.
//
// Files are read when first asked for and kept (the cache is keyed by the
// file's full path, so a change of the project's Config directory reads the
// files there). The ini text: UTF-8 or UTF-16 with a byte-order mark; one
// entry per line, trimmed; lines starting with ';' or '#' and blank lines are
// skipped; "[Section]" opens a section (entries before any are ignored);
// "Key=Value" adds a value (so does "+Key=Value" and ".Key=Value"),
// "-Key=Value" removes that value, "!Key" removes every value of the key. A
// key may hold several values; GetString answers its first. A value in
// double quotes loses them. Section and key names compare ignoring ASCII
// case.
//
// SetString(Section, Key, Value, Filename): sets the key's first value in
// that section of the cached configuration (adding the section and the key
// when absent), so later GetString calls answer it; the file is read first
// when not yet cached. The value lives in memory only: the host writes no
// configuration file back (the engine writes a changed file when it
// flushes the cache). A change of the project's Config directory reads the
// files there, without the values set for the old ones.
//
// Threads: any thread; the cache takes a lock.
#pragma once

#include "CoreGlobals.h"
#include "CoreMinimal.h"

#include <memory>

class HOST_API FConfigCacheIni
{
public:
	FConfigCacheIni();
	~FConfigCacheIni();
	FConfigCacheIni(const FConfigCacheIni&) = delete;
	FConfigCacheIni& operator=(const FConfigCacheIni&) = delete;

	bool GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename);
	void SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const FString& Filename);

private:
	struct FImpl;
	std::unique_ptr<FImpl> Impl;
};

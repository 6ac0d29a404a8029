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
// Host layering (host features, not the engine's): for the game
// configuration, the host's settings (Harness/HostSettings.h) override
// entries they correspond to. The order, lowest first: the caller's default
// (GetString false), the project's ini file, the environment variables the
// host settings read, values a program assigns to the host settings. The
// corresponding entries: [/Script/KelUtilsTools.KelServiceSettings]
// ServiceHost_EN_US and ServiceHost_ZH_CN, overridden by the host settings'
// ServiceHost_EN_US and ServiceHost_ZH_CN whenever those differ from their
// built-in defaults.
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

private:
	struct FImpl;
	std::unique_ptr<FImpl> Impl;
};

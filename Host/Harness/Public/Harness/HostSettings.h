// The host's settings record: one FHostSettings per process, reached through
// FHostSettings::Get().
//
// The record is built on the first call of Get(): every field takes its
// default, then the environment variables below override theirs (read that
// once; later changes of the environment are not seen). An embedding program
// may then assign any field directly; do that at start-up, before other
// threads read the record (the record itself takes no lock).
//
// | Field                    | Default                         | Environment variable     |
// |--------------------------|---------------------------------|--------------------------|
// | ProjectDir               | "../"                           | KEL_PROJECT_DIR          |
// | ProjectContentDir        | "" (ProjectDir + "Content/")    | KEL_PROJECT_CONTENT_DIR  |
// | ProjectConfigDir         | "" (ProjectDir + "Config/")     | KEL_PROJECT_CONFIG_DIR   |
// | ProjectPluginsDir        | "" (ProjectDir + "Plugins/")    | KEL_PROJECT_PLUGINS_DIR  |
// | HttpDefaultTimeoutSeconds| 60                              | KEL_HTTP_TIMEOUT         |
// | HttpStallSeconds         | 30                              | KEL_HTTP_STALL           |
// | HttpMaxRedirects         | 5                               | KEL_HTTP_MAX_REDIRECTS   |
// | HttpCaFile               | "" (the system's CA store only) | KEL_HTTP_CA_FILE         |
// | HttpMaxBodyBytes         | 536870912 (512 MiB)             | KEL_HTTP_MAX_BODY        |
// | bConsoleLog              | true                            | (none)                   |
//
// Directories: a relative project directory is relative to the executable's
// directory (FPlatformProcess::BaseDir), as the engine gives it; FPaths adds
// a missing trailing "/" and derives an empty content, config or plug-ins
// directory from ProjectDir. Environment values get a trailing "/" added.
//
// HTTP: HttpDefaultTimeoutSeconds is the whole-request limit of a request
// that sets none, 0 meaning no limit; HttpStallSeconds ends a transfer that
// received no byte for that long, 0 meaning never; HttpMaxRedirects is the
// number of redirects followed (0 to 100); HttpCaFile names a PEM bundle of
// certificates trusted in addition to the system's store; HttpMaxBodyBytes
// is the largest response body a request accepts, counted after decoding
// (1 to 2147483647; a larger or negative value assigned in code counts as
// 2147483647 or 0).
//
// bConsoleLog: whether host programs echo log lines to stderr.
//
// An empty environment value counts as unset. A value that does not parse
// (or lies outside the range above) is ignored with one Warning line under
// LogHost naming the variable; the field keeps its default.
#pragma once

#include "Containers/UnrealString.h"

struct HOST_API FHostSettings
{
	FString ProjectDir = TEXT("../");
	FString ProjectContentDir;
	FString ProjectConfigDir;
	FString ProjectPluginsDir;

	float HttpDefaultTimeoutSeconds = 60.0f;
	float HttpStallSeconds = 30.0f;
	int32 HttpMaxRedirects = 5;
	FString HttpCaFile;
	int64 HttpMaxBodyBytes = int64(512) << 20;

	bool bConsoleLog = true;

	// The process's record (built on first use).
	static FHostSettings& Get();
	// A fresh record: defaults overridden by the current environment. Get()
	// is built this way; tests use it to check the variables.
	static FHostSettings FromEnvironment();
};

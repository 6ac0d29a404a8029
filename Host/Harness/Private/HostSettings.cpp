#include "Harness/HostSettings.h"

#include "Logging/LogMacros.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
const char* Lookup(const char* Name)
{
	const char* Value = std::getenv(Name);
	return (Value && *Value) ? Value : nullptr;
}

void Ignore(const char* Name, const char* Value, const TCHAR* Expected)
{
	UE_LOG(LogHost, Warning, TEXT("Ignoring %s=\"%s\": expected %s"), *FString(Name), *FString(Value), Expected);
}

void ReadDirectory(const char* Name, FString& Field)
{
	if (const char* Value = Lookup(Name))
	{
		Field = FString(Value);
		if (!Field.EndsWith(TEXT("/")))
			Field += TEXT("/");
	}
}

void ReadSeconds(const char* Name, float& Field)
{
	const char* Value = Lookup(Name);
	if (!Value)
		return;
	char* End = nullptr;
	errno = 0;
	const double Parsed = std::strtod(Value, &End);
	if (errno != 0 || End == Value || *End != 0 || !std::isfinite(Parsed) || Parsed < 0.0 || Parsed > 1e9)
	{
		Ignore(Name, Value, TEXT("a number of seconds >= 0"));
		return;
	}
	Field = float(Parsed);
}

void ReadRedirects(const char* Name, int32& Field)
{
	const char* Value = Lookup(Name);
	if (!Value)
		return;
	char* End = nullptr;
	errno = 0;
	const long Parsed = std::strtol(Value, &End, 10);
	if (errno != 0 || End == Value || *End != 0 || Parsed < 0 || Parsed > 100)
	{
		Ignore(Name, Value, TEXT("a whole number from 0 to 100"));
		return;
	}
	Field = int32(Parsed);
}

void ReadBodyBytes(const char* Name, int64& Field)
{
	const char* Value = Lookup(Name);
	if (!Value)
		return;
	char* End = nullptr;
	errno = 0;
	const long long Parsed = std::strtoll(Value, &End, 10);
	if (errno != 0 || End == Value || *End != 0 || Parsed < 1 || Parsed > 2147483647)
	{
		Ignore(Name, Value, TEXT("a number of bytes from 1 to 2147483647"));
		return;
	}
	Field = int64(Parsed);
}
} // namespace

FHostSettings FHostSettings::FromEnvironment()
{
	FHostSettings S;
	ReadDirectory("KEL_PROJECT_DIR", S.ProjectDir);
	ReadDirectory("KEL_PROJECT_CONTENT_DIR", S.ProjectContentDir);
	ReadDirectory("KEL_PROJECT_CONFIG_DIR", S.ProjectConfigDir);
	ReadDirectory("KEL_PROJECT_PLUGINS_DIR", S.ProjectPluginsDir);
	ReadSeconds("KEL_HTTP_TIMEOUT", S.HttpDefaultTimeoutSeconds);
	ReadSeconds("KEL_HTTP_STALL", S.HttpStallSeconds);
	ReadRedirects("KEL_HTTP_MAX_REDIRECTS", S.HttpMaxRedirects);
	if (const char* Value = Lookup("KEL_HTTP_CA_FILE"))
		S.HttpCaFile = FString(Value);
	ReadBodyBytes("KEL_HTTP_MAX_BODY", S.HttpMaxBodyBytes);
	return S;
}

FHostSettings& FHostSettings::Get()
{
	static FHostSettings Settings = FromEnvironment();
	return Settings;
}

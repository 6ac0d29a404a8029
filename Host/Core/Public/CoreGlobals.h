// Process-wide state of the engine core: the global log (GLog), the
// temporary log category (LogTemp), the editor flag (GIsEditor) and the
// questions about the calling thread.
//
// GLog points at the log redirector (Logging/LogMacros.h), so *GLog can be
// handed wherever an output device is expected; it exists for the whole
// process.
//
// GIsEditor is true only when running inside the editor; the host never is,
// and it stays false unless a test sets it. Game thread.
//
// IsInGameThread(): true on the game thread only (the thread that loaded the
// host library unless FHostThreads::SetGameThread moved it, see
// HAL/ThreadManager.h). IsInRenderingThread() and IsInRHIThread(): always
// false; the host has no rendering or graphics submission thread. Any thread.
//
// GConfig: the configuration cache (Misc/ConfigCacheIni.h), never null once
// the host library is loaded. GGameIni: the name under which the project's
// game configuration is read (pass it as the Filename of GConfig's getters).
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "HAL/PlatformTLS.h"
#include "Logging/LogMacros.h"
#include "Misc/OutputDevice.h"

// Temporary log category for code that has none of its own.
DECLARE_LOG_CATEGORY_EXTERN(LogTemp, Log, All)

#define GLog (&FOutputDeviceRedirector::Get())

extern HOST_API bool GIsEditor;

HOST_API bool IsInGameThread();
HOST_API bool IsInRenderingThread();
HOST_API bool IsInRHIThread();

class FConfigCacheIni;

// The configuration cache (Misc/ConfigCacheIni.h).
extern HOST_API FConfigCacheIni* GConfig;
extern HOST_API FString GGameIni;

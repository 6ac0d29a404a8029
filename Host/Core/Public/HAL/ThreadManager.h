// Thread identity: which thread is the game thread, and a registry of thread
// names keyed by the operating system's thread ids (FPlatformTLS,
// HAL/PlatformTLS.h).
//
// The game thread is the thread that loaded the host library (recorded by a
// static initializer of the library, normally the program's main thread).
// FHostThreads::SetGameThread() makes the calling thread the game thread
// instead: call it from the thread that runs the frame loop when that is not
// the loading thread, before other threads ask.
//
// IsInGameThread() and its siblings are declared in CoreGlobals.h.
//
// FThreadManager: a thread-safe map from thread ids to names. The game
// thread is registered as "GameThread" (moved along by SetGameThread). A
// thread (or whoever starts it) registers its name with SetThreadName and
// removes it with RemoveThreadName when the thread ends. GetThreadName gives
// the registered name, or an empty string for an id with none. The returned
// reference stays valid until the process ends (names are kept once
// registered, so a later rename or removal never invalidates it).
#pragma once

#include "Containers/UnrealString.h"

struct HOST_API FHostThreads
{
	static void SetGameThread();
	static uint32 GetGameThreadId();
};

class HOST_API FThreadManager
{
public:
	static FThreadManager& Get();
	static const FString& GetThreadName(uint32 ThreadId);
	static void SetThreadName(uint32 ThreadId, const FString& Name);
	static void RemoveThreadName(uint32 ThreadId);
};

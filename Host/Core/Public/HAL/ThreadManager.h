// Thread identity: which thread is the game thread, the operating system's
// thread ids, and a registry of thread names.
//
// The game thread is the thread that loaded the host library (recorded by a
// static initializer of the library, normally the program's main thread).
// FHostThreads::SetGameThread() makes the calling thread the game thread
// instead: call it from the thread that runs the frame loop when that is not
// the loading thread, before other threads ask.
//
// IsInGameThread(): true on the game thread only. IsInRenderingThread() and
// IsInRHIThread(): always false; the host has no rendering or graphics
// submission thread.
//
// FPlatformTLS::GetCurrentThreadId(): the operating system's id of the calling
// thread (gettid), the same id other tools show; cached per thread.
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

struct HOST_API FPlatformTLS
{
	static uint32 GetCurrentThreadId();
};

struct HOST_API FHostThreads
{
	static void SetGameThread();
	static uint32 GetGameThreadId();
};

HOST_API bool IsInGameThread();
HOST_API bool IsInRenderingThread();
HOST_API bool IsInRHIThread();

class HOST_API FThreadManager
{
public:
	static FThreadManager& Get();
	static const FString& GetThreadName(uint32 ThreadId);
	static void SetThreadName(uint32 ThreadId, const FString& Name);
	static void RemoveThreadName(uint32 ThreadId);
};

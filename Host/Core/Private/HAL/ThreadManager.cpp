#include "HAL/ThreadManager.h"

#include "CoreGlobals.h"
#include "HAL/PlatformTLS.h"

#include <atomic>
#include <mutex>
#include <set>
#include <unordered_map>

#include <unistd.h>

bool GIsEditor = false;

namespace
{
std::atomic<uint32> GGameThreadId{0};

struct FNameRegistry
{
	std::mutex Mutex;
	std::set<FString> Interned; // nodes never move or go, so references stay valid
	std::unordered_map<uint32, const FString*> Names;

	static FNameRegistry& Get()
	{
		static FNameRegistry* Registry = new FNameRegistry; // never destroyed: names outlive static teardown
		return *Registry;
	}

	void SetLocked(uint32 Id, const FString& Name) { Names[Id] = &*Interned.insert(Name).first; }
};

struct FRecordGameThread
{
	FRecordGameThread() { FHostThreads::SetGameThread(); }
} GRecordGameThread;
} // namespace

uint32 FPlatformTLS::GetCurrentThreadId()
{
	static thread_local const uint32 Id = uint32(::gettid());
	return Id;
}

void FHostThreads::SetGameThread()
{
	const uint32 Id = FPlatformTLS::GetCurrentThreadId();
	FNameRegistry& R = FNameRegistry::Get();
	std::lock_guard Lock(R.Mutex);
	const uint32 Previous = GGameThreadId.exchange(Id);
	if (Previous != 0 && Previous != Id)
	{
		const auto It = R.Names.find(Previous);
		if (It != R.Names.end() && *It->second == TEXT("GameThread"))
			R.Names.erase(It);
	}
	R.SetLocked(Id, FString(TEXT("GameThread")));
}

uint32 FHostThreads::GetGameThreadId()
{
	return GGameThreadId.load();
}

bool IsInGameThread()
{
	return FPlatformTLS::GetCurrentThreadId() == GGameThreadId.load(std::memory_order_relaxed);
}

bool IsInRenderingThread()
{
	return false;
}

bool IsInRHIThread()
{
	return false;
}

FThreadManager& FThreadManager::Get()
{
	static FThreadManager Manager;
	return Manager;
}

const FString& FThreadManager::GetThreadName(uint32 ThreadId)
{
	static const FString None;
	FNameRegistry& R = FNameRegistry::Get();
	std::lock_guard Lock(R.Mutex);
	const auto It = R.Names.find(ThreadId);
	return It == R.Names.end() ? None : *It->second;
}

void FThreadManager::SetThreadName(uint32 ThreadId, const FString& Name)
{
	FNameRegistry& R = FNameRegistry::Get();
	std::lock_guard Lock(R.Mutex);
	R.SetLocked(ThreadId, Name);
}

void FThreadManager::RemoveThreadName(uint32 ThreadId)
{
	FNameRegistry& R = FNameRegistry::Get();
	std::lock_guard Lock(R.Mutex);
	R.Names.erase(ThreadId);
}

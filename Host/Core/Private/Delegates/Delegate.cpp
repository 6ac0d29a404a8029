#include "Delegates/Delegate.h"

#include <atomic>

// One counter for the whole process, so that handles made by code in
// different libraries never collide.
uint64 FDelegateHandle::GenerateNewID()
{
	static std::atomic<uint64> NextID{0};
	return NextID.fetch_add(1, std::memory_order_relaxed) + 1;
}

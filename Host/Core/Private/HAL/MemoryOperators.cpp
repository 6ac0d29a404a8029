// The global operator new and delete on FMemory, as the engine's modules
// replace them: every C++ allocation of a process that links the host goes to
// the engine heap and its per-thread caches. Not in the sanitizer builds
// (KEL_HOST_SYSTEM_MALLOC), whose runtimes bring their own.
#include "HAL/UnrealMemory.h"

#include <cstddef>
#include <new>

#if !KEL_HOST_SYSTEM_MALLOC

void* operator new(std::size_t Count)
{
	return FMemory::Malloc(Count);
}
void* operator new[](std::size_t Count)
{
	return FMemory::Malloc(Count);
}
void* operator new(std::size_t Count, const std::nothrow_t&) noexcept
{
	return FMemory::Malloc(Count);
}
void* operator new[](std::size_t Count, const std::nothrow_t&) noexcept
{
	return FMemory::Malloc(Count);
}
void* operator new(std::size_t Count, std::align_val_t Alignment)
{
	return FMemory::Malloc(Count, uint32(Alignment));
}
void* operator new[](std::size_t Count, std::align_val_t Alignment)
{
	return FMemory::Malloc(Count, uint32(Alignment));
}
void* operator new(std::size_t Count, std::align_val_t Alignment, const std::nothrow_t&) noexcept
{
	return FMemory::Malloc(Count, uint32(Alignment));
}
void* operator new[](std::size_t Count, std::align_val_t Alignment, const std::nothrow_t&) noexcept
{
	return FMemory::Malloc(Count, uint32(Alignment));
}

void operator delete(void* Block) noexcept
{
	FMemory::Free(Block);
}
void operator delete[](void* Block) noexcept
{
	FMemory::Free(Block);
}
void operator delete(void* Block, std::size_t) noexcept
{
	FMemory::Free(Block);
}
void operator delete[](void* Block, std::size_t) noexcept
{
	FMemory::Free(Block);
}
void operator delete(void* Block, const std::nothrow_t&) noexcept
{
	FMemory::Free(Block);
}
void operator delete[](void* Block, const std::nothrow_t&) noexcept
{
	FMemory::Free(Block);
}
void operator delete(void* Block, std::align_val_t) noexcept
{
	FMemory::Free(Block);
}
void operator delete[](void* Block, std::align_val_t) noexcept
{
	FMemory::Free(Block);
}
void operator delete(void* Block, std::size_t, std::align_val_t) noexcept
{
	FMemory::Free(Block);
}
void operator delete[](void* Block, std::size_t, std::align_val_t) noexcept
{
	FMemory::Free(Block);
}
void operator delete(void* Block, std::align_val_t, const std::nothrow_t&) noexcept
{
	FMemory::Free(Block);
}
void operator delete[](void* Block, std::align_val_t, const std::nothrow_t&) noexcept
{
	FMemory::Free(Block);
}

#endif

#include "HAL/UnrealMemory.h"

#if KEL_HOST_SYSTEM_MALLOC
#include <cstdlib>
#else
#include <mimalloc.h>
#endif

namespace
{
SIZE_T AtLeastOne(SIZE_T Count)
{
	return Count ? Count : 1;
}

// The alignment the heap is asked for: 16 bytes at least.
SIZE_T EffectiveAlignment(uint32 Alignment)
{
	checkf((Alignment & (Alignment - 1)) == 0, "FMemory: alignment must be a power of two");
	return Alignment > MIN_ALIGNMENT ? SIZE_T(Alignment) : SIZE_T(MIN_ALIGNMENT);
}
} // namespace

#if KEL_HOST_SYSTEM_MALLOC

void* FMemory::Malloc(SIZE_T Count, uint32 Alignment)
{
	const SIZE_T Align = EffectiveAlignment(Alignment);
	void* Result = nullptr;
	if (Align <= MIN_ALIGNMENT)
		Result = std::malloc(AtLeastOne(Count));
	else if (posix_memalign(&Result, Align, AtLeastOne(Count)) != 0)
		Result = nullptr;
	checkf(Result != nullptr, "FMemory: out of memory");
	return Result;
}

void* FMemory::Realloc(void* Original, SIZE_T Count, uint32 Alignment)
{
	if (!Original)
		return Malloc(Count, Alignment);
	if (Count == 0)
	{
		std::free(Original);
		return nullptr;
	}
	const SIZE_T Align = EffectiveAlignment(Alignment);
	void* Result = std::realloc(Original, Count);
	checkf(Result != nullptr, "FMemory: out of memory");
	if ((reinterpret_cast<uintptr_t>(Result) & (Align - 1)) != 0)
	{
		// The heap moved the block off the asked alignment: move it once more.
		void* Aligned = Malloc(Count, Alignment);
		std::memcpy(Aligned, Result, Count);
		std::free(Result);
		Result = Aligned;
	}
	return Result;
}

void FMemory::Free(void* Original)
{
	std::free(Original);
}

#else

namespace
{
// mimalloc aligns its smallest size classes to 8 bytes only: counts go up
// to whole 16-byte units, and the heap is asked for the alignment, which it
// meets at no cost for such counts.
SIZE_T InUnits(SIZE_T Count)
{
	return (AtLeastOne(Count) + (MIN_ALIGNMENT - 1)) & ~SIZE_T(MIN_ALIGNMENT - 1);
}
} // namespace

// Freed memory stays with the heap for the next allocation instead of going
// back to the system a moment later: mimalloc would otherwise decommit it
// (madvise, munmap) during some later allocation on the thread that owns it,
// which can be the game thread in the middle of a frame. The engine's binned
// allocator likewise keeps its pools until it is asked to trim.
struct FHeapOptions
{
	FHeapOptions() { mi_option_disable(mi_option_allow_decommit); }
} GHeapOptions;

void* FMemory::Malloc(SIZE_T Count, uint32 Alignment)
{
	void* Result = mi_malloc_aligned(InUnits(Count), EffectiveAlignment(Alignment));
	checkf(Result != nullptr, "FMemory: out of memory");
	return Result;
}

void* FMemory::Realloc(void* Original, SIZE_T Count, uint32 Alignment)
{
	if (!Original)
		return Malloc(Count, Alignment);
	if (Count == 0)
	{
		mi_free(Original);
		return nullptr;
	}
	void* Result = mi_realloc_aligned(Original, InUnits(Count), EffectiveAlignment(Alignment));
	checkf(Result != nullptr, "FMemory: out of memory");
	return Result;
}

void FMemory::Free(void* Original)
{
	mi_free(Original);
}

#endif

// FMemory: the engine allocator and the raw memory operations.
//
// Malloc/Realloc/Free are the engine's heap. As the engine's binned
// allocator does, it keeps a cache per thread: each thread allocates from a
// heap of its own (mimalloc's thread-local heaps), so an allocation or a
// free takes no lock any other thread can hold, whichever thread made the
// block; a block freed on another thread goes back to the heap that made it
// through a lock-free list, which that heap takes up on its next allocation.
// The sanitizer builds (KEL_HOST_SYSTEM_MALLOC) use the C heap instead, so
// that the sanitizers see every block. The host also sends the global
// operator new and delete here, as the engine's modules do.
//
// A block from Malloc or Realloc is aligned to at least 16 bytes
// (DEFAULT_ALIGNMENT), or to Alignment when a larger power of two is asked
// for; every block is released with Free, whatever its alignment, and only
// with Free (not the C library's free). Malloc(0) returns a unique non-null
// block that must be freed too. Running out of memory is fatal (check), so a
// returned pointer is never null. Realloc(nullptr, N) is Malloc(N);
// Realloc(P, 0) frees P and returns nullptr; otherwise the first min(old,
// new) bytes are kept and the block keeps the asked alignment. Free(nullptr)
// does nothing.
//
// Memcpy/Memmove/Memset/Memzero/Memcmp are the C library's operations; a
// Count of 0 touches nothing and accepts null pointers. Memcpy's ranges must
// not overlap (use Memmove).
//
// Stateless for its callers and thread-safe.
#pragma once

#include "CoreTypes.h"

#include <cstdlib>
#include <cstring>

enum
{
	DEFAULT_ALIGNMENT = 0, // the heap's own alignment, 16 bytes
	MIN_ALIGNMENT = 16,
};

struct HOST_API FMemory
{
	static void* Malloc(SIZE_T Count, uint32 Alignment = DEFAULT_ALIGNMENT);
	static void* Realloc(void* Original, SIZE_T Count, uint32 Alignment = DEFAULT_ALIGNMENT);
	static void Free(void* Original);

	static void* Memcpy(void* Dest, const void* Src, SIZE_T Count)
	{
		return Count ? std::memcpy(Dest, Src, Count) : Dest;
	}
	static void* Memmove(void* Dest, const void* Src, SIZE_T Count)
	{
		return Count ? std::memmove(Dest, Src, Count) : Dest;
	}
	static void* Memset(void* Dest, uint8 Char, SIZE_T Count) { return Count ? std::memset(Dest, Char, Count) : Dest; }
	static void* Memzero(void* Dest, SIZE_T Count) { return Count ? std::memset(Dest, 0, Count) : Dest; }
	static int32 Memcmp(const void* Buf1, const void* Buf2, SIZE_T Count)
	{
		return Count ? int32(std::memcmp(Buf1, Buf2, Count)) : 0;
	}
};

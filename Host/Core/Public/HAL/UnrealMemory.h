// FMemory: the engine allocator and the raw memory operations.
//
// Malloc/Realloc/Free sit on the C heap. A block from Malloc or Realloc is
// aligned to at least 16 bytes (DEFAULT_ALIGNMENT), or to Alignment when a
// larger power of two is asked for; every block is released with Free, whatever
// its alignment. Malloc(0) returns a unique non-null block that must be freed
// too. Running out of memory is fatal (check), so a returned pointer is never
// null. Realloc(nullptr, N) is Malloc(N); Realloc(P, 0) frees P and returns
// nullptr; otherwise the first min(old, new) bytes are kept. Free(nullptr) does
// nothing.
//
// Memcpy/Memmove/Memset/Memzero/Memcmp are the C library's operations; a
// Count of 0 touches nothing and accepts null pointers. Memcpy's ranges must
// not overlap (use Memmove).
//
// Stateless and thread-safe.
#pragma once

#include "CoreTypes.h"

#include <cstdlib>
#include <cstring>

enum
{
	DEFAULT_ALIGNMENT = 0, // the heap's own alignment, 16 bytes
	MIN_ALIGNMENT = 16,
};

struct FMemory
{
	static void* Malloc(SIZE_T Count, uint32 Alignment = DEFAULT_ALIGNMENT)
	{
		void* Result = nullptr;
		if (Alignment <= MIN_ALIGNMENT)
		{
			Result = std::malloc(Count ? Count : 1);
		}
		else
		{
			checkf((Alignment & (Alignment - 1)) == 0, "FMemory: alignment must be a power of two");
			if (posix_memalign(&Result, Alignment, Count ? Count : 1) != 0)
				Result = nullptr;
		}
		checkf(Result != nullptr, "FMemory: out of memory");
		return Result;
	}

	static void* Realloc(void* Original, SIZE_T Count, uint32 Alignment = DEFAULT_ALIGNMENT)
	{
		if (!Original)
			return Malloc(Count, Alignment);
		if (Count == 0)
		{
			std::free(Original);
			return nullptr;
		}
		void* Result = std::realloc(Original, Count);
		checkf(Result != nullptr, "FMemory: out of memory");
		if (Alignment > MIN_ALIGNMENT && (reinterpret_cast<uintptr_t>(Result) & (Alignment - 1)) != 0)
		{
			// The heap moved the block off the asked alignment: move it once more.
			void* Aligned = Malloc(Count, Alignment);
			std::memcpy(Aligned, Result, Count);
			std::free(Result);
			Result = Aligned;
		}
		return Result;
	}

	static void Free(void* Original) { std::free(Original); }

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

// Capture of the calling thread's native call stack, with symbol names and
// source lines.
//
// GetStack(IgnoreCount, MaxDepth, Context): the frames of the calling thread,
// innermost first, starting with the caller of GetStack after skipping
// IgnoreCount more frames (negative counts as 0), at most MaxDepth frames
// (MaxDepth <= 0 gives none; IgnoreCount + MaxDepth is capped at 512).
// Context (a crashed thread's saved registers in the engine) is not used:
// the stack walked is always the caller's own. Each frame carries:
//  - ProgramCounter: the return address (the innermost frame's too);
//  - ModuleName: the file of the executable or library holding it;
//  - FunctionName: the demangled symbol name, or the address as "0x..." when
//    no symbol covers it;
//  - Filename and LineNumber: the source position from the module's debug
//    information (the call's own line: the return address minus one is
//    looked up), or empty and 0 when there is none.
// Inlined calls show as part of the function they were inlined into, with the
// inlined code's source line.
//
// Debug information is read from the module itself or from a separate file
// found by build id under the system's debug directories; nothing is fetched
// from the network. The symbol session is built on first use, kept for the
// process, refreshed when an address lies in a library loaded after it, and
// guarded by a lock, so GetStack is thread-safe. It allocates and takes
// locks: not for signal handlers.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "GenericPlatform/GenericPlatformStackWalk.h"

struct HOST_API FPlatformStackWalk
{
	static TArray<FProgramCounterSymbolInfo> GetStack(int32 IgnoreCount, int32 MaxDepth = 100, void* Context = nullptr);
};

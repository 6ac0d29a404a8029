// The running process: its executable's directory, native libraries, sleep.
//
// BaseDir(): the absolute directory of the running executable (resolved
// through /proc/self/exe, symbolic links followed), ending in "/". Computed
// once; the returned text lives until the process ends. Falls back to "./"
// made absolute against the working directory if /proc is not mounted.
//
// GetDllHandle(Filename): loads a native library with the system's dynamic
// loader (dlopen, lazy binding, local symbols). The name is passed unchanged:
// a path, or a bare file name resolved by the loader's own search. Returns
// null when the library cannot be loaded (one Log line under LogHost gives
// the loader's reason), and for a null or empty name. Each successful call
// must be matched by one FreeDllHandle.
// FreeDllHandle(Handle): releases one load; null is a no-op.
// GetDllExport(Handle, ProcName): the address of an exported symbol, or null
// when the handle or name is null or the symbol is missing.
//
// Sleep(Seconds): blocks the calling thread for at least that long (resumed
// after signals); zero or less only yields the processor.
#pragma once

#include "CoreTypes.h"

struct HOST_API FPlatformProcess
{
	static const TCHAR* BaseDir();
	static void* GetDllHandle(const TCHAR* Filename);
	static void FreeDllHandle(void* DllHandle);
	static void* GetDllExport(void* DllHandle, const TCHAR* ProcName);
	static void Sleep(float Seconds);
};

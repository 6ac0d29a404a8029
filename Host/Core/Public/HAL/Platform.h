// The platform's compiler and linkage macros, as the engine defines them for
// Linux (clang or gcc, ELF shared objects).
//
// DLLEXPORT / DLLIMPORT: a symbol a module's library exports, and the same
// symbol as its users declare it. On Linux both are default visibility: the
// libraries build with hidden visibility, and what a module marks with its
// <MODULE>_API macro (DLLEXPORT while the module builds, DLLIMPORT for its
// users; the build defines the macro) is what it exports.
#pragma once

#if defined(__GNUC__)
#define DLLEXPORT __attribute__((visibility("default")))
#define DLLIMPORT __attribute__((visibility("default")))
#else
#define DLLEXPORT
#define DLLIMPORT
#endif

#define PLATFORM_LINUX 1
#define PLATFORM_LITTLE_ENDIAN 1
#define PLATFORM_TCHAR_IS_CHAR16 1

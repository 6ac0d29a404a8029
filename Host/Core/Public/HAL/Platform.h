// The platform's compiler and linkage macros, as the engine defines them for
// Linux (clang or gcc, ELF shared objects).
//
// DLLEXPORT / DLLIMPORT: a symbol a module's library exports, and the same
// symbol as its users declare it. On Linux both are default visibility: the
// libraries build with hidden visibility, and what a module marks with its
// <MODULE>_API macro (DLLEXPORT while the module builds, DLLIMPORT for its
// users; the build defines the macro) is what it exports.
//
// LINE_TERMINATOR / LINE_TERMINATOR_ANSI: the platform's line break, as a
// TCHAR literal (TEXT, from CoreTypes.h) and as a narrow one. The engine has
// "\r\n" on Windows and "\n" on Linux and Mac; this is Linux's.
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

#ifndef LINE_TERMINATOR
#define LINE_TERMINATOR TEXT("\n")
#endif
#ifndef LINE_TERMINATOR_ANSI
#define LINE_TERMINATOR_ANSI "\n"
#endif

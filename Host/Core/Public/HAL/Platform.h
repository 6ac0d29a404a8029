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
//
// THIRD_PARTY_INCLUDES_START / THIRD_PARTY_INCLUDES_END bracket the
// inclusion of a library's code that is not written to the engine's
// warnings: between them shadowing, undefined macros in #if, deprecated
// declarations, hidden overloaded virtuals, member order and missing
// virtual destructors are not reported; after them every warning is as it
// was. The engine's forms push and pop one warning at a time; here one
// push and one pop hold them all.
#pragma once

#if defined(__GNUC__)
#define DLLEXPORT __attribute__((visibility("default")))
#define DLLIMPORT __attribute__((visibility("default")))
// clang-format off
#define THIRD_PARTY_INCLUDES_START \
	_Pragma("GCC diagnostic push") \
	_Pragma("GCC diagnostic ignored \"-Wshadow\"") \
	_Pragma("GCC diagnostic ignored \"-Wundef\"") \
	_Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"") \
	_Pragma("GCC diagnostic ignored \"-Woverloaded-virtual\"") \
	_Pragma("GCC diagnostic ignored \"-Wreorder\"") \
	_Pragma("GCC diagnostic ignored \"-Wnon-virtual-dtor\"") \
	_Pragma("GCC diagnostic ignored \"-Wdelete-non-virtual-dtor\"")
// clang-format on
#define THIRD_PARTY_INCLUDES_END _Pragma("GCC diagnostic pop")
#else
#define DLLEXPORT
#define DLLIMPORT
#define THIRD_PARTY_INCLUDES_START
#define THIRD_PARTY_INCLUDES_END
#endif

#define PLATFORM_LITTLE_ENDIAN 1

#ifndef LINE_TERMINATOR
#define LINE_TERMINATOR TEXT("\n")
#endif
#ifndef LINE_TERMINATOR_ANSI
#define LINE_TERMINATOR_ANSI "\n"
#endif

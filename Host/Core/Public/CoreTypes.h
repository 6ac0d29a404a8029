// Fixed-width integer names, the character type of engine strings and the
// few macros every engine header relies on. The reflection markup (UCLASS,
// GENERATED_BODY, ...) lives in UObject/ObjectMacros.h, as in the engine.
//
// TCHAR is a 16-bit UTF-16 code unit. TEXT("...") makes a TCHAR literal.
// check()/checkf() guard invariants whose breach would corrupt memory; they
// stay on in every build and abort the process with the failed expression.
// DLLEXPORT and DLLIMPORT come from HAL/Platform.h.
#pragma once

#include "HAL/Platform.h"

#include <cstddef>
#include <cstdint>

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using TCHAR = char16_t;
using ANSICHAR = char;
// A UTF-8 code unit: a distinct 8-bit type, as the engine declares it in C++17.
enum UTF8CHAR : unsigned char
{
};
using SIZE_T = std::size_t;

#define TEXT_PASTE(x) u##x
#define TEXT(x) TEXT_PASTE(x)

#if defined(__GNUC__)
#define HOST_API __attribute__((visibility("default")))
#define FORCEINLINE inline __attribute__((always_inline))
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define HOST_API
#define FORCEINLINE inline
#define UNLIKELY(x) (x)
#endif

// An enumerator, as the engine's (Misc/CoreMiscDefines.h): a template that
// deduces its type from INDEX_NONE sees the enumeration, not int.
enum
{
	INDEX_NONE = -1
};

namespace HostDetail
{
[[noreturn]] HOST_API void CheckFailed(const char* Expr, const char* File, int Line, const char* Message);
// The engine's form: the message as TEXT("...").
[[noreturn]] HOST_API void CheckFailed(const char* Expr, const char* File, int Line, const char16_t* Message);
} // namespace HostDetail

#define check(expr)                                                                                                    \
	do                                                                                                                 \
	{                                                                                                                  \
		if (UNLIKELY(!(expr)))                                                                                         \
			::HostDetail::CheckFailed(#expr, __FILE__, __LINE__, (const char*)nullptr);                                \
	} while (0)
#define checkf(expr, msg)                                                                                              \
	do                                                                                                                 \
	{                                                                                                                  \
		if (UNLIKELY(!(expr)))                                                                                         \
			::HostDetail::CheckFailed(#expr, __FILE__, __LINE__, msg);                                                 \
	} while (0)

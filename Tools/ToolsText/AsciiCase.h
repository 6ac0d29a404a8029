// Comparing UTF-8 bytes with ASCII letter case ignored, as HTTP compares
// header names and tokens: 'A'-'Z' match 'a'-'z', every other byte (any
// byte of a multi-byte character included) matches only itself; the
// locale plays no part. Pure; any thread.
#pragma once

#include <algorithm>
#include <string_view>

namespace KelToolsText
{
constexpr char AsciiLower(char C)
{
	return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view A, std::string_view B)
{
	return A.size() == B.size() &&
	       std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return AsciiLower(X) == AsciiLower(Y); });
}
} // namespace KelToolsText

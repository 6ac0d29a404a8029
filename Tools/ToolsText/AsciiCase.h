// UTF-8 bytes with ASCII letter case ignored, as HTTP compares header
// names and tokens and the module's parsers compare member names: 'A'-'Z'
// match 'a'-'z', every other byte (any byte of a multi-byte character
// included) matches only itself; the locale plays no part. Pure; any
// thread.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace KelToolsText
{
constexpr char AsciiLower(char C)
{
	return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C;
}

// Text with 'A'-'Z' turned into 'a'-'z', every other byte kept.
inline std::string AsciiLowered(std::string_view Text)
{
	std::string Out(Text);
	for (char& C : Out)
		C = AsciiLower(C);
	return Out;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view A, std::string_view B)
{
	return A.size() == B.size() &&
	       std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return AsciiLower(X) == AsciiLower(Y); });
}
} // namespace KelToolsText

// HTTP's optional white space (spaces and horizontal tabs) around header
// values and list items, trimmed from UTF-8 bytes. Pure; any thread; the
// result views the argument's bytes.
#pragma once

#include <string_view>

namespace KelToolsText
{
constexpr bool IsHttpBlank(char C)
{
	return C == ' ' || C == '\t';
}

constexpr std::string_view TrimHttpBlanks(std::string_view S)
{
	while (!S.empty() && IsHttpBlank(S.front()))
		S.remove_prefix(1);
	while (!S.empty() && IsHttpBlank(S.back()))
		S.remove_suffix(1);
	return S;
}
} // namespace KelToolsText

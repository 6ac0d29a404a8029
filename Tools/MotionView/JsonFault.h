// Where a text stops being JSON (RFC 8259), for messages that point at it.
//
// FindJsonFault(Text) reads Text as one JSON document and answers the first
// place where it is not: the byte offset, the 1-based line and column
// (columns count bytes; a line ends at '\n') and what was expected there
// ("expected ',' or '}' after a member", "invalid UTF-8 in a string", ...).
// For a well-formed document it answers bFound false. Nesting deeper than
// 1024 levels is reported as a fault at the opening bracket that goes past
// it (the readers refuse such documents too). DescribeJsonFault formats one
// as "at line 3, column 14 (byte 40): expected a value, found ','".
//
// No state is kept; the text is only read, in one pass, without recursion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace KelMotionView
{
struct FJsonFault
{
	bool bFound = false;
	size_t Offset = 0;
	size_t Line = 1;
	size_t Column = 1;
	std::string What;
};

FJsonFault FindJsonFault(std::string_view Text);
std::string DescribeJsonFault(const FJsonFault& Fault);
} // namespace KelMotionView

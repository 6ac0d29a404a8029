/*
 * Checks or converts one parsed JSON value, answering false as soon as its text proves malformed.
 * Arrays and objects recurse through the header's ForEach templates with Depth raised by one. The
 * typed readers hand a value of the wrong kind to SkipValue, so it is still checked to its end.
 */
#include "Motion/KelMotionWalk.h"

#include <cmath>

namespace KelMotion::Detail
{
// Checks a value and everything in it, reading nothing.
bool SkipValue(od::value& Value, int32 Depth)
{
	od::json_type Type;
	if (Value.type().get(Type) != simdjson::SUCCESS)
		return false;
	switch (Type)
	{
	case od::json_type::array:
		// ForEachElement refuses a container at Depth 1024, which also bounds this recursion on
		// the call stack.
		return ForEachElement(Value, Depth, [Depth](od::value& Element) { return SkipValue(Element, Depth + 1); });
	case od::json_type::object:
		return ForEachMember(Value, Depth,
		                     [Depth](std::string_view, od::value& Member) { return SkipValue(Member, Depth + 1); });
	case od::json_type::number:
	{
		double Number;
		// The result is dropped; converting the token is what proves it a well-formed number.
		return ReadNumberToken(Value, Number);
	}
	case od::json_type::string:
	{
		std::string_view String;
		return Value.get_string().get(String) == simdjson::SUCCESS;
	}
	case od::json_type::boolean:
	{
		bool Bool;
		return Value.get_bool().get(Bool) == simdjson::SUCCESS;
	}
	case od::json_type::null:
	{
		bool bNull = false;
		return Value.is_null().get(bNull) == simdjson::SUCCESS && bNull;
	}
	}
	return false;
}

// A string value as the engine reads one: another kind gives "".
bool ReadString(od::value& Value, int32 Depth, FString& Out)
{
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	if (Type != od::json_type::string)
	{
		Out.Reset();
		return SkipValue(Value, Depth);
	}
	std::string_view Text;
	if (Value.get_string().get(Text) != simdjson::SUCCESS)
		return false;
	Out = FString(int32(Text.size()), reinterpret_cast<const UTF8CHAR*>(Text.data()));
	return true;
}

// TryGetNumberField into uint64: a number whose truncation lies in
// [0, 2^64).
bool ReadFrameIndex(od::value& Value, int32 Depth, bool& bHas, uint64& Out)
{
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	bHas = false;
	if (Type != od::json_type::number)
		return SkipValue(Value, Depth);
	double Number = 0.0;
	if (!ReadNumberToken(Value, Number))
		return false;
	// -0.5 truncates to -0.0 and passes as 0, while -1.0 and 2^64 leave bHas false. The range test
	// keeps the cast to uint64 defined.
	const double Truncated = std::trunc(Number);
	if (Truncated >= 0.0 && Truncated < 18446744073709551616.0)
	{
		bHas = true;
		Out = uint64(Truncated);
	}
	return true;
}

bool PrepareParser(od::parser& Parser)
{
	return Parser.allocate(4096, MaxDepth + 8) == simdjson::SUCCESS;
}
} // namespace KelMotion::Detail

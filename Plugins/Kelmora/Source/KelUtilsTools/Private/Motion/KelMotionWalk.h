// KelMotionWalk: walking a document with simdjson's On-Demand API, with
// the semantics of the engine's JSON object model.
//
// Every function answers false when the text is malformed (or nests too
// deep); the caller then stops and refuses the document. Depth counts the
// arrays and objects around a value (the root is at 0); arrays and
// objects nest MaxDepth deep at most, whatever the innermost holds. Member
// names are
// matched ignoring ASCII letter case. A value of another kind than asked
// reads as the neutral value (0, "", nothing) and is checked all the same.
// Values live in the parser that WalkDocument iterates with; one walk per
// parser at a time.
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Motion/KelMotionNumbers.h"
#include "Motion/KelMotionText.h"
#include "Motion/KelSimdjson.h"

#include <string_view>

namespace KelMotion::Detail
{
namespace od = simdjson::ondemand;

// Arrays and objects nest at most this deep: a container lies at depth
// MaxDepth - 1 at most (the root at 0), whatever it holds.
constexpr int32 MaxDepth = 1024;

// Reading values with the engine's object-model semantics. Every function
// returns false when the text is malformed; the caller then stops and
// refuses the document. Depth counts the arrays and objects around a value.

inline char FoldAscii(char C)
{
	return (C >= 'A' && C <= 'Z') ? char(C + 32) : C;
}

// Key equals Lower (a lower-case literal), ASCII letters compared ignoring case.
inline bool KeyIs(std::string_view Key, std::string_view Lower)
{
	if (Key.size() != Lower.size())
		return false;
	for (size_t I = 0; I < Key.size(); ++I)
		if (FoldAscii(Key[I]) != Lower[I])
			return false;
	return true;
}

// The field's name, unescaped. Names without a backslash are used in place
// (the parser's first stage has checked their bytes).
inline bool ReadKey(od::field& Field, std::string_view& Out)
{
	const char* Raw = Field.key().raw();
	const char* P = Raw;
	while (*P != '"' && *P != '\\')
		++P;
	if (*P == '"')
	{
		Out = std::string_view(Raw, size_t(P - Raw));
		return true;
	}
	return Field.unescaped_key().get(Out) == simdjson::SUCCESS;
}

// Checks a value and everything in it, reading nothing.
bool SkipValue(od::value& Value, int32 Depth);

inline bool KindOf(od::value& Value, od::json_type& Type)
{
	return Value.type().get(Type) == simdjson::SUCCESS;
}

// more than 19 digits).
inline bool ReadNumberToken(od::value& Value, double& Out)
{
	const std::string_view Token = Value.raw_json_token();
	return FastNumber(Token.data(), Out) || ReadNumberSlow(Token, Out);
}

// A value read as a number: a number gives itself, any other kind 0.
inline bool ReadNumber(od::value& Value, int32 Depth, double& Out)
{
	const char First = Value.raw_json_token().data()[0];
	if ((First == '-' || IsDigit(First)) && FastNumber(Value.raw_json_token().data(), Out))
		return true;
	od::json_type Type;
	if (Value.type().get(Type) != simdjson::SUCCESS)
		return false;
	if (Type == od::json_type::number)
		return ReadNumberToken(Value, Out);
	Out = 0.0;
	return SkipValue(Value, Depth);
}

// Calls Visit(Element) for each element of an array value (Depth: the
// array's own depth, so elements are at Depth + 1).
template <typename FVisit> bool ForEachElement(od::value& Value, int32 Depth, FVisit&& Visit)
{
	od::array Array;
	if (Depth >= MaxDepth || Value.get_array().get(Array) != simdjson::SUCCESS)
		return false;
	for (auto Item : Array)
	{
		od::value Element;
		if (Item.get(Element) != simdjson::SUCCESS || !Visit(Element))
			return false;
	}
	return true;
}

// Calls Visit(Key, Value) for each member of an object value.
template <typename FVisit> bool ForEachMember(od::value& Value, int32 Depth, FVisit&& Visit)
{
	od::object Object;
	if (Depth >= MaxDepth || Value.get_object().get(Object) != simdjson::SUCCESS)
		return false;
	for (auto Item : Object)
	{
		od::field Field;
		std::string_view Key;
		if (std::move(Item).get(Field) != simdjson::SUCCESS || !ReadKey(Field, Key) || !Visit(Key, Field.value()))
			return false;
	}
	return true;
}

// ForEachElement when Value is an array, ForEachMember when it is an
// object; a value of another kind is checked and passed over, as the
// engine's reader passes over a member of the wrong kind.
template <typename FVisit> bool ForEachElementOfArray(od::value& Value, int32 Depth, FVisit&& Visit)
{
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	if (Type != od::json_type::array)
		return SkipValue(Value, Depth);
	return ForEachElement(Value, Depth, Visit);
}
template <typename FVisit> bool ForEachMemberOfObject(od::value& Value, int32 Depth, FVisit&& Visit)
{
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	if (Type != od::json_type::object)
		return SkipValue(Value, Depth);
	return ForEachMember(Value, Depth, Visit);
}

// A string value as the engine reads one: another kind gives "".
bool ReadString(od::value& Value, int32 Depth, FString& Out);

// TryGetNumberField into uint64: a number whose truncation lies in
// [0, 2^64).
bool ReadFrameIndex(od::value& Value, int32 Depth, bool& bHas, uint64& Out);

// A document whose root is of kind Root, walked by Walk(RootValue); true
// only when the text is well-formed through to its end.
enum class ERoot
{
	Object,
	Array
};

// Makes a parser whose own depth bound stays above ours (the walk
// enforces ours itself).
bool PrepareParser(od::parser& Parser);

template <typename FWalk> bool WalkDocument(od::parser& Parser, const FPaddedText& Text, ERoot Root, FWalk&& Walk)
{
	od::document Document;
	if (Parser.iterate(Text.Data, Text.Length, Text.Length + Padding).get(Document) != simdjson::SUCCESS)
		return false;
	od::json_type Type;
	if (Document.type().get(Type) != simdjson::SUCCESS)
		return false;
	if (Type != (Root == ERoot::Object ? od::json_type::object : od::json_type::array))
		return false;
	od::value Value;
	if (Document.get_value().get(Value) != simdjson::SUCCESS)
		return false;
	if (!Walk(Value))
		return false;
	// Nothing but whitespace may follow the root.
	const char* Location = nullptr;
	return Document.current_location().get(Location) == simdjson::OUT_OF_BOUNDS;
}

} // namespace KelMotion::Detail

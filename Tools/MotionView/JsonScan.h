// Internal to KelMotionView: reading raw motion documents with simdjson's DOM
// the way the module's parsers read them (member names ignoring ASCII
// letter case, the later of two spellings counting), and writing JSON text.
#pragma once

#include "AsciiCase.h"
#include "JsonFault.h"
#include "JsonString.h"
#include "MotionDocument.h"

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace KelMotionView::JsonScan
{
namespace dom = simdjson::dom;

// DetectForm and ReadMotion on a document already parsed.
FFormGuess DetectFormOf(const dom::element& Root);
FDocumentRecords ReadMotionAs(std::string_view Utf8, const FFormGuess& Guess);

// Why Utf8, which the reader refused with Error, is not JSON: where it
// stops being JSON and what was expected there ("not JSON at line 1, column
// 8 (byte 7): ..."), or the reader's own words when the text is JSON in
// form and refused for another reason.
inline std::string NotJsonReason(std::string_view Utf8, simdjson::error_code Error)
{
	const FJsonFault Fault = FindJsonFault(Utf8);
	return Fault.bFound ? "not JSON " + DescribeJsonFault(Fault)
	                    : std::string("not JSON: ") + simdjson::error_message(Error);
}

// Member names match as the parsers match them: ASCII letter case ignored.
inline bool SameKey(std::string_view A, std::string_view B)
{
	return KelToolsText::EqualsIgnoringAsciiCase(A, B);
}

// The member of Object named Key (ignoring case; the last one), or false.
inline bool Member(const dom::object& Object, std::string_view Key, dom::element& Out)
{
	bool bFound = false;
	for (const dom::key_value_pair Field : Object)
		if (SameKey(Field.key, Key))
		{
			Out = Field.value;
			bFound = true;
		}
	return bFound;
}

inline bool HasMember(const dom::object& Object, std::string_view Key)
{
	dom::element Unused;
	return Member(Object, Key, Unused);
}

inline bool Number(const dom::element& E, double& Out)
{
	return E.is_number() && E.get_double().get(Out) == simdjson::SUCCESS;
}

// A number member; false when missing or of another kind.
inline bool NumberMember(const dom::object& Object, std::string_view Key, double& Out)
{
	dom::element E;
	return Member(Object, Key, E) && Number(E, Out);
}

// JSON string literals of UTF-8 text, as every tool writes them
// (JsonString.h).
inline void AppendQuoted(std::string& Out, std::string_view Text)
{
	KelToolsText::AppendJsonString(Out, Text);
}

inline std::string Quoted(std::string_view Text)
{
	return KelToolsText::JsonString(Text);
}
} // namespace KelMotionView::JsonScan

#include "Serialization/JsonSerializer.h"

#include "Containers/StringConv.h"

#include <simdjson.h>

#include <string>

FJsonReaderBase::FJsonReaderBase(std::string_view Utf8)
{
	if (Utf8.starts_with("\xEF\xBB\xBF"))
		Utf8.remove_prefix(3);
	TextLength = Utf8.size();
	Padded.reserve(Utf8.size() + simdjson::SIMDJSON_PADDING);
	Padded.assign(Utf8);
	Padded.resize(Utf8.size() + simdjson::SIMDJSON_PADDING, '\0');
}

FJsonReaderBase::FJsonReaderBase(const FString& Text)
{
	const size_t Skip = (!Text.IsEmpty() && Text[0] == 0xFEFF) ? 1 : 0;
	StringConv::AppendUtf16(Padded, *Text + Skip, size_t(Text.Len()) - Skip);
	TextLength = Padded.size();
	Padded.resize(TextLength + simdjson::SIMDJSON_PADDING, '\0');
}

namespace
{
inline bool IsDigit(char C)
{
	return C >= '0' && C <= '9';
}

// The parser refuses integers beyond 64 bits, which are valid JSON. Writes
// to Out the text with ".0" after every integer of more than 19 digits, so
// that the parser reads them as doubles; returns false (Out unused) when
// there is none. Strings are skipped; the change keeps every token boundary
// and cannot make malformed text well-formed.
bool WidenLongIntegers(const char* Text, size_t Length, std::string& Out)
{
	bool bChanged = false;
	size_t Copied = 0;
	size_t I = 0;
	while (I < Length)
	{
		const char C = Text[I];
		if (C == '"')
		{
			for (++I; I < Length && Text[I] != '"'; ++I)
				if (Text[I] == '\\')
					++I;
			++I;
			continue;
		}
		if (C != '-' && !IsDigit(C))
		{
			++I;
			continue;
		}
		// One number-like token: -? digits (. digits)? ([eE] [+-]? digits)?
		size_t J = I + (C == '-' ? 1 : 0);
		const size_t DigitsStart = J;
		while (J < Length && IsDigit(Text[J]))
			++J;
		const size_t NumDigits = J - DigitsStart;
		bool bPlainInteger = true;
		if (J < Length && Text[J] == '.')
		{
			bPlainInteger = false;
			for (++J; J < Length && IsDigit(Text[J]); ++J)
			{
			}
		}
		if (J < Length && (Text[J] == 'e' || Text[J] == 'E'))
		{
			bPlainInteger = false;
			++J;
			if (J < Length && (Text[J] == '+' || Text[J] == '-'))
				++J;
			while (J < Length && IsDigit(Text[J]))
				++J;
		}
		if (bPlainInteger && NumDigits > 19)
		{
			if (!bChanged)
				Out.reserve(Length + 64);
			Out.append(Text + Copied, J - Copied);
			Out += ".0";
			Copied = J;
			bChanged = true;
		}
		I = J > I ? J : I + 1;
	}
	if (bChanged)
		Out.append(Text + Copied, Length - Copied);
	return bChanged;
}

// Arrays and objects nest at most this deep, whatever the innermost holds.
constexpr int32 MaxNesting = 1024;

// True when no array or object in Element lies deeper than MaxNesting
// (Element itself at Depth). The vectorised parser counts only containers
// that hold something, so an empty innermost one is checked here.
bool WithinNesting(simdjson::dom::element Element, int32 Depth)
{
	simdjson::dom::array Array;
	simdjson::dom::object Object;
	if (Element.get_array().get(Array) == simdjson::SUCCESS)
	{
		if (Depth > MaxNesting)
			return false;
		for (simdjson::dom::element Child : Array)
			if (!WithinNesting(Child, Depth + 1))
				return false;
	}
	else if (Element.get_object().get(Object) == simdjson::SUCCESS)
	{
		if (Depth > MaxNesting)
			return false;
		for (simdjson::dom::key_value_pair Member : Object)
			if (!WithinNesting(Member.value, Depth + 1))
				return false;
	}
	return true;
}

TSharedPtr<FJsonValue> Convert(simdjson::dom::element Element)
{
	using simdjson::dom::element_type;
	switch (Element.type())
	{
	case element_type::ARRAY:
	{
		const simdjson::dom::array Array = Element.get_array().value_unsafe();
		TArray<TSharedPtr<FJsonValue>> Items;
		Items.Reserve(int32(Array.size()));
		for (simdjson::dom::element Child : Array)
			Items.Add(Convert(Child));
		return MakeShared<FJsonValueArray>(std::move(Items));
	}
	case element_type::OBJECT:
	{
		const simdjson::dom::object Members = Element.get_object().value_unsafe();
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->Values.Reserve(int32(Members.size()));
		for (simdjson::dom::key_value_pair Member : Members)
			Object->Values.Add(FString::FromUtf8(Member.key), Convert(Member.value));
		return MakeShared<FJsonValueObject>(Object);
	}
	case element_type::INT64:
		return MakeShared<FJsonValueNumber>(double(Element.get_int64().value_unsafe()));
	case element_type::UINT64:
		return MakeShared<FJsonValueNumber>(double(Element.get_uint64().value_unsafe()));
	case element_type::DOUBLE:
		return MakeShared<FJsonValueNumber>(Element.get_double().value_unsafe());
	case element_type::STRING:
		return MakeShared<FJsonValueString>(FString::FromUtf8(Element.get_string().value_unsafe()));
	case element_type::BOOL:
		return MakeShared<FJsonValueBoolean>(Element.get_bool().value_unsafe());
	case element_type::NULL_VALUE:
		break;
	}
	return MakeShared<FJsonValueNull>();
}

EJson KindOf(simdjson::dom::element_type Type)
{
	using simdjson::dom::element_type;
	switch (Type)
	{
	case element_type::ARRAY:
		return EJson::Array;
	case element_type::OBJECT:
		return EJson::Object;
	case element_type::INT64:
	case element_type::UINT64:
	case element_type::DOUBLE:
		return EJson::Number;
	case element_type::STRING:
		return EJson::String;
	case element_type::BOOL:
		return EJson::Boolean;
	case element_type::NULL_VALUE:
		break;
	}
	return EJson::Null;
}
} // namespace

bool FJsonSerializer::Parse(FJsonReaderBase& Reader, EJson RootKind, TSharedPtr<FJsonValue>& OutRoot)
{
	// One parser per thread: its buffers grow to the largest document seen
	// and are reused. The tree is copied out before the next parse.
	// Its own depth bound lies one level beyond ours, which is checked on
	// the tree.
	thread_local simdjson::dom::parser Parser;
	thread_local const bool bReady = Parser.allocate(4096, MaxNesting + 1) == simdjson::SUCCESS;
	(void)bReady;

	simdjson::dom::element Root;
	simdjson::error_code Error = Parser.parse(Reader.Padded.data(), Reader.TextLength, false).get(Root);
	if (Error == simdjson::NUMBER_ERROR)
	{
		std::string Widened;
		if (WidenLongIntegers(Reader.Padded.data(), Reader.TextLength, Widened))
		{
			const size_t Length = Widened.size();
			Widened.resize(Length + simdjson::SIMDJSON_PADDING, '\0');
			Error = Parser.parse(Widened.data(), Length, false).get(Root);
		}
	}
	if (Error == simdjson::SUCCESS && !WithinNesting(Root, 1))
		Error = simdjson::DEPTH_ERROR;
	if (Error != simdjson::SUCCESS)
	{
		Reader.ErrorMessage = FString(simdjson::error_message(Error));
		return false;
	}
	if (RootKind != EJson::None && KindOf(Root.type()) != RootKind)
	{
		Reader.ErrorMessage =
		    FString::Printf(TEXT("The root is %s, not %s."), LexToString(KindOf(Root.type())), LexToString(RootKind));
		return false;
	}
	Reader.ErrorMessage.Reset();
	OutRoot = Convert(Root);
	return true;
}

// TJsonWriter: writes one JSON document, token by token, into an FString.
//
// Made by TJsonWriterFactory<TCHAR, Policy>::Create(&Out, InitialIndentLevel)
// with Policy TPrettyJsonPrintPolicy<TCHAR> (the default) or
// TCondensedJsonPrintPolicy<TCHAR>. The writer keeps the text to itself
// until Close, which replaces the contents of *Out with it; before Close
// *Out is not touched. Out must stay valid until Close. Close returns true
// when exactly one complete root value was written, false otherwise (the
// text so far is transferred all the same); later calls of Close return the
// same result and change nothing.
//
// Pretty layout, with L the indent level of a line (InitialIndentLevel plus
// the number of open objects and arrays around it), "\r\n" the line break
// and tabs the indent:
//  - The root value starts the text; nothing follows its end (no final
//    line break).
//  - Each member of an object: "," unless it is the first, a line break, L
//    tabs, the key in quotes, ":". Then a scalar value after one space, an
//    array's "[" after one space, or an object's "{" on the next line after
//    L tabs (the key's own indent). Members of that object are at L + 1.
//  - Each element of an array: "," unless it is the first, a line break, L
//    tabs, the value (an object's "{" included).
//  - An object or array ends with a line break, the indent of the line that
//    opened it, and "}" or "]"; so an empty root object is "{", CR LF, "}".
// The condensed layout is the same token sequence with no whitespace.
//
// Values:
//  - integers in decimal ("%lld"): "-" for negatives, no plus sign, no
//    leading zeros;
//  - booleans as true/false, null as null;
//  - doubles as the shortest text that reads back as the same double; an
//    integral double below 2^63 in magnitude without fraction or exponent
//    (3.0 as 3, -0.0 as -0); NaN and infinities, which JSON cannot hold, as
//    null;
//  - strings and keys in double quotes, with backslash and double quote
//    escaped by a backslash, the codes 8, 9, 10, 12, 13 as \b \t \n \f \r,
//    any other code below 32 as \u followed by four lower-case hex digits,
//    and every other code unit (slash and non-ASCII included) unchanged.
//
// Misuse is a checked error (check() aborts): a value with a key outside an
// object, one without a key inside an object, a second root value, an end
// without its start, or any write after Close.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Dom/JsonValue.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Templates/SharedPointer.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace JsonWriterDetail
{
// Appends Text in double quotes with the escapes listed above.
HOST_API void AppendQuoted(std::u16string& Out, std::u16string_view Text);
HOST_API void AppendInteger(std::u16string& Out, int64 Value);
HOST_API void AppendUnsigned(std::u16string& Out, uint64 Value);
HOST_API void AppendDouble(std::u16string& Out, double Value);
// Moves the written text into Out.
HOST_API void MoveInto(FString& Out, std::u16string&& Text);

inline std::u16string_view ViewOf(const FString& S)
{
	return std::u16string_view(*S, size_t(S.Len()));
}

// Integers other than bool and the character types.
template <typename T>
constexpr bool IsJsonInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char16_t> &&
                               !std::is_same_v<T, char32_t> && !std::is_same_v<T, char>
#if defined(__cpp_char8_t)
                               && !std::is_same_v<T, char8_t>
#endif
    ;
} // namespace JsonWriterDetail

template <typename CharType, typename PrintPolicy> class TJsonWriterFactory;

template <typename CharType = TCHAR, typename PrintPolicy = TPrettyJsonPrintPolicy<CharType>> class TJsonWriter
{
	static_assert(std::is_same_v<CharType, TCHAR>, "the JSON writer writes engine strings (TCHAR)");

public:
	TJsonWriter(const TJsonWriter&) = delete;
	TJsonWriter& operator=(const TJsonWriter&) = delete;

	int32 GetIndentLevel() const { return InitialIndentLevel + Scopes.Num(); }
	bool CanWriteValueWithoutIdentifier() const
	{
		return Scopes.IsEmpty() ? !bRootWritten : Scopes.Last().Kind == EJson::Array;
	}

	void WriteObjectStart()
	{
		BeginElement();
		OpenScope(EJson::Object, u'{');
	}
	void WriteObjectStart(const FString& Identifier)
	{
		WriteIdentifier(Identifier);
		PrintPolicy::WriteLineTerminator(Text);
		PrintPolicy::WriteTabs(Text, GetIndentLevel());
		OpenScope(EJson::Object, u'{');
	}
	void WriteObjectEnd() { CloseScope(EJson::Object, u'}'); }

	void WriteArrayStart()
	{
		BeginElement();
		OpenScope(EJson::Array, u'[');
	}
	void WriteArrayStart(const FString& Identifier)
	{
		WriteIdentifier(Identifier);
		PrintPolicy::WriteSpace(Text);
		OpenScope(EJson::Array, u'[');
	}
	void WriteArrayEnd() { CloseScope(EJson::Array, u']'); }

	// Values inside an array, or as the root.
	void WriteValue(const FString& Value)
	{
		BeginElement();
		JsonWriterDetail::AppendQuoted(Text, JsonWriterDetail::ViewOf(Value));
	}
	void WriteValue(const TCHAR* Value)
	{
		BeginElement();
		JsonWriterDetail::AppendQuoted(Text, Value ? std::u16string_view(Value) : std::u16string_view());
	}
	void WriteValue(bool Value)
	{
		BeginElement();
		AppendBool(Value);
	}
	void WriteValue(double Value)
	{
		BeginElement();
		JsonWriterDetail::AppendDouble(Text, Value);
	}
	template <typename T, std::enable_if_t<JsonWriterDetail::IsJsonInteger<T>, int> = 0> void WriteValue(T Value)
	{
		BeginElement();
		AppendIntegerOf(Value);
	}
	void WriteNull()
	{
		BeginElement();
		Text += u"null";
	}

	// Members of an object.
	void WriteValue(const FString& Identifier, const FString& Value)
	{
		BeginScalarMember(Identifier);
		JsonWriterDetail::AppendQuoted(Text, JsonWriterDetail::ViewOf(Value));
	}
	void WriteValue(const FString& Identifier, const TCHAR* Value)
	{
		BeginScalarMember(Identifier);
		JsonWriterDetail::AppendQuoted(Text, Value ? std::u16string_view(Value) : std::u16string_view());
	}
	void WriteValue(const FString& Identifier, bool Value)
	{
		BeginScalarMember(Identifier);
		AppendBool(Value);
	}
	void WriteValue(const FString& Identifier, double Value)
	{
		BeginScalarMember(Identifier);
		JsonWriterDetail::AppendDouble(Text, Value);
	}
	template <typename T, std::enable_if_t<JsonWriterDetail::IsJsonInteger<T>, int> = 0>
	void WriteValue(const FString& Identifier, T Value)
	{
		BeginScalarMember(Identifier);
		AppendIntegerOf(Value);
	}
	void WriteNull(const FString& Identifier)
	{
		BeginScalarMember(Identifier);
		Text += u"null";
	}

	bool Close()
	{
		if (!bClosed)
		{
			bClosed = true;
			JsonWriterDetail::MoveInto(*Out, std::move(Text));
			Text.clear();
		}
		return bRootWritten && Scopes.IsEmpty();
	}

private:
	friend class TJsonWriterFactory<CharType, PrintPolicy>;

	struct FScope
	{
		EJson Kind;
		bool bHasItems;
	};

	TJsonWriter(FString* InOut, int32 InInitialIndentLevel) : Out(InOut), InitialIndentLevel(InInitialIndentLevel)
	{
		check(Out);
	}

	// Starts a value written without a key: the root, or an array element.
	void BeginElement()
	{
		check(!bClosed);
		if (Scopes.IsEmpty())
		{
			check(!bRootWritten);
			bRootWritten = true;
			return;
		}
		FScope& Top = Scopes.Last();
		check(Top.Kind == EJson::Array);
		if (Top.bHasItems)
			Text.push_back(u',');
		Top.bHasItems = true;
		PrintPolicy::WriteLineTerminator(Text);
		PrintPolicy::WriteTabs(Text, GetIndentLevel());
	}
	void WriteIdentifier(const FString& Identifier)
	{
		check(!bClosed);
		check(!Scopes.IsEmpty() && Scopes.Last().Kind == EJson::Object);
		FScope& Top = Scopes.Last();
		if (Top.bHasItems)
			Text.push_back(u',');
		Top.bHasItems = true;
		PrintPolicy::WriteLineTerminator(Text);
		PrintPolicy::WriteTabs(Text, GetIndentLevel());
		JsonWriterDetail::AppendQuoted(Text, JsonWriterDetail::ViewOf(Identifier));
		Text.push_back(u':');
	}
	void BeginScalarMember(const FString& Identifier)
	{
		WriteIdentifier(Identifier);
		PrintPolicy::WriteSpace(Text);
	}
	void OpenScope(EJson Kind, char16_t Opening)
	{
		Text.push_back(Opening);
		Scopes.Add(FScope{Kind, false});
	}
	void CloseScope(EJson Kind, char16_t Closing)
	{
		check(!bClosed);
		check(!Scopes.IsEmpty() && Scopes.Last().Kind == Kind);
		Scopes.Pop();
		PrintPolicy::WriteLineTerminator(Text);
		PrintPolicy::WriteTabs(Text, GetIndentLevel());
		Text.push_back(Closing);
	}
	void AppendBool(bool Value) { Text += Value ? u"true" : u"false"; }
	template <typename T> void AppendIntegerOf(T Value)
	{
		if constexpr (std::is_signed_v<T>)
			JsonWriterDetail::AppendInteger(Text, int64(Value));
		else
			JsonWriterDetail::AppendUnsigned(Text, uint64(Value));
	}

	FString* Out;
	int32 InitialIndentLevel;
	std::u16string Text;
	TArray<FScope> Scopes;
	bool bRootWritten = false;
	bool bClosed = false;
};

template <typename CharType = TCHAR, typename PrintPolicy = TPrettyJsonPrintPolicy<CharType>> class TJsonWriterFactory
{
public:
	static TSharedRef<TJsonWriter<CharType, PrintPolicy>> Create(FString* const Out, int32 InitialIndentLevel = 0)
	{
		return TSharedRef<TJsonWriter<CharType, PrintPolicy>>(std::shared_ptr<TJsonWriter<CharType, PrintPolicy>>(
		    new TJsonWriter<CharType, PrintPolicy>(Out, InitialIndentLevel)));
	}
};

using FPrettyJsonStringWriter = TJsonWriter<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>;
using FCondensedJsonStringWriter = TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;
using FPrettyJsonStringWriterFactory = TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>;
using FCondensedJsonStringWriterFactory = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;

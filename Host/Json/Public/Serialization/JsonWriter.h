// TJsonWriter: writes one JSON document, token by token, through a print
// policy into an archive.
//
// Every character, line break, indent, space and number goes through
// PrintPolicy (Policies/JsonPrintPolicy.h and the pretty and condensed
// policies): WriteChar, WriteString, WriteLineTerminator, WriteTabs,
// WriteSpace, WriteFloat, WriteDouble, all given the writer's stream. A
// policy that derives from one of those and hides a member changes that
// part of the text and nothing else.
//
// Made by TJsonWriterFactory<CharType, Policy>::Create:
//  - Create(&Text, InitialIndentLevel) with an FString* writes TCHAR text
//    (the writer is a TJsonStringWriter). The text stays with the writer
//    until Close, which replaces *Text with everything written so far; each
//    Close does so again, so a write after a Close reaches *Text at the next
//    one. Text must stay valid until the writer's last Close.
//  - Create(Stream, InitialIndentLevel) with an FArchive* hands the
//    characters to Stream as they are written; Stream must outlive the
//    writer, which does not own it.
// Close returns true when the text so far is complete: nothing, or a root
// object or array and its end. A root string, number, boolean or null is
// never complete (see below). A writer is not synchronised: one thread.
//
// Pretty layout. L is the indent level of a line (InitialIndentLevel plus
// the number of open objects and arrays around it), a break is the policy's
// line break followed by L indents, a comma is written before every item
// but the first of its object or array:
//  - An object or array as the root starts the text; nothing follows its
//    end (no final line break).
//  - Each member of an object: comma, break, the key in quotes, ':'. Then a
//    scalar or string value after one space, an array's '[' after one
//    space, or an object's '{' after a break (the key's own indent). The
//    members of that object are at L + 1.
//  - An element of an array that is a string, an object or an array: comma,
//    break, the value. An element that is a number, boolean or null: comma,
//    and then one space when it is the array's first element or follows
//    another such element, a break otherwise.
//  - '}' after a break at the indent of the line that opened the object;
//    so an empty root object is "{", break, "}".
//  - ']' after a break when the last element was a string, an object or an
//    array; after one space when it was a number, boolean or null; straight
//    after '[' when the array is empty. So [1, 2] is "[ 1, 2 ]" and
//    ["a"] is "[", break, "\"a\"", break, "]".
//  - A string, number, boolean or null as the root is written as an element
//    after another: a comma, a break, the value. That text is no JSON, and
//    Close says false. A second root value is not refused either; it follows
//    the first after a comma.
// The condensed layout is the same token sequence with no whitespace.
//
// Values:
//  - int32 and int64 in decimal ("%lld"), and the types that promote to
//    int32 (int8, uint8, int16, uint16, ANSICHAR and TCHAR); uint32 and
//    uint64 are refused at compile time, as in the engine (their conversion
//    is ambiguous);
//  - booleans as true/false, null as null;
//  - doubles through PrintPolicy::WriteDouble, floats through WriteFloat;
//  - strings and keys as EscapeJsonString writes them.
//
// Misuse is a checked error (check() aborts): a value or scope without a key
// inside an object, one with a key outside an object, or an end without its
// start.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreMinimal.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/Archive.h"
#include "Serialization/JsonTypes.h"
#include "Templates/SharedPointer.h"

#include <memory>
#include <string>
#include <utility>

// String in double quotes, as JSON text: backslash and double quote after a
// backslash, the codes 8, 9, 10, 12, 13 as \b \t \n \f \r, any other code
// below 32 as \u and four lower-case hex digits, every other code unit
// (slash, DEL, non-ASCII and lone surrogates included) as it is. The text
// ends at the first NUL of String: what follows it is not written.
HOST_API FString EscapeJsonString(const FString& StringVal);

namespace JsonWriterDetail
{
// The stream of a writer made for an FString: keeps every TCHAR written.
// Serialize takes whole TCHARs only (a policy writes no half character).
class HOST_API FTextArchive final : public FArchive
{
public:
	void Serialize(void* V, int64 Length) override;
	// Replaces Out with the text written so far.
	void CopyTo(FString& Out) const;

private:
	std::u16string Text;
};
} // namespace JsonWriterDetail

template <class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>> class TJsonWriter
{
public:
	static TSharedRef<TJsonWriter> Create(FArchive* const Stream, int32 InitialIndentLevel = 0)
	{
		return TSharedRef<TJsonWriter>(std::shared_ptr<TJsonWriter>(new TJsonWriter(Stream, InitialIndentLevel)));
	}

	TJsonWriter(const TJsonWriter&) = delete;
	TJsonWriter& operator=(const TJsonWriter&) = delete;
	virtual ~TJsonWriter() = default;

	void WriteObjectStart()
	{
		check(CanWriteWithoutIdentifier());
		BreakBeforeScope();
		OpenScope(EJson::Object, CharType('{'));
	}
	void WriteObjectStart(const FString& Identifier)
	{
		WriteIdentifier(Identifier);
		Break();
		OpenScope(EJson::Object, CharType('{'));
	}
	void WriteObjectEnd()
	{
		CheckInside(EJson::Object);
		PrintPolicy::WriteLineTerminator(Stream);
		--IndentLevel;
		PrintPolicy::WriteTabs(Stream, IndentLevel);
		CloseScope(CharType('}'));
	}

	void WriteArrayStart()
	{
		check(CanWriteWithoutIdentifier());
		BreakBeforeScope();
		OpenScope(EJson::Array, CharType('['));
	}
	void WriteArrayStart(const FString& Identifier)
	{
		WriteIdentifier(Identifier);
		PrintPolicy::WriteSpace(Stream);
		OpenScope(EJson::Array, CharType('['));
	}
	void WriteArrayEnd()
	{
		CheckInside(EJson::Array);
		--IndentLevel;
		if (Previous == EToken::ScopeEnd || Previous == EToken::String)
			Break();
		else if (Previous != EToken::ArrayStart)
			PrintPolicy::WriteSpace(Stream);
		CloseScope(CharType(']'));
	}

	// Values inside an array (or as the root: see the layout above).
	template <class FValue> void WriteValue(FValue Value)
	{
		check(CanWriteWithoutIdentifier());
		WriteCommaIfNeeded();
		if (Previous == EToken::ArrayStart || Previous == EToken::Scalar)
			PrintPolicy::WriteSpace(Stream);
		else
			Break();
		Previous = WriteValueOnly(Value);
	}
	void WriteValue(const FString& Value)
	{
		check(CanWriteWithoutIdentifier());
		WriteCommaIfNeeded();
		Break();
		Previous = WriteValueOnly(Value);
	}
	void WriteValue(const TCHAR* Value) { WriteValue(FString(Value)); }
	void WriteNull() { WriteValue(nullptr); }

	// Members of an object.
	template <class FValue> void WriteValue(const FString& Identifier, FValue Value)
	{
		WriteIdentifier(Identifier);
		PrintPolicy::WriteSpace(Stream);
		Previous = WriteValueOnly(std::move(Value));
	}
	void WriteValue(const FString& Identifier, const TCHAR* Value) { WriteValue(Identifier, FString(Value)); }
	void WriteNull(const FString& Identifier) { WriteValue(Identifier, nullptr); }

	virtual bool Close() { return (Previous == EToken::None || Previous == EToken::ScopeEnd) && Scopes.IsEmpty(); }

protected:
	TJsonWriter(FArchive* const InStream, int32 InitialIndentLevel) : Stream(InStream), IndentLevel(InitialIndentLevel)
	{
		check(Stream);
	}

	FArchive* const Stream;

private:
	// What the text so far ends with; the layout of the next token follows
	// from it.
	enum class EToken : uint8
	{
		None,
		ObjectStart,
		ArrayStart,
		// '}' or ']'.
		ScopeEnd,
		String,
		// A number, boolean or null.
		Scalar,
	};

	bool CanWriteWithoutIdentifier() const { return Scopes.IsEmpty() || Scopes.Last() == EJson::Array; }
	void CheckInside(EJson Kind) const { check(!Scopes.IsEmpty() && Scopes.Last() == Kind); }

	void Break()
	{
		PrintPolicy::WriteLineTerminator(Stream);
		PrintPolicy::WriteTabs(Stream, IndentLevel);
	}
	void WriteCommaIfNeeded()
	{
		if (Previous != EToken::ObjectStart && Previous != EToken::ArrayStart)
			PrintPolicy::WriteChar(Stream, CharType(','));
	}
	// An object or array without a key: the root starts the text, an
	// element goes on a line of its own.
	void BreakBeforeScope()
	{
		if (Previous == EToken::None)
			return;
		WriteCommaIfNeeded();
		Break();
	}
	void WriteIdentifier(const FString& Identifier)
	{
		CheckInside(EJson::Object);
		WriteCommaIfNeeded();
		Break();
		WriteStringValue(Identifier);
		PrintPolicy::WriteChar(Stream, CharType(':'));
	}
	void OpenScope(EJson Kind, CharType Opening)
	{
		PrintPolicy::WriteChar(Stream, Opening);
		++IndentLevel;
		Scopes.Add(Kind);
		Previous = Kind == EJson::Object ? EToken::ObjectStart : EToken::ArrayStart;
	}
	void CloseScope(CharType Closing)
	{
		PrintPolicy::WriteChar(Stream, Closing);
		Scopes.Pop();
		Previous = EToken::ScopeEnd;
	}

	EToken WriteValueOnly(bool Value)
	{
		PrintPolicy::WriteString(Stream, Value ? TEXT("true") : TEXT("false"));
		return EToken::Scalar;
	}
	EToken WriteValueOnly(float Value)
	{
		PrintPolicy::WriteFloat(Stream, Value);
		return EToken::Scalar;
	}
	EToken WriteValueOnly(double Value)
	{
		PrintPolicy::WriteDouble(Stream, Value);
		return EToken::Scalar;
	}
	EToken WriteValueOnly(int32 Value) { return WriteValueOnly(int64(Value)); }
	EToken WriteValueOnly(int64 Value)
	{
		PrintPolicy::WriteString(Stream, FString::Printf(TEXT("%lld"), Value));
		return EToken::Scalar;
	}
	EToken WriteValueOnly(decltype(nullptr))
	{
		PrintPolicy::WriteString(Stream, TEXT("null"));
		return EToken::Scalar;
	}
	EToken WriteValueOnly(const FString& Value)
	{
		WriteStringValue(Value);
		return EToken::String;
	}
	void WriteStringValue(const FString& String) { PrintPolicy::WriteString(Stream, EscapeJsonString(String)); }

	TArray<EJson> Scopes;
	EToken Previous = EToken::None;
	int32 IndentLevel;
};

// A writer whose text goes into an FString at each Close.
template <class PrintPolicy = TPrettyJsonPrintPolicy<TCHAR>>
class TJsonStringWriter : public TJsonWriter<TCHAR, PrintPolicy>
{
public:
	static TSharedRef<TJsonStringWriter> Create(FString* const InStream, int32 InitialIndent = 0)
	{
		return TSharedRef<TJsonStringWriter>(
		    std::shared_ptr<TJsonStringWriter>(new TJsonStringWriter(InStream, InitialIndent)));
	}

	virtual ~TJsonStringWriter() { delete this->Stream; }

	virtual bool Close() override
	{
		static_cast<const JsonWriterDetail::FTextArchive*>(this->Stream)->CopyTo(*OutString);
		return TJsonWriter<TCHAR, PrintPolicy>::Close();
	}

protected:
	TJsonStringWriter(FString* const InOutString, int32 InitialIndent)
	    : TJsonWriter<TCHAR, PrintPolicy>(new JsonWriterDetail::FTextArchive, InitialIndent), OutString(InOutString)
	{
		check(OutString);
	}

private:
	FString* OutString;
};

template <class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>> class TJsonWriterFactory
{
public:
	static TSharedRef<TJsonWriter<CharType, PrintPolicy>> Create(FArchive* const Stream, int32 InitialIndent = 0)
	{
		return TJsonWriter<CharType, PrintPolicy>::Create(Stream, InitialIndent);
	}

	static TSharedRef<TJsonWriter<TCHAR, PrintPolicy>> Create(FString* const Stream, int32 InitialIndent = 0)
	{
		return TJsonStringWriter<PrintPolicy>::Create(Stream, InitialIndent);
	}
};

#if defined(KEL_HOST_EXTENSIONS)
#include "Policies/CondensedJsonPrintPolicy.h"

// Short names for the host's tests; the engine has none of them.
using FPrettyJsonStringWriter = TJsonWriter<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>;
using FCondensedJsonStringWriter = TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;
using FPrettyJsonStringWriterFactory = TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>;
using FCondensedJsonStringWriterFactory = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;
#endif

// TJsonReader: the text of one JSON document, ready for FJsonSerializer.
//
// Made by TJsonReaderFactory:
//  - TJsonReaderFactory<TCHAR>::Create(const FString&) takes engine text; it
//    is encoded to UTF-8 once (a lone surrogate becomes U+FFFD).
//  - TJsonReaderFactory<UTF8CHAR>::Create(std::string_view) takes UTF-8
//    bytes as they are, so callers holding bytes (HTTP bodies, files) skip
//    the round trip through UTF-16. Ill-formed UTF-8 is refused by the
//    parser, not repaired.
//
// A byte order mark at the start of the text (U+FEFF, or its UTF-8 bytes)
// is dropped.
//
// The reader owns a copy of the text (with the padding the vectorised parser
// reads past the end), so the source may go away after Create. A reader may
// be deserialized any number of times; GetErrorMessage tells why the last
// attempt failed (empty after a success).
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Templates/SharedPointer.h"

#include <string>
#include <string_view>

class FJsonSerializer;

class HOST_API FJsonReaderBase
{
public:
	virtual ~FJsonReaderBase() = default;
	const FString& GetErrorMessage() const { return ErrorMessage; }

protected:
	explicit FJsonReaderBase(std::string_view Utf8);
	explicit FJsonReaderBase(const FString& Text);

private:
	friend class FJsonSerializer;
	std::string Padded; // TextLength bytes of text, then zero padding
	size_t TextLength = 0;
	FString ErrorMessage;
};

template <typename CharType = TCHAR> class TJsonReader;

template <> class TJsonReader<TCHAR> final : public FJsonReaderBase
{
public:
	explicit TJsonReader(const FString& Text) : FJsonReaderBase(Text) {}
};

template <> class TJsonReader<UTF8CHAR> final : public FJsonReaderBase
{
public:
	explicit TJsonReader(std::string_view Utf8) : FJsonReaderBase(Utf8) {}
};

template <typename CharType = TCHAR> class TJsonReaderFactory;

template <> class TJsonReaderFactory<TCHAR>
{
public:
	static TSharedRef<TJsonReader<TCHAR>> Create(const FString& JsonString)
	{
		return MakeShared<TJsonReader<TCHAR>>(JsonString);
	}
};

template <> class TJsonReaderFactory<UTF8CHAR>
{
public:
	static TSharedRef<TJsonReader<UTF8CHAR>> Create(std::string_view Utf8)
	{
		return MakeShared<TJsonReader<UTF8CHAR>>(Utf8);
	}
};

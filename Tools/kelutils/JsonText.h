// FJsonText: writes one JSON document as UTF-8 text for people and tools:
// two-space indents and LF line breaks, or one line when compact. Floats are
// written as the shortest text that reads back as the same float (0.1f as
// 0.1), doubles likewise; NaN and infinities, which JSON cannot hold, as
// null. Strings are escaped as JSON requires (quote, backslash, control
// characters); everything else, non-ASCII included, is kept as it is.
//
// Misuse (a value without a key inside an object, a key outside one, an
// unbalanced end) is a checked error.
#pragma once

#include "CoreMinimal.h"

#include <string>
#include <string_view>
#include <vector>

class FJsonText
{
public:
	explicit FJsonText(bool bInCompact = false) : bCompact(bInCompact) {}

	FJsonText& BeginObject();
	FJsonText& EndObject();
	FJsonText& BeginArray();
	FJsonText& EndArray();
	FJsonText& Key(std::string_view Name);
	FJsonText& Key(const char* Name) { return Key(std::string_view(Name)); }
	FJsonText& Key(const FString& Name) { return Key(std::string_view(Name.ToUtf8())); }

	FJsonText& String(std::string_view Value);
	FJsonText& String(const char* Value) { return String(std::string_view(Value)); }
	FJsonText& String(const TCHAR* Value) { return String(FString(Value)); }
	FJsonText& String(const FString& Value) { return String(std::string_view(Value.ToUtf8())); }
	FJsonText& Integer(int64 Value);
	FJsonText& Float(float Value);
	FJsonText& Double(double Value);
	FJsonText& Bool(bool Value);
	FJsonText& Null();

	// The text written so far (complete once every scope has ended).
	const std::string& GetText() const { return Text; }

private:
	struct FScope
	{
		bool bObject = false;
		bool bEmpty = true;
		bool bKeyPending = false;
	};

	void BeforeValue();
	void Open(char Bracket, bool bObject);
	void Close(char Bracket, bool bObject);
	void NewLine(size_t Depth);
	void AppendQuoted(std::string_view Value);

	std::string Text;
	std::vector<FScope> Scopes;
	bool bCompact = false;
};

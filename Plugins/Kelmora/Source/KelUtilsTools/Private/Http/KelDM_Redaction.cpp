#include "KelDM_Redaction.h"

#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "KelDM_PercentEncoding.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <cstring>

namespace KelDM_Http
{
namespace
{
const TCHAR* const AccessTokenKey = TEXT("access_token");

bool BlankInValue(const TSharedPtr<FJsonValue>& Value);

bool BlankInObject(FJsonObject& Object)
{
	bool bChanged = false;
	for (auto& Member : Object.Values)
	{
		if (Member.Value && Member.Value->Type == EJson::String &&
		    Member.Key.Equals(AccessTokenKey, ESearchCase::IgnoreCase))
		{
			Member.Value = MakeShared<FJsonValueString>(FString());
			bChanged = true;
		}
		else if (BlankInValue(Member.Value))
		{
			bChanged = true;
		}
	}
	return bChanged;
}

bool BlankInValue(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value)
		return false;
	if (Value->Type == EJson::Object)
	{
		const TSharedPtr<FJsonObject>& Child = Value->AsObject();
		return Child && BlankInObject(*Child);
	}
	if (Value->Type == EJson::Array)
	{
		bool bChanged = false;
		for (const TSharedPtr<FJsonValue>& Element : Value->AsArray())
			bChanged = BlankInValue(Element) || bChanged;
		return bChanged;
	}
	return false;
}

bool IsJsonSpace(TCHAR C)
{
	return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n';
}

int32 HexDigit(TCHAR C)
{
	if (C >= u'0' && C <= u'9')
		return C - u'0';
	if (C >= u'a' && C <= u'f')
		return C - u'a' + 10;
	if (C >= u'A' && C <= u'F')
		return C - u'A' + 10;
	return -1;
}

// Reads the string literal whose opening quote is at In[Start]: returns the
// index of its closing quote (Size when it has none) and its content with
// the escapes resolved in Decoded. A malformed escape stands for its second
// character.
size_t ScanString(const TCHAR* In, size_t Size, size_t Start, FString& Decoded)
{
	Decoded.Reset();
	size_t Pos = Start + 1;
	while (Pos < Size && In[Pos] != u'"')
	{
		if (In[Pos] != u'\\' || Pos + 1 >= Size)
		{
			Decoded.AppendChar(In[Pos++]);
			continue;
		}
		const TCHAR Escaped = In[Pos + 1];
		Pos += 2;
		if (Escaped == u'u' && Pos + 4 <= Size)
		{
			int32 Unit = 0;
			bool bHex = true;
			for (size_t I = 0; I < 4 && bHex; ++I)
			{
				const int32 Digit = HexDigit(In[Pos + I]);
				bHex = Digit >= 0;
				Unit = Unit * 16 + Digit;
			}
			if (bHex)
			{
				Decoded.AppendChar(TCHAR(Unit));
				Pos += 4;
				continue;
			}
		}
		switch (Escaped)
		{
		case u'n':
			Decoded.AppendChar(u'\n');
			break;
		case u't':
			Decoded.AppendChar(u'\t');
			break;
		case u'r':
			Decoded.AppendChar(u'\r');
			break;
		case u'b':
			Decoded.AppendChar(u'\b');
			break;
		case u'f':
			Decoded.AppendChar(u'\f');
			break;
		default:
			Decoded.AppendChar(Escaped);
			break;
		}
	}
	return Pos < Size ? Pos : Size;
}

// Blanks, in text that is not well-formed JSON, the string after each
// string literal that reads "access_token" (letter case ignored) and is
// followed by a colon. An unterminated value is blanked to the end.
FString BlankAccessTokensInPlace(const FString& Text)
{
	const TCHAR* const In = *Text;
	const size_t Size = size_t(Text.Len());
	FString Out;
	Out.Reserve(Text.Len());
	FString Key;
	FString Ignored;
	size_t Copied = 0;
	size_t Pos = 0;
	while (Pos < Size)
	{
		if (In[Pos] != u'"')
		{
			++Pos;
			continue;
		}
		const size_t KeyEnd = ScanString(In, Size, Pos, Key);
		Pos = KeyEnd + 1;
		if (KeyEnd >= Size || !Key.Equals(AccessTokenKey, ESearchCase::IgnoreCase))
			continue;
		size_t At = KeyEnd + 1;
		while (At < Size && IsJsonSpace(In[At]))
			++At;
		if (At >= Size || In[At] != u':')
			continue;
		++At;
		while (At < Size && IsJsonSpace(In[At]))
			++At;
		if (At >= Size || In[At] != u'"')
			continue;
		const size_t ValueStart = At + 1;
		const size_t ValueEnd = ScanString(In, Size, At, Ignored);
		Out.Append(In + Copied, int32(ValueStart - Copied));
		Copied = ValueEnd;
		Pos = ValueEnd + 1;
	}
	Out.Append(In + Copied, int32(Size - Copied));
	return Out;
}

void AppendHex4(FString& Out, TCHAR Unit, const char* Digits)
{
	Out.Append(TEXT("\\u"));
	for (int32 Shift = 12; Shift >= 0; Shift -= 4)
		Out.AppendChar(TCHAR(Digits[(Unit >> Shift) & 0xF]));
}

// Value as a JSON string's content: the short escapes for '"', '\\' and the
// control characters that have one, \u00XX for the others; '/' escaped when
// bSlash; units outside ASCII as \uXXXX in the given hex digits, or as they
// stand when Digits is null. HexAlso: ASCII characters a writer escapes as
// \u00XX besides (the HTML-safe writers' & < > '); bEvery: every unit as
// \uXXXX.
FString JsonEscaped(const FString& Value, bool bSlash, const char* Digits, const char* HexAlso = nullptr,
                    bool bEvery = false)
{
	static constexpr char Lower[] = "0123456789abcdef";
	FString Out;
	for (int32 I = 0; I < Value.Len(); ++I)
	{
		const TCHAR C = Value[I];
		const bool bHexAlso = HexAlso && C > 0 && C < 0x80 && std::strchr(HexAlso, char(C)) != nullptr;
		if (bEvery || bHexAlso)
		{
			AppendHex4(Out, C, Digits ? Digits : Lower);
			continue;
		}
		switch (C)
		{
		case u'"':
			Out.Append(TEXT("\\\""));
			break;
		case u'\\':
			Out.Append(TEXT("\\\\"));
			break;
		case u'\n':
			Out.Append(TEXT("\\n"));
			break;
		case u'\r':
			Out.Append(TEXT("\\r"));
			break;
		case u'\t':
			Out.Append(TEXT("\\t"));
			break;
		case u'\b':
			Out.Append(TEXT("\\b"));
			break;
		case u'\f':
			Out.Append(TEXT("\\f"));
			break;
		case u'/':
			if (bSlash)
				Out.Append(TEXT("\\/"));
			else
				Out.AppendChar(C);
			break;
		default:
			if (C < 0x20)
				AppendHex4(Out, C, Digits ? Digits : Lower);
			else if (C > 0x7E && Digits)
				AppendHex4(Out, C, Digits);
			else
				Out.AppendChar(C);
		}
	}
	return Out;
}
} // namespace

FString BlankValue(const FString& Text, const FString& Value)
{
	if (Value.IsEmpty())
		return Text;
	FString Out = Text;
	// A removal can join the pieces around it into a new occurrence.
	while (Out.Contains(Value, ESearchCase::CaseSensitive))
		Out = Out.Replace(*Value, TEXT(""), ESearchCase::CaseSensitive);
	return Out;
}

FString BlankAccessTokens(const FString& Text)
{
	if (!Text.Contains(TEXT("access"), ESearchCase::IgnoreCase) && !Text.Contains(TEXT("\\u")))
		return Text;

	TSharedPtr<FJsonValue> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root))
		return BlankAccessTokensInPlace(Text);
	if (!BlankInValue(Root))
		return Text;

	FString Out;
	const auto Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
	if (Root->Type == EJson::Object)
		FJsonSerializer::Serialize(Root->AsObject().ToSharedRef(), Writer);
	else
		FJsonSerializer::Serialize(Root->AsArray(), Writer);
	return Out;
}

namespace
{
bool EndsPairValue(TCHAR C)
{
	if (C < 0x21 || C == 0x7F)
		return true;
	switch (C)
	{
	case u'"':
	case u'\'':
	case u'\\':
	case u'&':
	case u'#':
	case u';':
	case u',':
	case u'<':
	case u'>':
	case u'(':
	case u')':
	case u'[':
	case u']':
	case u'{':
	case u'}':
		return true;
	default:
		return false;
	}
}

bool IsPairBlank(TCHAR C)
{
	return C == u' ' || C == u'\t';
}
} // namespace

FString BlankAccessTokenPairs(const FString& Text)
{
	const TCHAR* const In = *Text;
	const size_t Size = size_t(Text.Len());
	static constexpr char Key[] = "access_token";
	constexpr size_t KeySize = sizeof(Key) - 1;
	FString Out;
	size_t Copied = 0;
	size_t Pos = 0;
	while (Pos + KeySize <= Size)
	{
		size_t At = Pos;
		for (size_t K = 0; K < KeySize; ++K, ++At)
		{
			TCHAR C = In[At];
			if (C >= u'A' && C <= u'Z')
				C = TCHAR(C - u'A' + u'a');
			if (C != TCHAR(Key[K]))
				break;
		}
		if (At != Pos + KeySize)
		{
			++Pos;
			continue;
		}
		Pos = At;
		if (At < Size && (In[At] == u'=' || In[At] == u':'))
			++At;
		else if (At + 3 <= Size && In[At] == u'%' && In[At + 1] == u'3' && (In[At + 2] == u'D' || In[At + 2] == u'd'))
			At += 3;
		else
			continue;
		while (At < Size && IsPairBlank(In[At]))
			++At;
		if (At < Size && (In[At] == u'"' || In[At] == u'\''))
			++At;
		else if (At + 1 < Size && In[At] == u'\\' && In[At + 1] == u'"')
			At += 2;
		size_t End = At;
		while (End < Size && !EndsPairValue(In[End]))
			++End;
		if (End == At)
			continue;
		if (Copied == 0)
			Out.Reserve(Text.Len());
		Out.Append(In + Copied, int32(At - Copied));
		Copied = End;
		Pos = End;
	}
	if (Copied == 0)
		return Text;
	Out.Append(In + Copied, int32(Size - Copied));
	return Out;
}

void FKelRedactor::Add(const FString& Value)
{
	if (Value.IsEmpty())
		return;
	const FTCHARToUTF8 Utf8(*Value, Value.Len());
	const std::string Bytes(Utf8.Get(), size_t(Utf8.Length()));
	static constexpr const char* HexDigits[] = {"0123456789abcdef", "0123456789ABCDEF"};
	// The HTML-safe writers' extra escapes.
	static constexpr const char* HtmlSafe = "&<>'";
	TArray<FString> Candidates;
	Candidates.Add(Value);
	for (const bool bSlash : {false, true})
	{
		Candidates.Add(JsonEscaped(Value, bSlash, nullptr));
		Candidates.Add(JsonEscaped(Value, bSlash, nullptr, HtmlSafe));
		for (const char* Digits : HexDigits)
		{
			Candidates.Add(JsonEscaped(Value, bSlash, Digits));
			Candidates.Add(JsonEscaped(Value, bSlash, Digits, HtmlSafe));
		}
	}
	for (const char* Digits : HexDigits)
	{
		Candidates.Add(JsonEscaped(Value, false, Digits, nullptr, true));
		const EPercentHex Hex = Digits == HexDigits[0] ? EPercentHex::Lower : EPercentHex::Upper;
		for (const EPercentScope Scope : {EPercentScope::Reserved, EPercentScope::Every})
		{
			const FString Percent = PercentEncode(Bytes, Hex, Scope);
			Candidates.Add(Percent);
			Candidates.Add(Percent.Replace(TEXT("%20"), TEXT("+"), ESearchCase::CaseSensitive));
		}
	}
	// Forms that differ in letter case only are different forms (the
	// engine's FString == ignores case, so AddUnique would merge them).
	for (const FString& Form : Candidates)
		if (!Forms.ContainsByPredicate([&Form](const FString& Known)
		                               { return Known.Equals(Form, ESearchCase::CaseSensitive); }))
			Forms.Add(Form);
}

void FKelRedactor::Reset()
{
	Forms.Empty();
}

namespace
{
bool IsLineBreak(TCHAR C)
{
	return C == TEXT('\n') || C == TEXT('\r');
}

// Text without the characters of every occurrence of a form that line
// breaks split (a wrapped line, a value printed over two lines); the breaks
// themselves stay. False when there was none.
bool BlankAcrossLines(FString& Text, const TArray<FString>& Forms)
{
	FString Joined;
	TArray<int32> Where; // Joined's characters in Text
	for (int32 I = 0; I < Text.Len(); ++I)
		if (!IsLineBreak(Text[I]))
		{
			Joined.AppendChar(Text[I]);
			Where.Add(I);
		}
	if (Joined.Len() == Text.Len())
		return false;
	TArray<uint8> Drop;
	Drop.SetNumZeroed(Text.Len());
	bool bAny = false;
	for (const FString& Form : Forms)
	{
		if (Form.IsEmpty())
			continue;
		for (int32 At = Joined.Find(Form, ESearchCase::CaseSensitive); At != INDEX_NONE;
		     At = Joined.Find(Form, ESearchCase::CaseSensitive, ESearchDir::FromStart, At + 1))
		{
			for (int32 K = At; K < At + Form.Len(); ++K)
				Drop[Where[K]] = 1;
			bAny = true;
		}
	}
	if (!bAny)
		return false;
	FString Out;
	for (int32 I = 0; I < Text.Len(); ++I)
		if (!Drop[I])
			Out.AppendChar(Text[I]);
	Text = Out;
	return true;
}
} // namespace

FString FKelRedactor::Blank(const FString& Text) const
{
	FString Out = BlankAccessTokenPairs(BlankAccessTokens(Text));
	// Removing one form can join the pieces around it into another.
	bool bChanged = true;
	while (bChanged)
	{
		bChanged = false;
		for (const FString& Form : Forms)
		{
			if (Out.Contains(Form, ESearchCase::CaseSensitive))
			{
				Out = BlankValue(Out, Form);
				bChanged = true;
			}
		}
		if (!bChanged)
			bChanged = BlankAcrossLines(Out, Forms);
	}
	return Out;
}
} // namespace KelDM_Http

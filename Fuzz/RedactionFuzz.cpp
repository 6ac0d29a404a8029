// Fuzz target of the blanking of secrets in printed text
// (KelDM_Redaction.h).
//
// The input is "<value> NUL <text>" (no NUL: an empty value and the whole
// input as the text), both read as UTF-8. Checked:
//  - BlankValue(text, value): with a non-empty value the result holds no
//    occurrence of it, not even one that the removal itself joined up; the
//    result is the text with whole occurrences taken out (a subsequence of
//    it, shorter by a multiple of the value's length); an empty or absent
//    value leaves the text as it is.
//  - BlankAccessTokens(text): a result that reads as JSON holds no
//    non-empty string under a member named "access_token" (any letter case,
//    any depth); a text that reads as JSON gives a result that reads as the
//    same value with exactly those strings emptied; a text without the key
//    and without escapes is returned unchanged (in text that does not parse
//    an escape the key may hide behind, even an invalid one, counts).
//  - BlankAccessTokenPairs(text): a text without the key is returned
//    unchanged; the result is the text with pieces taken out (a
//    subsequence of it); the value (its characters a pair can hold) put
//    after the text as "access_token=<value>" is gone from the result.
//  - PercentEncode(input bytes): only unreserved characters and %XX with
//    upper-case hex digits, decoding back to the bytes.
//  - FKelRedactor with the value added: no form of the value survives Blank
//    when it stands in the text (raw, JSON with every unit escaped or the
//    HTML-safe escapes, percent-encoded with either hex case, every byte or
//    only the reserved ones), each form made here on its own; nor when a
//    line break splits it.
#include "FuzzSupport.h"

#include "KelDM_PercentEncoding.h"
#include "KelDM_Redaction.h"

#include <cctype>
#include <vector>

namespace
{
using KelFuzz::FuzzFail;

constexpr const char* Target = "redaction";

bool IsTokenKey(const FString& Key)
{
	return Key.Equals(TEXT("access_token"), ESearchCase::IgnoreCase);
}

// Where a non-empty token string is left in Value, or "".
std::string FindToken(const FJsonValue* Value, const std::string& Where)
{
	if (!Value)
		return "";
	if (Value->Type == EJson::Array)
	{
		const TArray<TSharedPtr<FJsonValue>>& Items = Value->AsArray();
		for (int32 I = 0; I < Items.Num(); ++I)
		{
			const std::string Found = FindToken(Items[I].Get(), Where + "[" + std::to_string(I) + "]");
			if (!Found.empty())
				return Found;
		}
	}
	else if (Value->Type == EJson::Object && Value->AsObject().IsValid())
	{
		for (const auto& Member : Value->AsObject()->Values)
		{
			const FJsonValue* Child = Member.Value.Get();
			if (IsTokenKey(Member.Key) && Child && Child->Type == EJson::String && !Child->AsString().IsEmpty())
				return Where + "." + Member.Key.ToUtf8();
			const std::string Found = FindToken(Child, Where + "." + Member.Key.ToUtf8());
			if (!Found.empty())
				return Found;
		}
	}
	return "";
}

// A copy of Value with every token string emptied; bTouched tells whether
// there was one.
TSharedPtr<FJsonValue> Blanked(const TSharedPtr<FJsonValue>& Value, bool& bTouched)
{
	if (!Value.IsValid())
		return Value;
	if (Value->Type == EJson::Array)
	{
		TArray<TSharedPtr<FJsonValue>> Items;
		for (const TSharedPtr<FJsonValue>& Item : Value->AsArray())
			Items.Add(Blanked(Item, bTouched));
		return MakeShared<FJsonValueArray>(std::move(Items));
	}
	if (Value->Type == EJson::Object && Value->AsObject().IsValid())
	{
		const TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
		for (const auto& Member : Value->AsObject()->Values)
		{
			if (IsTokenKey(Member.Key) && Member.Value.IsValid() && Member.Value->Type == EJson::String)
			{
				Copy->Values.Add(Member.Key, MakeShared<FJsonValueString>(FString()));
				bTouched = true;
			}
			else
				Copy->Values.Add(Member.Key, Blanked(Member.Value, bTouched));
		}
		return MakeShared<FJsonValueObject>(Copy);
	}
	return Value;
}

void CheckBlankValue(const FString& Text, const FString& Value)
{
	const FString Out = KelDM_Http::BlankValue(Text, Value);
	if (Value.IsEmpty() || !Text.Contains(Value, ESearchCase::CaseSensitive))
	{
		if (!(Out == Text))
			FuzzFail(Target, "BlankValue changed a text without the value");
		return;
	}
	if (Out.Contains(Value, ESearchCase::CaseSensitive))
		FuzzFail(Target, "BlankValue left an occurrence of the value (length " + std::to_string(Value.Len()) +
		                     ", text length " + std::to_string(Text.Len()) + ")");
	if ((Text.Len() - Out.Len()) % Value.Len() != 0 || Out.Len() > Text.Len())
		FuzzFail(Target, "BlankValue removed something other than whole occurrences");
	const std::u16string_view Whole = Text.View();
	size_t At = 0;
	for (const char16_t C : Out.View())
	{
		At = Whole.find(C, At);
		if (At == std::u16string_view::npos)
			FuzzFail(Target, "BlankValue's result is not a subsequence of the text");
		++At;
	}
}

void CheckBlankAccessTokens(const FString& Text)
{
	const FString Out = KelDM_Http::BlankAccessTokens(Text);
	const TSharedPtr<FJsonValue> OutValue = KelFuzz::ReadJson(Out);
	if (OutValue.IsValid())
	{
		const std::string Left = FindToken(OutValue.Get(), "$");
		if (!Left.empty())
			FuzzFail(Target, "BlankAccessTokens left a token at " + Left);
	}
	if (!Text.Contains(TEXT("access_token"), ESearchCase::IgnoreCase) && !Text.Contains(TEXT("\\")) && !(Out == Text))
		FuzzFail(Target, "BlankAccessTokens changed a text without the key");

	const TSharedPtr<FJsonValue> InValue = KelFuzz::ReadJson(Text);
	if (!InValue.IsValid())
		return;
	bool bTouched = false;
	const TSharedPtr<FJsonValue> Want = Blanked(InValue, bTouched);
	if (!bTouched)
	{
		if (!(Out == Text))
			FuzzFail(Target, "BlankAccessTokens rewrote a document without a token");
		return;
	}
	if (!OutValue.IsValid())
		FuzzFail(Target, "BlankAccessTokens made a document that no longer reads");
	const std::string D = KelFuzz::SameJson(Want.Get(), OutValue.Get());
	if (!D.empty())
		FuzzFail(Target, "BlankAccessTokens changed more than the tokens: " + D);
}

bool EndsPairValue(char16_t C)
{
	return C < 0x21 || C == 0x7F || std::u16string_view(u"\"'\\&#;,<>()[]{}").find(C) != std::u16string_view::npos;
}

size_t Occurrences(const FString& Text, const std::u16string& Value)
{
	size_t N = 0;
	const std::u16string_view View = Text.View();
	for (size_t At = View.find(Value); At != std::u16string_view::npos; At = View.find(Value, At + 1))
		++N;
	return N;
}

// Value, reduced to characters a pair's value can hold (and no '=', ':' or
// '%', so that no occurrence can span the place a blanked value leaves),
// is put into the text as a pair: it must be gone from the result, beyond
// the occurrences the text had of it on its own.
void CheckBlankAccessTokenPairs(const FString& Text, const FString& Value)
{
	const FString Out = KelDM_Http::BlankAccessTokenPairs(Text);
	if (!Text.Contains(TEXT("access_token"), ESearchCase::IgnoreCase) && !(Out == Text))
		FuzzFail(Target, "BlankAccessTokenPairs changed a text without the key");
	const std::u16string_view Whole = Text.View();
	size_t At = 0;
	for (const char16_t C : Out.View())
	{
		At = Whole.find(C, At);
		if (At == std::u16string_view::npos)
			FuzzFail(Target, "BlankAccessTokenPairs' result is not a subsequence of the text");
		++At;
	}

	std::u16string Token;
	for (const char16_t C : Value.View())
		if (!EndsPairValue(C) && C != u'=' && C != u':' && C != u'%')
			Token.push_back(C);
	if (Token.empty())
		return;
	const FString Pair = Text + FString(std::u16string(u" access_token=") + Token + u" ");
	const FString Without = Text + FString(std::u16string(u" access_token= "));
	if (Occurrences(KelDM_Http::BlankAccessTokenPairs(Pair), Token) > Occurrences(Without, Token))
		FuzzFail(Target, "BlankAccessTokenPairs left the value of a pair");
}

int HexDigit(char16_t C)
{
	if (C >= u'0' && C <= u'9')
		return C - u'0';
	if (C >= u'A' && C <= u'F')
		return C - u'A' + 10;
	return -1;
}

bool IsUnreserved(uint32 C)
{
	return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || C == '.' ||
	       C == '_' || C == '~';
}

void CheckPercentEncode(std::string_view Bytes)
{
	const FString Out = KelDM_Http::PercentEncode(std::string(Bytes));
	const std::u16string_view Code = Out.View();
	std::string Decoded;
	for (size_t I = 0; I < Code.size(); ++I)
	{
		if (IsUnreserved(Code[I]))
		{
			Decoded.push_back(char(Code[I]));
			continue;
		}
		if (Code[I] != u'%' || I + 2 >= Code.size() || HexDigit(Code[I + 1]) < 0 || HexDigit(Code[I + 2]) < 0)
			FuzzFail(Target, "PercentEncode wrote a character that is neither unreserved nor %XX");
		const uint32 Byte = uint32(HexDigit(Code[I + 1]) * 16 + HexDigit(Code[I + 2]));
		if (IsUnreserved(Byte))
			FuzzFail(Target, "PercentEncode escaped an unreserved character");
		Decoded.push_back(char(Byte));
		I += 2;
	}
	if (Decoded != Bytes)
		FuzzFail(Target, "PercentEncode's output does not decode to its input");
}
} // namespace

// The value as other writers print it, made without the redactor's code.
std::vector<FString> FormsOf(const FString& Value)
{
	std::vector<FString> Forms{Value};
	const std::string Utf8 = Value.ToUtf8();
	for (const char* Hex : {"0123456789abcdef", "0123456789ABCDEF"})
	{
		FString Every, Html;
		for (const char16_t C : Value.View())
		{
			char Unit[8];
			std::snprintf(Unit, sizeof Unit, "\\u%c%c%c%c", Hex[(C >> 12) & 15], Hex[(C >> 8) & 15], Hex[(C >> 4) & 15],
			              Hex[C & 15]);
			Every += FString::FromUtf8(Unit);
			// The HTML-safe writer: the short escapes, & < > ' and every
			// other control or non-ASCII unit as \uXXXX.
			const bool bHtml = C == u'&' || C == u'<' || C == u'>' || C == u'\'';
			const char* Short = C == u'"'    ? "\\\""
			                    : C == u'\\' ? "\\\\"
			                    : C == u'\n' ? "\\n"
			                    : C == u'\r' ? "\\r"
			                    : C == u'\t' ? "\\t"
			                    : C == u'\b' ? "\\b"
			                    : C == u'\f' ? "\\f"
			                                 : nullptr;
			if (Short && !bHtml)
				Html += FString::FromUtf8(Short);
			else if (bHtml || C < 0x20 || C > 0x7E)
				Html += FString::FromUtf8(Unit);
			else
				Html.AppendChar(TCHAR(C));
		}
		Forms.push_back(Every);
		Forms.push_back(Html);
		for (const bool bAll : {false, true})
		{
			FString Percent;
			for (const char Raw : Utf8)
			{
				const unsigned char C = static_cast<unsigned char>(Raw);
				if (!bAll && (std::isalnum(C) || C == '-' || C == '.' || C == '_' || C == '~'))
					Percent.AppendChar(TCHAR(C));
				else
				{
					const char Enc[4] = {'%', Hex[C >> 4], Hex[C & 15], 0};
					Percent += FString::FromUtf8(Enc);
				}
			}
			Forms.push_back(Percent);
		}
	}
	return Forms;
}

void CheckRedactorForms(const FString& Text, const FString& Value)
{
	if (Value.IsEmpty() || Value.Len() > 64)
		return;
	KelDM_Http::FKelRedactor Redactor;
	Redactor.Add(Value);
	for (const FString& Form : FormsOf(Value))
	{
		const FString Out = Redactor.Blank(Text + Form + Text);
		if (Out.Contains(Form, ESearchCase::CaseSensitive))
			FuzzFail(Target, "a form of a registered value survived (form length " + std::to_string(Form.Len()) + ")");
		// The form split by a line break: nothing of it joins up again
		// once the breaks are taken out.
		const int32 Cut = Form.Len() / 2;
		const FString Split = Redactor.Blank(Text + Form.Left(Cut) + TEXT("\r\n") + Form.Mid(Cut) + Text);
		FString Joined;
		for (const char16_t C : Split.View())
			if (C != u'\n' && C != u'\r')
				Joined.AppendChar(TCHAR(C));
		if (Joined.Contains(Form, ESearchCase::CaseSensitive))
			FuzzFail(Target, "a form split across lines survived (form length " + std::to_string(Form.Len()) + ")");
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	KelFuzz::QuietLogs();
	if (Size > (size_t(1) << 16))
		return 0;
	const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
	const size_t Nul = Bytes.find('\0');
	const FString Value = Nul == std::string_view::npos ? FString() : FString::FromUtf8(Bytes.substr(0, Nul));
	const FString Text = FString::FromUtf8(Nul == std::string_view::npos ? Bytes : Bytes.substr(Nul + 1));

	CheckBlankAccessTokens(Text);
	CheckBlankAccessTokenPairs(Text, Value);
	CheckPercentEncode(Bytes);
	CheckBlankValue(Text, Value);
	CheckRedactorForms(Text, Value);
	return 0;
}

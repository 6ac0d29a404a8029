#include "KelDM_HttpCommon.h"

#include "KelDM_Log.h"
#include "Json.h"

namespace KelDM_Http
{
namespace
{
const FString AccessTokenKey = TEXT("access_token");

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
		for (const TSharedPtr<FJsonValue>& Element : static_cast<FJsonValueArray&>(*Value).GetValue())
			bChanged = BlankInValue(Element) || bChanged;
		return bChanged;
	}
	return false;
}

bool IsJsonSpace(TCHAR C)
{
	return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n';
}

// Blanks, in text that is not well-formed JSON, the string after each
// "access_token" key (letter case ignored): "access_token" : "..." becomes
// "access_token" : "". An unterminated string is blanked to the end.
FString BlankAccessTokensInPlace(const FString& Text)
{
	const FString QuotedKey = TEXT("\"access_token\"");
	const std::u16string& In = Text.Native();
	std::u16string Out;
	Out.reserve(In.size());
	size_t Copied = 0;
	int32 From = 0;
	while (true)
	{
		const int32 KeyAt = Text.Find(QuotedKey, ESearchCase::IgnoreCase, ESearchDir::FromStart, From);
		if (KeyAt == INDEX_NONE)
			break;
		size_t Pos = size_t(KeyAt) + size_t(QuotedKey.Len());
		From = int32(Pos);
		while (Pos < In.size() && IsJsonSpace(In[Pos]))
			++Pos;
		if (Pos >= In.size() || In[Pos] != u':')
			continue;
		++Pos;
		while (Pos < In.size() && IsJsonSpace(In[Pos]))
			++Pos;
		if (Pos >= In.size() || In[Pos] != u'"')
			continue;
		const size_t ValueStart = Pos + 1;
		size_t ValueEnd = ValueStart;
		while (ValueEnd < In.size() && In[ValueEnd] != u'"')
			ValueEnd += (In[ValueEnd] == u'\\') ? 2 : 1;
		ValueEnd = ValueEnd < In.size() ? ValueEnd : In.size();
		Out.append(In, Copied, ValueStart - Copied);
		Copied = ValueEnd;
		From = int32(ValueEnd);
	}
	Out.append(In, Copied, std::u16string::npos);
	return FString(std::move(Out));
}
} // namespace

FString VerbText(KelDM_HttpVerb Verb)
{
	return Verb == KelDM_HttpVerb::GET ? FString(TEXT("GET")) : FString(TEXT("POST"));
}

int32 ResponseCode(const FHttpResponsePtr& Response)
{
	return Response ? Response->GetResponseCode() : 0;
}

bool IsOkCompletion(const FHttpResponsePtr& Response, bool bConnectedSuccessfully)
{
	return bConnectedSuccessfully && Response && EHttpResponseCodes::IsOk(Response->GetResponseCode());
}

FString ResponseText(const FHttpResponsePtr& Response)
{
	return Response ? Response->GetContentAsString() : FString();
}

void PrintResponseLines(bool bHasResponse, bool bSuccess, int32 Code, const FString& PrintedBody)
{
	KelDM_Log::printString(FString(TEXT("Response IsValid:")) + (bHasResponse ? TEXT("true") : TEXT("false")));
	KelDM_Log::printString(FString(TEXT("IsSuccess:")) + (bSuccess ? TEXT("true") : TEXT("false")));
	KelDM_Log::printInt(TEXT("ResponseCode"), Code);
	KelDM_Log::printString(TEXT("ResponseStr:"));
	KelDM_Log::printString(PrintedBody);
}

FString BlankValue(const FString& Text, const FString& Value)
{
	if (Value.IsEmpty() || !Text.Contains(Value, ESearchCase::CaseSensitive))
		return Text;
	return Text.Replace(Value, FString(), ESearchCase::CaseSensitive);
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
	const auto Writer = FCondensedJsonStringWriterFactory::Create(&Out);
	if (Root->Type == EJson::Object)
		FJsonSerializer::Serialize(Root->AsObject().ToSharedRef(), Writer);
	else
		FJsonSerializer::Serialize(Root->AsArray(), Writer);
	return Out;
}

FString PercentEncode(const std::string& Bytes)
{
	static constexpr char Hex[] = "0123456789ABCDEF";
	std::u16string Out;
	Out.reserve(Bytes.size());
	for (const char Raw : Bytes)
	{
		const unsigned char C = static_cast<unsigned char>(Raw);
		const bool bUnreserved = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
		                         C == '-' || C == '.' || C == '_' || C == '~';
		if (bUnreserved)
		{
			Out.push_back(char16_t(C));
		}
		else
		{
			Out.push_back(u'%');
			Out.push_back(char16_t(Hex[C >> 4]));
			Out.push_back(char16_t(Hex[C & 0x0F]));
		}
	}
	return FString(std::move(Out));
}
} // namespace KelDM_Http

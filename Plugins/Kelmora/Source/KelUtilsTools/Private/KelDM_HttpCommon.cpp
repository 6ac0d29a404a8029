#include "KelDM_HttpCommon.h"

#include "Json.h"
#include "KelDM_Log.h"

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
	const TCHAR* const In = *Text;
	const size_t Size = size_t(Text.Len());
	FString Out;
	Out.Reserve(Text.Len());
	size_t Copied = 0;
	int32 From = 0;
	while (true)
	{
		const int32 KeyAt = Text.Find(QuotedKey, ESearchCase::IgnoreCase, ESearchDir::FromStart, From);
		if (KeyAt == INDEX_NONE)
			break;
		size_t Pos = size_t(KeyAt) + size_t(QuotedKey.Len());
		From = int32(Pos);
		while (Pos < Size && IsJsonSpace(In[Pos]))
			++Pos;
		if (Pos >= Size || In[Pos] != u':')
			continue;
		++Pos;
		while (Pos < Size && IsJsonSpace(In[Pos]))
			++Pos;
		if (Pos >= Size || In[Pos] != u'"')
			continue;
		const size_t ValueStart = Pos + 1;
		size_t ValueEnd = ValueStart;
		while (ValueEnd < Size && In[ValueEnd] != u'"')
			ValueEnd += (In[ValueEnd] == u'\\') ? 2 : 1;
		ValueEnd = ValueEnd < Size ? ValueEnd : Size;
		Out.Append(In + Copied, int32(ValueStart - Copied));
		Copied = ValueEnd;
		From = int32(ValueEnd);
	}
	Out.Append(In + Copied, int32(Size - Copied));
	return Out;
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
	FString Out;
	Out.Reserve(int32(Bytes.size()));
	for (const char Raw : Bytes)
	{
		const unsigned char C = static_cast<unsigned char>(Raw);
		const bool bUnreserved = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
		                         C == '-' || C == '.' || C == '_' || C == '~';
		if (bUnreserved)
		{
			Out.AppendChar(TCHAR(C));
		}
		else
		{
			Out.AppendChar(TEXT('%'));
			Out.AppendChar(TCHAR(Hex[C >> 4]));
			Out.AppendChar(TCHAR(Hex[C & 0x0F]));
		}
	}
	return Out;
}
} // namespace KelDM_Http

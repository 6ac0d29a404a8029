#include "Http/KelDM_AppToken.h"

#include "Json.h"
#include "KelDM_Log.h"
#include "KelDM_PercentEncoding.h"
#include "KelDM_TextLimits.h"
#include "Sha1.h"

namespace KelDM_Http
{
FTokenQuery MakeTokenQuery(const FString& Url, const FString& AppId, const FString& Secret, const FString& Verb,
                           int32 TimeoutSeconds)
{
	const std::string AppIdUtf8 = KelDM_Text::ToUtf8(AppId, KelDM_Text::EUtf8Extent::UpToFirstNul);
	const std::string SecretUtf8 = KelDM_Text::ToUtf8(Secret, KelDM_Text::EUtf8Extent::UpToFirstNul);
	const std::string Timestamp = Sha1::getUnixStr();
	const std::string Sign = Sha1::GetSha1(AppIdUtf8, SecretUtf8, Timestamp);

	// The signature covers the raw values; the query carries them encoded.
	const FString QueryHead = FString(TEXT("?appid=")) + PercentEncode(AppIdUtf8) + TEXT("&secret=");
	const FString Stamp = FString(TEXT("&timestamp=")) + UTF8_TO_TCHAR(Timestamp.c_str()) + TEXT("&sign=");

	FTokenQuery Query;
	Query.Secret = UTF8_TO_TCHAR(SecretUtf8.c_str());
	// Neither the secret nor the signature is kept: with its time stamp, the
	// signature is accepted again for a while.
	Query.KeptUrl = Url + QueryHead + Stamp;
	Query.Request.Verb = Verb;
	Query.Request.Url = Url + QueryHead + PercentEncode(SecretUtf8) + Stamp + UTF8_TO_TCHAR(Sign.c_str());
	Query.Request.Header(TEXT("Content-Type"), TEXT("application/json")).Timeout(float(TimeoutSeconds));
	return Query;
}

void NoteTokenQuery(const FTokenQuery& Query, FKelRedactor& Redactor)
{
	Redactor.Add(Query.Secret);
	KelDM_Log::printString(Redactor.Blank(FString(TEXT("mContent:")) + Query.KeptUrl));
}

FTokenAnswer ReadTokenAnswer(const KelDM_Wire::FOutcome& Outcome, const FString& BodyText)
{
	FTokenAnswer Answer;
	if (Outcome.Result != KelDM_Wire::EResult::Ok)
	{
		Answer.EventText = RequestErrorText(Outcome.Status);
		return Answer;
	}
	TSharedPtr<FJsonObject> Root;
	int32 ServiceCode = -1;
	if (FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(BodyText), Root) &&
	    Root->TryGetNumberField(TEXT("code"), ServiceCode) && ServiceCode == 0)
	{
		Answer.bAccepted = true;
		const TSharedPtr<FJsonObject>* Data = nullptr;
		if (Root->TryGetObjectField(TEXT("data"), Data) && Data->IsValid())
			(*Data)->TryGetStringField(TEXT("access_token"), Answer.Token);
	}
	Answer.EventText = Answer.Token.IsEmpty() ? BodyText : Answer.Token;
	return Answer;
}

FString RequestErrorText(int32 Status)
{
	return FString::Printf(TEXT("request error, response code:%d"), Status);
}
} // namespace KelDM_Http

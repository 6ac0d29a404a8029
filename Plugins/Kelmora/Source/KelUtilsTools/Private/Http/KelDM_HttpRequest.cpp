#include "KelDM_HttpRequest.h"

#include "Http/KelDM_HttpCommon.h"
#include "HttpModule.h"
#include "Json.h"
#include "KelDM_Log.h"
#include "Sha1.h"
#include "UObject/StrongObjectPtr.h"

UKelDM_HttpRequest* UKelDM_HttpRequest::CreateHttpRequest()
{
	UKelDM_HttpRequest* Object = NewObject<UKelDM_HttpRequest>(GetTransientPackage());
	Object->AddToRoot();
	return Object;
}

void UKelDM_HttpRequest::DoRequest(const FString& inURL, const TArray<uint8>& inRequestBody, bool inShowDebug)
{
	mPrintLog = inShowDebug;
	const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetHeader(TEXT("Content-Type"), TEXT("application/json"));
	Request->SetVerb(TEXT("POST"));
	Request->SetURL(inURL);
	Request->SetContent(inRequestBody);
	Request->SetTimeout(5.0f);
	Request->OnProcessRequestComplete().BindUObject(this, &UKelDM_HttpRequest::OnRequestCompleted);
	++mPending;
	Request->ProcessRequest();
}

void UKelDM_HttpRequest::DoRequestEasy(const FString& token, const FString& inURL, const FString& content,
                                       KelDM_HttpVerb verb, bool printLog, int32 timeout)
{
	mPrintLog = printLog;
	mUrl = inURL;
	mContent = content;
	mRedactor.Add(token);
	const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetVerb(KelDM_Http::VerbText(verb));
	Request->SetHeader(TEXT("Content-Type"), TEXT("application/json"));
	Request->SetHeader(TEXT("access_token"), token);
	Request->SetURL(inURL);
	Request->SetContentAsString(content);
	Request->SetTimeout(float(timeout));
	KelDM_Log::printString(mRedactor.Blank(FString::Printf(
	    TEXT("uniqueId:0x%02X, ProcessRequest, inURL:%s, content:%s"), GetUniqueID(), *inURL, *content)));
	Request->OnProcessRequestComplete().BindUObject(this, &UKelDM_HttpRequest::OnRequestCompleted);
	++mPending;
	Request->ProcessRequest();
}

void UKelDM_HttpRequest::DoRequestForm(const FString& Application, const FString& token, const FString& inURL,
                                       const FString& content, KelDM_HttpVerb verb, bool printLog, int32 timeout)
{
	mPrintLog = printLog;
	mUrl = inURL;
	mContent = content;
	mRedactor.Add(token);
	const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetVerb(KelDM_Http::VerbText(verb));
	Request->SetHeader(TEXT("Content-Type"), Application);
	Request->SetHeader(TEXT("access_token"), token);
	Request->SetURL(inURL);
	Request->SetContentAsString(content);
	Request->SetTimeout(float(timeout));
	if (printLog)
	{
		KelDM_Log::printString(mRedactor.Blank(FString::Printf(
		    TEXT("uniqueId:0x%02X, ProcessRequest, inURL:%s, content:%s"), GetUniqueID(), *inURL, *content)));
	}
	Request->OnProcessRequestComplete().BindUObject(this, &UKelDM_HttpRequest::OnRequestCompleted);
	++mPending;
	Request->ProcessRequest();
}

void UKelDM_HttpRequest::DoRequestTest(const FString& inURL, KelDM_HttpVerb verb, const TArray<uint8>& contentBytes,
                                       const FString& contentUtf8, const float& timeoutInSecond, bool inShowDebug)
{
	mPrintLog = inShowDebug;
	const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetHeader(TEXT("Content-Type"), TEXT("application/json"));
	Request->SetVerb(KelDM_Http::VerbText(verb));
	Request->SetURL(inURL.TrimStartAndEnd());
	// The bytes are set first and then replaced: the UTF-8 text is what is sent.
	Request->SetContent(contentBytes);
	Request->SetContentAsString(contentUtf8);
	Request->SetTimeout(timeoutInSecond);
	Request->OnProcessRequestComplete().BindUObject(this, &UKelDM_HttpRequest::OnRequestCompleted);
	++mPending;
	Request->ProcessRequest();
}

void UKelDM_HttpRequest::GetAppToken(const FString& inURL, const FString& appid, const FString& secret,
                                     KelDM_HttpVerb verb, bool printLog, int32 timeout)
{
	const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetVerb(KelDM_Http::VerbText(verb));
	mUrl = inURL;

	const std::string AppId = KelUtf8UpToNul(appid);
	const std::string Secret = KelUtf8UpToNul(secret);
	const std::string Timestamp = Sha1::getUnixStr();
	const std::string Sign = Sha1::GetSha1(AppId, Secret, Timestamp);
	mRedactor.Add(UTF8_TO_TCHAR(Secret.c_str()));

	// The signature covers the raw values; the query carries them encoded.
	const FString QueryHead = FString(TEXT("?appid=")) + KelDM_Http::PercentEncode(AppId) + TEXT("&secret=");
	const FString Stamp = FString(TEXT("&timestamp=")) + UTF8_TO_TCHAR(Timestamp.c_str()) + TEXT("&sign=");
	// What is kept and printed holds neither the secret nor the signature:
	// with its time stamp, the signature is accepted again for a while.
	mContent = inURL + QueryHead + Stamp;
	KelDM_Log::printString(mRedactor.Blank(FString(TEXT("mContent:")) + mContent));

	mPrintLog = printLog;
	if (printLog)
	{
		KelDM_Log::printString(mRedactor.Blank(
		    FString::Printf(TEXT("uniqueId:0x%02X, ProcessRequest, inURL:%s"), GetUniqueID(), *mContent)));
	}

	Request->SetHeader(TEXT("Content-Type"), TEXT("application/json"));
	Request->SetURL(inURL + QueryHead + KelDM_Http::PercentEncode(Secret) + Stamp + UTF8_TO_TCHAR(Sign.c_str()));
	Request->SetTimeout(float(timeout));
	Request->OnProcessRequestComplete().BindUObject(this, &UKelDM_HttpRequest::OnRequestAppTokenCompleted);
	++mPending;
	Request->ProcessRequest();
}

void UKelDM_HttpRequest::OnRequestCompleted(FHttpRequestPtr Request, FHttpResponsePtr Response,
                                            bool bConnectedSuccessfully)
{
	// A listener may drop the last reference and collect; finish first.
	const TStrongObjectPtr<UKelDM_HttpRequest> KeepAlive(this);
	const uint32 Id = GetUniqueID();
	const double Elapsed = Request ? double(Request->GetElapsedTime()) : 0.0;
	KelDM_Log::printString(FString::Printf(TEXT("uniqueId:0x%02X, OnRequestCompleted, elapsedTime:%lf"), Id, Elapsed));

	RemoveFromRoot();
	if (Request)
		Request->OnProcessRequestComplete().Unbind();

	const int32 Code = KelDM_Http::ResponseCode(Response);
	const FString Body = KelDM_Http::ResponseText(Response);
	if (bConnectedSuccessfully && Response)
	{
		OnCompleted.Broadcast(true, Body);
		if (mPrintLog)
		{
			KelDM_Log::printString(
			    mRedactor.Blank(FString::Printf(TEXT("uniqueId:0x%02X, --responseStr:%s"), Id, *Body)));
		}
	}
	else
	{
		OnCompleted.Broadcast(false, FString::Printf(TEXT("request error, response code:%d"), Code));
		if (mPrintLog)
		{
			KelDM_Log::printString(
			    FString::Printf(TEXT("uniqueId:0x%02X, --request error, response code:%d"), Id, Code));
			KelDM_Log::printString(mRedactor.Blank(FString::Printf(TEXT("uniqueId:0x%02X, --mUrl:%s"), Id, *mUrl)));
			KelDM_Log::printString(
			    mRedactor.Blank(FString::Printf(TEXT("uniqueId:0x%02X, --mContent:%s"), Id, *mContent)));
		}
	}

	if (mPrintLog)
		KelDM_Http::PrintResponseLines(Response.IsValid(), bConnectedSuccessfully, Code, mRedactor.Blank(Body));
	if (--mPending <= 0)
	{
		mPending = 0;
		mRedactor.Reset();
	}
}

void UKelDM_HttpRequest::OnRequestAppTokenCompleted(FHttpRequestPtr Request, FHttpResponsePtr Response,
                                                    bool bConnectedSuccessfully)
{
	const TStrongObjectPtr<UKelDM_HttpRequest> KeepAlive(this);
	const uint32 Id = GetUniqueID();
	if (mPrintLog)
	{
		const double Elapsed = Request ? double(Request->GetElapsedTime()) : 0.0;
		KelDM_Log::printString(
		    FString::Printf(TEXT("uniqueId:0x%02X, OnRequestCompleted, elapsedTime:%lf"), Id, Elapsed));
	}

	RemoveFromRoot();
	if (Request)
		Request->OnProcessRequestComplete().Unbind();

	const int32 Code = KelDM_Http::ResponseCode(Response);
	const FString Body = KelDM_Http::ResponseText(Response);
	FString Token;
	if (KelDM_Http::IsOkCompletion(Response, bConnectedSuccessfully))
	{
		bool bResult = false;
		TSharedPtr<FJsonObject> Root;
		int32 ServiceCode = -1;
		if (FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Body), Root) &&
		    Root->TryGetNumberField(TEXT("code"), ServiceCode) && ServiceCode == 0)
		{
			bResult = true;
			const TSharedPtr<FJsonObject>* Data = nullptr;
			if (Root->TryGetObjectField(TEXT("data"), Data) && Data->IsValid())
				(*Data)->TryGetStringField(TEXT("access_token"), Token);
		}
		mRedactor.Add(Token);
		OnGetAppTokenCompleted.Broadcast(bResult, Token.IsEmpty() ? Body : Token);
		if (mPrintLog)
		{
			KelDM_Log::printString(
			    mRedactor.Blank(FString::Printf(TEXT("uniqueId:0x%02X, --responseStr:%s"), Id, *Body)));
		}
	}
	else
	{
		OnGetAppTokenCompleted.Broadcast(false, FString::Printf(TEXT("request error, response code:%d"), Code));
		if (mPrintLog)
		{
			KelDM_Log::printString(
			    FString::Printf(TEXT("uniqueId:0x%02X, --request error, response code:%d"), Id, Code));
			KelDM_Log::printString(mRedactor.Blank(FString::Printf(TEXT("uniqueId:0x%02X, --mUrl:%s"), Id, *mUrl)));
		}
	}

	if (mPrintLog)
		KelDM_Http::PrintResponseLines(Response.IsValid(), bConnectedSuccessfully, Code, mRedactor.Blank(Body));
	if (--mPending <= 0)
	{
		mPending = 0;
		mRedactor.Reset();
	}
}

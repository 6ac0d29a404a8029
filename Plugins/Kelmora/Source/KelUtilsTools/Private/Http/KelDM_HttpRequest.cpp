#include "KelDM_HttpRequest.h"

#include "Http/KelDM_AppToken.h"
#include "Http/KelDM_HttpCommon.h"
#include "Http/KelDM_Wire.h"
#include "KelDM_Log.h"
#include "UObject/StrongObjectPtr.h"

UKelDM_HttpRequest* UKelDM_HttpRequest::CreateHttpRequest()
{
	UKelDM_HttpRequest* Object = NewObject<UKelDM_HttpRequest>(GetTransientPackage());
	Object->AddToRoot();
	return Object;
}

void UKelDM_HttpRequest::SendRequest(const KelDM_Wire::FRequest& Request)
{
	++mPending;
	KelDM_Wire::Send(Request,
	                 [Weak = TWeakObjectPtr<UKelDM_HttpRequest>(this)](KelDM_Wire::FOutcome&& Outcome)
	                 {
		                 if (UKelDM_HttpRequest* Self = Weak.Get())
			                 Self->OnRequestCompleted(Outcome);
	                 });
}

void UKelDM_HttpRequest::DoRequest(const FString& inURL, const TArray<uint8>& inRequestBody, bool inShowDebug)
{
	mPrintLog = inShowDebug;
	KelDM_Wire::FRequest Request;
	Request.Verb = TEXT("POST");
	Request.Url = inURL;
	Request.Header(TEXT("Content-Type"), TEXT("application/json")).Timeout(5.0f);
	Request.Body = inRequestBody;
	SendRequest(Request);
}

void UKelDM_HttpRequest::DoRequestEasy(const FString& token, const FString& inURL, const FString& content,
                                       KelDM_HttpVerb verb, bool printLog, int32 timeout)
{
	// The start line of DoRequestEasy is written whatever printLog says.
	SendWithToken(TEXT("application/json"), token, inURL, content, verb, printLog, timeout, true);
}

void UKelDM_HttpRequest::DoRequestForm(const FString& Application, const FString& token, const FString& inURL,
                                       const FString& content, KelDM_HttpVerb verb, bool printLog, int32 timeout)
{
	SendWithToken(Application, token, inURL, content, verb, printLog, timeout, printLog);
}

void UKelDM_HttpRequest::SendWithToken(const FString& ContentType, const FString& token, const FString& inURL,
                                       const FString& content, KelDM_HttpVerb verb, bool printLog, int32 timeout,
                                       bool bPrintStart)
{
	mPrintLog = printLog;
	mUrl = inURL;
	mContent = content;
	mRedactor.Add(token);
	KelDM_Wire::FRequest Request;
	Request.Verb = KelDM_Http::VerbText(verb);
	Request.Url = inURL;
	Request.Header(TEXT("Content-Type"), ContentType).Header(TEXT("access_token"), token).Timeout(float(timeout));
	Request.Utf8Body(content);
	if (bPrintStart)
	{
		KelDM_Log::printString(mRedactor.Blank(FString::Printf(
		    TEXT("uniqueId:0x%02X, ProcessRequest, inURL:%s, content:%s"), GetUniqueID(), *inURL, *content)));
	}
	SendRequest(Request);
}

void UKelDM_HttpRequest::DoRequestTest(const FString& inURL, KelDM_HttpVerb verb, const TArray<uint8>& contentBytes,
                                       const FString& contentUtf8, const float& timeoutInSecond, bool inShowDebug)
{
	mPrintLog = inShowDebug;
	KelDM_Wire::FRequest Request;
	Request.Verb = KelDM_Http::VerbText(verb);
	Request.Url = inURL.TrimStartAndEnd();
	Request.Header(TEXT("Content-Type"), TEXT("application/json")).Timeout(timeoutInSecond);
	// The UTF-8 text is what is sent; the bytes are not.
	(void)contentBytes;
	Request.Utf8Body(contentUtf8);
	SendRequest(Request);
}

void UKelDM_HttpRequest::GetAppToken(const FString& inURL, const FString& appid, const FString& secret,
                                     KelDM_HttpVerb verb, bool printLog, int32 timeout)
{
	mUrl = inURL;
	const KelDM_Http::FTokenQuery Query =
	    KelDM_Http::MakeTokenQuery(inURL, appid, secret, KelDM_Http::VerbText(verb), timeout);
	mContent = Query.KeptUrl;
	KelDM_Http::NoteTokenQuery(Query, mRedactor);

	mPrintLog = printLog;
	if (printLog)
	{
		KelDM_Log::printString(mRedactor.Blank(
		    FString::Printf(TEXT("uniqueId:0x%02X, ProcessRequest, inURL:%s"), GetUniqueID(), *mContent)));
	}

	++mPending;
	KelDM_Wire::Send(Query.Request,
	                 [Weak = TWeakObjectPtr<UKelDM_HttpRequest>(this)](KelDM_Wire::FOutcome&& Outcome)
	                 {
		                 if (UKelDM_HttpRequest* Self = Weak.Get())
			                 Self->OnRequestAppTokenCompleted(Outcome);
	                 });
}

void UKelDM_HttpRequest::OnRequestCompleted(const KelDM_Wire::FOutcome& Outcome)
{
	// A listener may drop the last reference and collect; finish first.
	const TStrongObjectPtr<UKelDM_HttpRequest> KeepAlive(this);
	const uint32 Id = GetUniqueID();
	KelDM_Log::printString(
	    FString::Printf(TEXT("uniqueId:0x%02X, OnRequestCompleted, elapsedTime:%lf"), Id, Outcome.ElapsedSeconds));

	RemoveFromRoot();
	const FString Body = Outcome.BodyText();
	if (Outcome.IsAnswer())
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
		OnCompleted.Broadcast(false, KelDM_Http::RequestErrorText(Outcome.Status));
		if (mPrintLog)
		{
			KelDM_Log::printString(
			    FString::Printf(TEXT("uniqueId:0x%02X, --request error, response code:%d"), Id, Outcome.Status));
			KelDM_Log::printString(mRedactor.Blank(FString::Printf(TEXT("uniqueId:0x%02X, --mUrl:%s"), Id, *mUrl)));
			KelDM_Log::printString(
			    mRedactor.Blank(FString::Printf(TEXT("uniqueId:0x%02X, --mContent:%s"), Id, *mContent)));
		}
	}

	if (mPrintLog)
		KelDM_Http::PrintResponseLines(Outcome.Response.IsValid(), Outcome.IsAnswer(), Outcome.Status,
		                               mRedactor.Blank(Body));
	EndCompletion();
}

void UKelDM_HttpRequest::OnRequestAppTokenCompleted(const KelDM_Wire::FOutcome& Outcome)
{
	const TStrongObjectPtr<UKelDM_HttpRequest> KeepAlive(this);
	const uint32 Id = GetUniqueID();
	if (mPrintLog)
	{
		KelDM_Log::printString(
		    FString::Printf(TEXT("uniqueId:0x%02X, OnRequestCompleted, elapsedTime:%lf"), Id, Outcome.ElapsedSeconds));
	}

	RemoveFromRoot();
	const FString Body = Outcome.BodyText();
	const KelDM_Http::FTokenAnswer Answer = KelDM_Http::ReadTokenAnswer(Outcome, Body);
	if (Outcome.Result == KelDM_Wire::EResult::Ok)
	{
		mRedactor.Add(Answer.Token);
		OnGetAppTokenCompleted.Broadcast(Answer.bAccepted, Answer.EventText);
		if (mPrintLog)
		{
			KelDM_Log::printString(
			    mRedactor.Blank(FString::Printf(TEXT("uniqueId:0x%02X, --responseStr:%s"), Id, *Body)));
		}
	}
	else
	{
		OnGetAppTokenCompleted.Broadcast(false, Answer.EventText);
		if (mPrintLog)
		{
			KelDM_Log::printString(
			    FString::Printf(TEXT("uniqueId:0x%02X, --request error, response code:%d"), Id, Outcome.Status));
			KelDM_Log::printString(mRedactor.Blank(FString::Printf(TEXT("uniqueId:0x%02X, --mUrl:%s"), Id, *mUrl)));
		}
	}

	if (mPrintLog)
		KelDM_Http::PrintResponseLines(Outcome.Response.IsValid(), Outcome.IsAnswer(), Outcome.Status,
		                               mRedactor.Blank(Body));
	EndCompletion();
}

void UKelDM_HttpRequest::EndCompletion()
{
	if (--mPending <= 0)
	{
		mPending = 0;
		mRedactor.Reset();
	}
}

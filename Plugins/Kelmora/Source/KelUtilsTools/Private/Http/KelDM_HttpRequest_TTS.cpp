/*
 * Posts the speech parameters as JSON and broadcasts the three strings read from the answer. The
 * object roots itself on creation and gives up that root on its first completion, so the order is
 * create, bind OnCompleted, then DoRequest. A transport failure and an answer that
 * ReadSpeechAnswer rejects look the same to listeners: false with empty strings.
 */
#include "KelDM_HttpRequest_TTS.h"

#include "Http/KelDM_HttpCommon.h"
#include "Http/KelDM_SpeechAnswer.h"
#include "Http/KelDM_Wire.h"
#include "KelDM_BpFuncLib.h"
#include "UObject/StrongObjectPtr.h"

UKelDM_HttpRequest_TTS* UKelDM_HttpRequest_TTS::CreateHttpRequest_TTS()
{
	UKelDM_HttpRequest_TTS* Object = NewObject<UKelDM_HttpRequest_TTS>(GetTransientPackage());
	// The root keeps the object alive while the request runs; only OnRequestCompleted removes it.
	Object->AddToRoot();
	return Object;
}

void UKelDM_HttpRequest_TTS::DoRequest(FString url, FString text, FString voiceName, FString speed, FString volume,
                                       FString pitch, FString gender, int32 tag, bool inShowDebug)
{
	ShowDebug = inShowDebug;
	KelDM_Wire::FRequest Request;
	Request.Verb = TEXT("POST");
	Request.Url = url;
	Request.Header(TEXT("Content-Type"), TEXT("application/json")).Timeout(5.0f);
	Request.Body = UKelDM_BpFuncLib::StringToByteArray(
	    UKelDM_BpFuncLib::TTS_ParamsToJson(text, voiceName, speed, volume, pitch, gender, tag));
	KelDM_Wire::Send(Request,
	                 [Weak = TWeakObjectPtr<UKelDM_HttpRequest_TTS>(this)](KelDM_Wire::FOutcome&& Outcome)
	                 {
		                 if (UKelDM_HttpRequest_TTS* Self = Weak.Get())
			                 Self->OnRequestCompleted(Outcome);
	                 });
}

void UKelDM_HttpRequest_TTS::OnRequestCompleted(const KelDM_Wire::FOutcome& Outcome)
{
	// Once unrooted, the object could be collected during a handler of OnCompleted; this reference
	// keeps it valid for the ShowDebug read after the broadcast.
	const TStrongObjectPtr<UKelDM_HttpRequest_TTS> KeepAlive(this);
	RemoveFromRoot();

	const FString Body = Outcome.BodyText();
	FString Audio, Face, BodyUrl;
	if (Outcome.Result == KelDM_Wire::EResult::Ok && KelDM_Documents::ReadSpeechAnswer(Body, Audio, Face, BodyUrl))
	{
		OnCompleted.Broadcast(true, Audio, Face, BodyUrl);
	}
	else
	{
		const FString Empty;
		OnCompleted.Broadcast(false, Empty, Empty, Empty);
	}

	// The success text of a successful answer is "true", which is then the
	// transport's flag as well.
	if (ShowDebug)
		KelDM_Http::PrintResponseLines(Outcome.Response.IsValid(), Outcome.IsAnswer(), Outcome.Status, Body);
}

#include "KelDM_HttpRequest_TTS.h"

#include "Http/KelDM_HttpCommon.h"
#include "Http/KelDM_SpeechAnswer.h"
#include "HttpModule.h"
#include "KelDM_BpFuncLib.h"
#include "UObject/StrongObjectPtr.h"

UKelDM_HttpRequest_TTS* UKelDM_HttpRequest_TTS::CreateHttpRequest_TTS()
{
	UKelDM_HttpRequest_TTS* Object = NewObject<UKelDM_HttpRequest_TTS>(GetTransientPackage());
	Object->AddToRoot();
	return Object;
}

void UKelDM_HttpRequest_TTS::DoRequest(FString url, FString text, FString voiceName, FString speed, FString volume,
                                       FString pitch, FString gender, int32 tag, bool inShowDebug)
{
	ShowDebug = inShowDebug;
	const TArray<uint8> Body = UKelDM_BpFuncLib::StringToByteArray(
	    UKelDM_BpFuncLib::TTS_ParamsToJson(text, voiceName, speed, volume, pitch, gender, tag));
	const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetHeader(TEXT("Content-Type"), TEXT("application/json"));
	Request->SetVerb(TEXT("POST"));
	Request->SetURL(url);
	Request->SetContent(Body);
	Request->SetTimeout(5.0f);
	Request->OnProcessRequestComplete().BindUObject(this, &UKelDM_HttpRequest_TTS::OnRequestCompleted);
	Request->ProcessRequest();
}

void UKelDM_HttpRequest_TTS::OnRequestCompleted(FHttpRequestPtr Request, FHttpResponsePtr Response,
                                                bool bConnectedSuccessfully)
{
	const TStrongObjectPtr<UKelDM_HttpRequest_TTS> KeepAlive(this);
	RemoveFromRoot();
	if (Request)
		Request->OnProcessRequestComplete().Unbind();

	const FString Body = KelDM_Http::ResponseText(Response);
	FString Audio, Face, BodyUrl;
	if (KelDM_Http::IsOkCompletion(Response, bConnectedSuccessfully) &&
	    KelDM_Documents::ReadSpeechAnswer(Body, Audio, Face, BodyUrl))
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
		KelDM_Http::PrintResponseLines(Response.IsValid(), bConnectedSuccessfully, KelDM_Http::ResponseCode(Response),
		                               Body);
}

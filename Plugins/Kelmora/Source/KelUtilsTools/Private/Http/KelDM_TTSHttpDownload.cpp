#include "KelDM_TTSHttpDownload.h"

#include "Http/KelDM_HttpCommon.h"
#include "HttpModule.h"
#include "KelDM_Log.h"
#include "KelDM_Redaction.h"
#include "UObject/StrongObjectPtr.h"

namespace
{
constexpr int32 AudioEntry = 0;
constexpr int32 FaceEntry = 1;
constexpr int32 BodyEntry = 2;
} // namespace

UKelDM_TTSHttpDownload* UKelDM_TTSHttpDownload::CreateTTSHttpDownload()
{
	UKelDM_TTSHttpDownload* Object = NewObject<UKelDM_TTSHttpDownload>(GetTransientPackage());
	Object->AddToRoot();
	return Object;
}

void UKelDM_TTSHttpDownload::DoDownload(FString audioUrl, FString faceUrl, FString bodyUrl, bool printLog)
{
	if (!mDownloadItems.IsEmpty())
	{
		KelDM_Log::printString(FString::Printf(
		    TEXT("uniqueId:0x%02X, DoDownload refused: this object already serves a set of downloads"), GetUniqueID()));
		return;
	}

	mAudioUrl = std::move(audioUrl);
	mFaceUrl = std::move(faceUrl);
	mBodyUrl = std::move(bodyUrl);
	mPrintLog = printLog;
	if (mPrintLog)
	{
		KelDM_Log& Log = KelDM_Log::GetInstance();
		Log.Log(FString::Printf(TEXT("mAudioUrl:%s"), *KelDM_Http::BlankAccessTokenPairs(mAudioUrl)));
		Log.Log(FString::Printf(TEXT("mFaceUrl:%s"), *KelDM_Http::BlankAccessTokenPairs(mFaceUrl)));
		Log.Log(FString::Printf(TEXT("mBodyUrl:%s"), *KelDM_Http::BlankAccessTokenPairs(mBodyUrl)));
	}

	for (const FString* Url : {&mAudioUrl, &mFaceUrl, &mBodyUrl})
	{
		const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
		Request->SetVerb(TEXT("GET"));
		Request->SetURL(*Url);
		Request->SetTimeout(5.0f);
		Request->OnProcessRequestComplete().BindUObject(this, &UKelDM_TTSHttpDownload::OnRequestCompleted);
		if (mMaxBytes > 0)
			Request->OnRequestProgress().BindUObject(this, &UKelDM_TTSHttpDownload::OnRequestProgress);
		mDownloadItems.Add(FKelTTSDownloadItem{Request, Url == &mAudioUrl, false, false, {}, {}});
	}
	// A start may complete at once, and even run the handler; iterate over a
	// copy of the references so that nothing the handler does moves them.
	TArray<FHttpRequestRef> Requests;
	for (const FKelTTSDownloadItem& Item : mDownloadItems)
		Requests.Add(Item.request);
	for (const FHttpRequestRef& Request : Requests)
		Request->ProcessRequest();
}

FKelTTSDownloadItem* UKelDM_TTSHttpDownload::FindItem(const FHttpRequestPtr& Request)
{
	for (FKelTTSDownloadItem& Item : mDownloadItems)
		if (Request && &Item.request.Get() == Request.Get())
			return &Item;
	return nullptr;
}

void UKelDM_TTSHttpDownload::OnRequestProgress(FHttpRequestPtr Request, int32 /*BytesSent*/, int32 BytesReceived)
{
	FKelTTSDownloadItem* Item = FindItem(Request);
	if (!Item || Item->finished || Item->tooLarge || int64(BytesReceived) <= mMaxBytes)
		return;
	// Marked first: the cancel may complete the request inside the call.
	Item->tooLarge = true;
	Request->OnRequestProgress().Unbind();
	Request->CancelRequest();
}

void UKelDM_TTSHttpDownload::OnRequestCompleted(FHttpRequestPtr Request, FHttpResponsePtr Response,
                                                bool bConnectedSuccessfully)
{
	const TStrongObjectPtr<UKelDM_TTSHttpDownload> KeepAlive(this);

	int32 Position = INDEX_NONE;
	for (int32 Index = 0; Index < mDownloadItems.Num(); ++Index)
	{
		if (Request && &mDownloadItems[Index].request.Get() == Request.Get())
		{
			Position = Index;
			mDownloadItems[Index].finished = true;
			break;
		}
	}

	if (mPrintLog)
	{
		KelDM_Log& Log = KelDM_Log::GetInstance();
		if (Position == INDEX_NONE)
			Log.Log(FString::Printf(TEXT("tts download error, index:%d"), Position));
		const double Elapsed = Request ? double(Request->GetElapsedTime()) : 0.0;
		Log.Log(FString::Printf(TEXT("index:%d, elapsedTime:%lf"), Position, Elapsed));
	}

	int32 NumFinished = 0;
	for (const FKelTTSDownloadItem& Item : mDownloadItems)
		NumFinished += Item.finished ? 1 : 0;

	if (Request)
	{
		Request->OnProcessRequestComplete().Unbind();
		Request->OnRequestProgress().Unbind();
	}
	if (Position == INDEX_NONE)
		return;

	FKelTTSDownloadItem& Item = mDownloadItems[Position];
	Item.succeeded = KelDM_Http::IsOkCompletion(Response, bConnectedSuccessfully);
	// A coded body is counted on the wire while it arrives, decoded here.
	if (Item.succeeded && mMaxBytes > 0 && int64(Response->GetContent().Num()) > mMaxBytes)
		Item.tooLarge = true;
	if (Item.tooLarge)
		Item.succeeded = false;
	if (Item.succeeded)
	{
		if (Item.isAudio)
			Item.bytes = Response->GetContent();
		else
			Item.text = Response->GetContentAsString();
	}

	if (NumFinished != mDownloadItems.Num())
		return;

	RemoveFromRoot();
	const FKelTTSDownloadItem& Audio = mDownloadItems[AudioEntry];
	const FKelTTSDownloadItem& Face = mDownloadItems[FaceEntry];
	const FKelTTSDownloadItem& Body = mDownloadItems[BodyEntry];
	OnCompleted.Broadcast(Audio.succeeded, Audio.bytes, Face.succeeded, Face.text, Body.succeeded, Body.text);

	if (mPrintLog && !(Audio.succeeded && Face.succeeded && Body.succeeded))
	{
		KelDM_Log& Log = KelDM_Log::GetInstance();
		Log.Log(TEXT("some files cannot be downloaded"));
		if (!Audio.succeeded)
			Log.Log(
			    FString::Printf(TEXT("download error, mAudioUrl:%s"), *KelDM_Http::BlankAccessTokenPairs(mAudioUrl)));
		if (!Face.succeeded)
			Log.Log(FString::Printf(TEXT("download error, mFaceUrl:%s"), *KelDM_Http::BlankAccessTokenPairs(mFaceUrl)));
		if (!Body.succeeded)
			Log.Log(FString::Printf(TEXT("download error, mBodyUrl:%s"), *KelDM_Http::BlankAccessTokenPairs(mBodyUrl)));
	}
}

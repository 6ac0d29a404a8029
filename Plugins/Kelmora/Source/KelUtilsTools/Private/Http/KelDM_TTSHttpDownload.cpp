/*
 * Fetches an audio file and two texts as one set and broadcasts them together once the last has
 * ended. DoDownload prepares the three requests, records an item for each and then starts them;
 * OnItemCompleted fills the items in whatever order the transfers end, and OnSetCompleted reports
 * them. The object is rooted from creation until the set completes. A failed download does not
 * stop the others: it arrives as a false flag with empty content.
 */
#include "KelDM_TTSHttpDownload.h"

#include "Http/KelDM_Wire.h"
#include "KelDM_Log.h"
#include "KelDM_Redaction.h"
#include "UObject/StrongObjectPtr.h"

namespace
{
// These indices tie a request, its outcome and its item together, so they must follow the order of
// the address list in DoDownload.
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
	// The items stay after completion, so a second call is refused even when the first set has
	// ended.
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
		// Only the logged copy has its token values blanked; the request uses the member
		// unchanged.
		Log.Log(FString::Printf(TEXT("mAudioUrl:%s"), *KelDM_Http::BlankAccessTokenPairs(mAudioUrl)));
		Log.Log(FString::Printf(TEXT("mFaceUrl:%s"), *KelDM_Http::BlankAccessTokenPairs(mFaceUrl)));
		Log.Log(FString::Printf(TEXT("mBodyUrl:%s"), *KelDM_Http::BlankAccessTokenPairs(mBodyUrl)));
	}

	TArray<KelDM_Wire::FRequest> Requests;
	for (const FString* Url : {&mAudioUrl, &mFaceUrl, &mBodyUrl})
	{
		KelDM_Wire::FRequest Request;
		Request.Url = *Url;
		Request.Timeout(5.0f);
		Request.MaxBodyBytes = mMaxBytes;
		Requests.Add(std::move(Request));
	}
	const TWeakObjectPtr<UKelDM_TTSHttpDownload> Weak(this);
	const TArray<KelDM_Wire::FCall> Calls = KelDM_Wire::PrepareSet(
	    Requests,
	    [Weak](int32 Index, const KelDM_Wire::FOutcome& Outcome)
	    {
		    if (UKelDM_TTSHttpDownload* Self = Weak.Get())
			    Self->OnItemCompleted(Index, Outcome);
	    },
	    [Weak](TArray<KelDM_Wire::FOutcome>&&)
	    {
		    if (UKelDM_TTSHttpDownload* Self = Weak.Get())
			    Self->OnSetCompleted();
	    });
	// Recorded before StartAll, because a request may complete inside its start and
	// OnItemCompleted indexes this array at once.
	for (int32 Index = 0; Index < Calls.Num(); ++Index)
		mDownloadItems.Add(FKelTTSDownloadItem{
		    Calls[Index].GetRequest().ToSharedRef(), Index == AudioEntry, false, false, {}, {}, false});
	KelDM_Wire::StartAll(Calls);
}

void UKelDM_TTSHttpDownload::OnItemCompleted(int32 Index, const KelDM_Wire::FOutcome& Outcome)
{
	if (mPrintLog)
		KelDM_Log::GetInstance().Log(FString::Printf(TEXT("index:%d, elapsedTime:%lf"), Index, Outcome.ElapsedSeconds));

	FKelTTSDownloadItem& Item = mDownloadItems[Index];
	Item.finished = true;
	// An HTTP error such as 404 also counts as failed, and its body is not stored.
	Item.succeeded = Outcome.Result == KelDM_Wire::EResult::Ok;
	Item.tooLarge = Outcome.Result == KelDM_Wire::EResult::TooLarge;
	if (Item.succeeded)
	{
		if (Item.isAudio)
			Item.bytes = Outcome.Body();
		else
			Item.text = Outcome.BodyText();
	}
}

void UKelDM_TTSHttpDownload::OnSetCompleted()
{
	// Holds the object through the broadcast and the logging after it, since the root is gone from
	// the next line on.
	const TStrongObjectPtr<UKelDM_TTSHttpDownload> KeepAlive(this);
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

// UKelDM_TTSHttpDownload: fetches the three results of a speech synthesis or
// a motion request together (the audio file, the face motion document and
// the body motion document) and reports them once, after the last of the
// three has completed.
//
// Use: CreateTTSHttpDownload, bind OnCompleted, call DoDownload(audioUrl,
// faceUrl, bodyUrl, printLog) once. DoDownload makes three "GET" requests
// (URL as given, no header, no body, a time-out of 5 s each), records one
// FKelTTSDownloadItem per request in the order audio, face, body, and only
// then starts all three, in that order; they run in parallel in the HTTP
// layer. Because every entry exists before the first start, a request that
// completes at once still waits for the other two. Empty URLs are not
// filtered: they fail in the HTTP layer and count as failed downloads.
// Game thread only.
//
// One object serves one set: a second DoDownload on the same object is
// refused with one Warning line under KelDM and makes no request, so an
// outcome never mixes two sets. A new set takes a new object.
//
// Ownership and lifetime: pinned by the factory; the pin stays while any of
// the three downloads is outstanding and is released by the last completion,
// before the broadcast; from then on the object lives as long as something
// holds it. Completions hold the object weakly (KelDM_Wire.h). The entries
// hold the engine requests (shared references), which hold the object only
// weakly.
//
// Outcome, OnCompleted(audioRet, audioBytes, faceRet, faceJson, bodyRet,
// bodyJson), once: per entry, whether it succeeded (a complete answer with a
// status of 200 to 206) and its content: the audio as bytes, the face and
// body documents as text decoded from UTF-8, whatever their content types.
// A failed entry's content is empty. No error text or status is delivered.
//
// With printLog, lines go to the diagnostic file "dm_ue.txt" (KelDM_Log),
// never to the engine log: "mAudioUrl:", "mFaceUrl:", "mBodyUrl:" with the
// URLs at DoDownload; per completion "index:%d, elapsedTime:%lf" with the
// entry's index; after the broadcast, when a download failed, "some
// files cannot be downloaded" and one "download error, m<Kind>Url:<url>"
// line per failed entry in the order audio, face, body.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "KelUtilsTools.h"
#include "UObject/Object.h"

#include "KelDM_TTSHttpDownload.generated.h"

namespace KelDM_Wire
{
struct FOutcome;
} // namespace KelDM_Wire

DECLARE_DYNAMIC_MULTICAST_DELEGATE_SixParams(FOnTtsDownloadCompleted, bool, audioRet, const TArray<uint8>&, audioBytes,
                                             bool, faceRet, const FString&, faceJson, bool, bodyRet, const FString&,
                                             bodyJson);

// One download of the set and what it brought.
struct FKelTTSDownloadItem
{
	// The engine request of the download (its progress, its status).
	FHttpRequestRef request;
	// True for the first entry (audio) only.
	bool isAudio = false;
	// The completion of this request has arrived.
	bool finished = false;
	bool succeeded = false;
	// The body; audio entry only.
	TArray<uint8> bytes;
	// The body decoded from UTF-8; face and body entries only.
	FString text;
	// Failed because its body passed the set's size limit (SetMaxBytes).
	bool tooLarge = false;
};

UCLASS(BlueprintType, Category = "KelDM_Functions|KELTools")
class KELUTILSTOOLS_API UKelDM_TTSHttpDownload : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable, Category = "KelDM_Functions|KELTools")
	FOnTtsDownloadCompleted OnCompleted;

	// A new object in the transient package, pinned until the last of its
	// three completions.
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|KELTools")
	static UKelDM_TTSHttpDownload* CreateTTSHttpDownload();

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|KELTools")
	void DoDownload(FString audioUrl, FString faceUrl, FString bodyUrl, bool printLog = true);

	// The entries of the set, in the order audio, face, body; empty before
	// DoDownload.
	const TArray<FKelTTSDownloadItem>& GetDownloadItems() const { return mDownloadItems; }

	// The largest body each download takes (0, the default: no limit); set
	// before DoDownload. A download whose received bytes pass it is
	// cancelled, and one whose body is larger once whole fails; either is
	// marked tooLarge.
	void SetMaxBytes(int64 MaxBytes) { mMaxBytes = MaxBytes; }

private:
	// One download's completion (Index: its entry), then the set's.
	void OnItemCompleted(int32 Index, const KelDM_Wire::FOutcome& Outcome);
	void OnSetCompleted();

	int64 mMaxBytes = 0;
	bool mPrintLog = false;
	FString mAudioUrl;
	FString mFaceUrl;
	FString mBodyUrl;
	TArray<FKelTTSDownloadItem> mDownloadItems;
};

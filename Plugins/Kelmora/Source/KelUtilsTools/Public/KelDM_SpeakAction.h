// UKelDM_SpeakAction: one utterance of a motion session (KelDM_MotionSession.h)
// as a latent script action: from a text (Speak) or an audio URL
// (SpeakAudio) to the face record, the body record and the audio bytes,
// reported once.
//
// Use: Speak(session, text) or SpeakAudio(session, audioUrl) makes the
// action; bind OnSuccess and OnFailure; Activate() starts it (the script
// editor's node and the Lua host do this after binding; native callers call
// it themselves). A second Activate does nothing.
//
// The road, each step reported to the next on the game thread:
//  1. the request document of the session's settings (Speak: the text
//     broadcast document, or the answer collection one with answerCollect;
//     SpeakAudio: the voice broadcast document);
//  2. the cache: an entry for that document completes the action from disk
//     (step 6) without any request;
//  3. the session's token (KelDM_MotionSession.h), handed to the action
//     through a native callback;
//  4. the motion request: POST to the kind's endpoint with the token in the
//     "access_token" header, read with ParseJsonTmp;
//  5. the three files downloaded together, as the combined download
//     (UKelDM_TTSHttpDownload) fetches them, a new set per attempt;
//  6. both documents parsed off the game thread (KelMotionAsync.h) from the
//     bytes that arrived, which the cache stores as they are;
//  7. one broadcast.
// Every request goes the module's one road to the HTTP layer, with the
// session's retry policy (KelDM_MotionSession.h).
// Each action owns its requests, its download and its documents, so actions
// in flight at the same time never mix their files.
//
// Outcome, exactly once, on the game thread, through one event type
// (the engine's async nodes give every pin the same signature):
//  - OnSuccess(faceData, bodyData, audioBytes, answerText, None, ""):
//    answerText is the service's answer of an answer collection, empty
//    otherwise;
//  - OnFailure(empty records, empty bytes, "", reason, errorText): reason as
//    KelDM_SpeakFailure says; errorText the cause or the service's text,
//    with no form of the secret or of a token in it.
// Records and bytes are valid during the broadcast; copy what is kept.
//
// Cancel() on a pending action cancels its HTTP requests in flight (the
// download's included), stops waiting for a token, a retry or a parse,
// and completes it at once with Cancelled; completions that arrive later
// are ignored. The cache never holds a partial entry: an entry is written
// only once all three files arrived, in one atomic save. Cancel on a
// finished action does nothing.
//
// Lifetime: the factory roots the action, so it finishes even when nothing
// references it; the completion releases it. (Registering with the game
// instance needs a world, which a session has not.)
// The action holds its session while pending. Game thread only.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "KelBodyData.h"
#include "KelDM_BpFuncLib.h"
#include "KelDM_MotionSession.h"
#include "KelFaceData.h"
#include "KelUtilsTools.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "UObject/StrongObjectPtr.h"

#include <memory>
#include <string>

#include "KelDM_SpeakAction.generated.h"

namespace KelDM_Wire
{
struct FOutcome;
} // namespace KelDM_Wire

// Why an utterance failed.
UENUM(BlueprintType)
enum class KelDM_SpeakFailure : uint8
{
	None = 0,
	// The token request was refused or answered without a token, or the
	// service refused a fresh token too. (A token request that got no
	// answer is Transport.)
	TokenRefused = 1,
	// The motion request was answered with an HTTP error status.
	RequestRefused = 2,
	// The motion answer's "code" was not 0 (or the answer did not parse).
	ServiceCode = 3,
	// No answer: refused, unreachable, timed out or cut short, after the
	// retries.
	Transport = 4,
	// A file of the three could not be downloaded.
	Download = 5,
	// A motion document did not parse.
	Parse = 6,
	Cancelled = 7,
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_SixParams(FOnSpeakCompleted, const FKelFaceData&, faceData, const FKelBodyData&,
                                             bodyData, const TArray<uint8>&, audioBytes, const FString&, answerText,
                                             KelDM_SpeakFailure, reason, const FString&, errorText);

UCLASS(BlueprintType, Category = "KelDM_Functions|MotionSession")
class KELUTILSTOOLS_API UKelDM_SpeakAction : public UBlueprintAsyncActionBase
{
	GENERATED_BODY()

public:
	UKelDM_SpeakAction();
	~UKelDM_SpeakAction() override;

	UPROPERTY(BlueprintAssignable, Category = "KelDM_Functions|MotionSession")
	FOnSpeakCompleted OnSuccess;
	UPROPERTY(BlueprintAssignable, Category = "KelDM_Functions|MotionSession")
	FOnSpeakCompleted OnFailure;

	// The motion of a spoken text.
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|MotionSession", meta = (BlueprintInternalUseOnly = "true"))
	static UKelDM_SpeakAction* Speak(UKelDM_MotionSession* session, const FString& text);

	// The motion of an audio file given by URL.
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|MotionSession", meta = (BlueprintInternalUseOnly = "true"))
	static UKelDM_SpeakAction* SpeakAudio(UKelDM_MotionSession* session, const FString& audioUrl);

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|MotionSession")
	void Cancel();

	void Activate() override;

	// ---- Native ----
	bool IsFinished() const { return bFinished; }
	// Served from the cache (set once the outcome is known).
	bool WasServedFromCache() const { return bServedFromCache; }
	// The cache key: SHA-1 of the kind and the request document.
	const FString& GetCacheKey() const { return mCacheKey; }

private:
	struct FPayload;
	// The requests in flight and their retries (KelDM_Wire.h).
	struct FWire;

	static UKelDM_SpeakAction* Make(UKelDM_MotionSession* Session, KelJsonDataType Kind, const FString& Input);
	void StartNetwork();
	void OnToken(const FKelSessionToken& Token);
	void SendMotionRequest();
	void HandleMotionAnswer(const KelDM_Wire::FOutcome& Outcome);
	void StartDownload();
	void HandleDownloads(TArray<KelDM_Wire::FOutcome>&& Outcomes);
	void StartParse(std::shared_ptr<FPayload> Payload, bool bFromCache);
	void ParseArrived();
	void Succeed();
	void Fail(KelDM_SpeakFailure Reason, const FString& Text);
	void ReleaseAll();

	TStrongObjectPtr<UKelDM_MotionSession> mSession;
	KelJsonDataType mKind = KelJsonDataType::TextBroadcast;
	FString mInput;
	FString mDocument;
	// mDocument as UTF-8, the motion request's body.
	TArray<uint8> mDocumentBytes;
	FString mCacheKey;
	bool bActivated = false;
	bool bFinished = false;
	bool bServedFromCache = false;
	bool bTokenRetried = false;
	bool bCacheRetried = false;

	FString mToken;
	// The session's wait for its token (0: none).
	int32 mTokenTicket = 0;
	// Shared, not unique: the class's generated code then needs no complete
	// type.
	TSharedPtr<FWire> mWire;
	FString mAudioUrl;
	FString mFaceUrl;
	FString mBodyUrl;
	FString mAnswerText;

	// The outcome being assembled.
	std::shared_ptr<FPayload> mPayload;
	int32 mParsesPending = 0;
	FKelFaceData mFaceData;
	FKelBodyData mBodyData;
	FString mParseError;
};

#include "KelDM_SpeakAction.h"

#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "HttpModule.h"
#include "Json.h"
#include "KelDM_Log.h"
#include "KelDM_MotionCache.h"
#include "KelDM_MotionSession.h"
#include "KelDM_TTSHttpDownload.h"
#include "KelDM_TextLimits.h"
#include "KelMotionAsync.h"
#include "Sha1.h"

// What the downloads brought (or the cache held), on its way to the parsers
// and the cache.
struct UKelDM_SpeakAction::FPayload
{
	TArray<uint8> Audio;
	std::string Face;
	std::string Body;
	// The documents as the download gave them, when no cache needs their
	// UTF-8 form (then Face and Body are empty).
	FString FaceText;
	FString BodyText;
	FString Answer;
};

namespace
{
const TCHAR* FailureName(KelDM_SpeakFailure Reason)
{
	switch (Reason)
	{
	case KelDM_SpeakFailure::None:
		return TEXT("None");
	case KelDM_SpeakFailure::TokenRefused:
		return TEXT("TokenRefused");
	case KelDM_SpeakFailure::RequestRefused:
		return TEXT("RequestRefused");
	case KelDM_SpeakFailure::ServiceCode:
		return TEXT("ServiceCode");
	case KelDM_SpeakFailure::Transport:
		return TEXT("Transport");
	case KelDM_SpeakFailure::Download:
		return TEXT("Download");
	case KelDM_SpeakFailure::Parse:
		return TEXT("Parse");
	case KelDM_SpeakFailure::Cancelled:
		return TEXT("Cancelled");
	}
	return TEXT("?");
}

// The "code" of an answer, or false when it has none.
bool AnswerCode(const FString& Text, int32& OutCode)
{
	TSharedPtr<FJsonObject> Root;
	return FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root) && Root.IsValid() &&
	       Root->TryGetNumberField(TEXT("code"), OutCode);
}

// Why a download of the set failed: 0 for no answer, else its status.
int32 DownloadStatus(const FKelTTSDownloadItem& Item)
{
	const FHttpResponsePtr Response = Item.request->GetResponse();
	return Response ? Response->GetResponseCode() : 0;
}
} // namespace

UKelDM_SpeakAction::UKelDM_SpeakAction() = default;
UKelDM_SpeakAction::~UKelDM_SpeakAction() = default;

UKelDM_SpeakAction* UKelDM_SpeakAction::Speak(UKelDM_MotionSession* session, const FString& text)
{
	const bool bAnswer = session && session->GetSettings().answerCollect;
	return Make(session, bAnswer ? KelJsonDataType::AnswerCollect : KelJsonDataType::TextBroadcast, text);
}

UKelDM_SpeakAction* UKelDM_SpeakAction::SpeakAudio(UKelDM_MotionSession* session, const FString& audioUrl)
{
	return Make(session, KelJsonDataType::VoiceBroadcast, audioUrl);
}

UKelDM_SpeakAction* UKelDM_SpeakAction::Make(UKelDM_MotionSession* Session, KelJsonDataType Kind, const FString& Input)
{
	UKelDM_SpeakAction* Action = NewObject<UKelDM_SpeakAction>(GetTransientPackage());
	// A session is not in a world, so registering with the game instance
	// would find none; the action stays rooted until it finishes instead.
	Action->AddToRoot();
	Action->mSession.Reset(Session);
	Action->mKind = Kind;
	Action->mInput = Input;
	return Action;
}

void UKelDM_SpeakAction::Activate()
{
	if (bActivated || bFinished)
		return;
	bActivated = true;
	UKelDM_MotionSession* Session = mSession.Get();
	if (!Session)
	{
		Fail(KelDM_SpeakFailure::RequestRefused, TEXT("no motion session"));
		return;
	}

	const FKelMotionSessionSettings& S = Session->GetSettings();
	switch (mKind)
	{
	case KelJsonDataType::VoiceBroadcast:
		mDocument = UKelDM_BpFuncLib::MakeJsonVoiceBroadcastMotion(
		    mInput, S.audio_format, S.is_cache, S.face_gender, S.face_tag, S.face_type, S.body_motion,
		    S.body_filter_window, S.body_filter_order, S.body_fixed_hips, S.body_head_x_rot, S.body_compress);
		break;
	case KelJsonDataType::TextBroadcast:
		mDocument = UKelDM_BpFuncLib::MakeJsonTextBroadcastMotion(
		    mInput, S.audio_format, S.tts_voice_name, S.tts_speed, S.tts_volume, S.tts_fm, S.face_type, S.face_gender,
		    S.face_tag, S.body_motion, S.body_filter_window, S.body_filter_order, S.body_fixed_hips, S.body_head_x_rot,
		    S.body_compress);
		break;
	default:
		mDocument = UKelDM_BpFuncLib::MakeJsonAnswerCollectMotion(
		    mInput, S.audio_format, S.tts_voice_name, S.tts_speed, S.tts_volume, S.tts_fm, S.face_type, S.face_gender,
		    S.face_tag, S.body_motion, S.body_filter_window, S.body_filter_order, S.body_fixed_hips, S.body_head_x_rot,
		    S.body_compress);
		break;
	}
	const std::string KeySource = std::to_string(int32(mKind)) + "\n" + KelDM_Text::ToUtf8(mDocument);
	mCacheKey = FString(UTF8_TO_TCHAR(Sha1::sha1(KeySource).c_str()));

	FKelMotionCache* Cache = Session->GetCache();
	if (!Cache || !Cache->Contains(mCacheKey))
	{
		StartNetwork();
		return;
	}
	Cache->Load(mCacheKey,
	            [Weak = TWeakObjectPtr<UKelDM_SpeakAction>(this)](bool bFound, bool bDamaged,
	                                                              std::shared_ptr<FKelCachedMotion> Motion)
	            {
		            UKelDM_SpeakAction* Action = Weak.Get();
		            if (!Action || Action->bFinished)
			            return;
		            if (!bFound)
		            {
			            if (bDamaged)
				            KelDM_Log::printString(TEXT("MotionSession: a damaged cache entry was dropped"));
			            Action->StartNetwork();
			            return;
		            }
		            auto Payload = std::make_shared<FPayload>();
		            Payload->Audio = std::move(Motion->Audio);
		            Payload->Face = std::move(Motion->Face);
		            Payload->Body = std::move(Motion->Body);
		            Payload->Answer = std::move(Motion->Answer);
		            Action->StartParse(std::move(Payload), true);
	            });
}

void UKelDM_SpeakAction::StartNetwork()
{
	mSession->RequestToken(this);
}

void UKelDM_SpeakAction::OnTokenReady(const FString& Token)
{
	if (bFinished)
		return;
	mToken = Token;
	SendMotionRequest();
}

void UKelDM_SpeakAction::OnTokenFailed(KelDM_SpeakFailure Reason, const FString& Text)
{
	if (!bFinished)
		Fail(Reason, Text);
}

void UKelDM_SpeakAction::SendMotionRequest()
{
	const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetVerb(TEXT("POST"));
	Request->SetHeader(TEXT("Content-Type"), TEXT("application/json"));
	Request->SetHeader(TEXT("access_token"), mToken);
	Request->SetURL(mSession->GetMotionUrl(mKind));
	Request->SetContentAsString(mDocument);
	Request->SetTimeout(float(mSession->GetSettings().requestTimeoutSeconds));
	Request->OnProcessRequestComplete().BindUObject(this, &UKelDM_SpeakAction::HandleMotionResponse);
	mMotionRequest = Request;
	Request->ProcessRequest();
}

void UKelDM_SpeakAction::HandleMotionResponse(FHttpRequestPtr Request, FHttpResponsePtr Response,
                                              bool bConnectedSuccessfully)
{
	if (bFinished || Request != mMotionRequest)
		return;
	mMotionRequest.Reset();
	if (!bConnectedSuccessfully || !Response)
	{
		if (!RetryLater(mRequestAttempt, &UKelDM_SpeakAction::SendMotionRequest))
			Fail(KelDM_SpeakFailure::Transport,
			     TEXT("the motion request got no answer (refused, unreachable, timed out or cut short)"));
		return;
	}

	const int32 Status = Response->GetResponseCode();
	const FString Body = Response->GetContentAsString();
	int32 Code = 0;
	const bool bHasCode = AnswerCode(Body, Code);
	if (Status == 401 || (EHttpResponseCodes::IsOk(Status) && bHasCode && mSession->IsTokenRefusalCode(Code)))
	{
		mSession->TokenRefused(mToken);
		if (bTokenRetried)
		{
			Fail(KelDM_SpeakFailure::TokenRefused,
			     FString::Printf(TEXT("the service refused a fresh token (HTTP %d): %s"), Status, *Body));
			return;
		}
		bTokenRetried = true;
		mSession->RequestToken(this);
		return;
	}
	if (Status >= 500)
	{
		if (!RetryLater(mRequestAttempt, &UKelDM_SpeakAction::SendMotionRequest))
			Fail(KelDM_SpeakFailure::RequestRefused, FString::Printf(TEXT("HTTP %d: %s"), Status, *Body));
		return;
	}
	if (!EHttpResponseCodes::IsOk(Status))
	{
		Fail(KelDM_SpeakFailure::RequestRefused, FString::Printf(TEXT("HTTP %d: %s"), Status, *Body));
		return;
	}

	FString AudioUrl, FaceUrl, BodyUrl, Text;
	const FString InAudio = mKind == KelJsonDataType::VoiceBroadcast ? mInput : FString();
	if (!UKelDM_BpFuncLib::ParseJsonTmp(Body, InAudio, mKind, AudioUrl, FaceUrl, BodyUrl, Text))
	{
		Fail(KelDM_SpeakFailure::ServiceCode, Body);
		return;
	}
	mAudioUrl = AudioUrl;
	mFaceUrl = FaceUrl;
	mBodyUrl = BodyUrl;
	mAnswerText = Text;
	StartDownload();
}

void UKelDM_SpeakAction::StartDownload()
{
	mDownload.Reset(UKelDM_TTSHttpDownload::CreateTTSHttpDownload());
	mDownload->SetMaxBytes(FMath::Max<int64>(mSession->GetSettings().downloadMaxBytes, 0));
	mDownload->OnCompleted.AddDynamic(this, &UKelDM_SpeakAction::HandleDownload);
	mDownload->DoDownload(mAudioUrl, mFaceUrl, mBodyUrl, false);
}

void UKelDM_SpeakAction::HandleDownload(bool audioRet, const TArray<uint8>& audioBytes, bool faceRet,
                                        const FString& faceJson, bool bodyRet, const FString& bodyJson)
{
	if (bFinished || !mDownload)
		return;
	const TStrongObjectPtr<UKelDM_TTSHttpDownload> Download = std::move(mDownload);
	mDownload.Reset();
	Download->OnCompleted.RemoveAll(this);

	if (!(audioRet && faceRet && bodyRet))
	{
		const TArray<FKelTTSDownloadItem>& Items = Download->GetDownloadItems();
		static const TCHAR* const Names[] = {TEXT("audio"), TEXT("face"), TEXT("body")};
		const bool Flags[] = {audioRet, faceRet, bodyRet};
		bool bRetryable = false;
		FString Failed;
		for (int32 I = 0; I < 3 && I < Items.Num(); ++I)
		{
			if (Flags[I])
				continue;
			const int32 Status = DownloadStatus(Items[I]);
			// A file refused for its size is that, not a failure of the transport.
			const bool bTooLarge = Items[I].tooLarge;
			bRetryable |= !bTooLarge && (Status == 0 || Status >= 500);
			const FString Why = bTooLarge     ? FString::Printf(TEXT("larger than %lld bytes"),
			                                                    (long long)mSession->GetSettings().downloadMaxBytes)
			                    : Status == 0 ? FString(TEXT("no answer"))
			                                  : FString::Printf(TEXT("HTTP %d"), Status);
			Failed += FString::Printf(TEXT("%s%s (%s)"), Failed.IsEmpty() ? TEXT("") : TEXT(", "), Names[I], *Why);
		}
		if (!bRetryable || !RetryLater(mDownloadAttempt, &UKelDM_SpeakAction::StartDownload))
			Fail(KelDM_SpeakFailure::Download, FString(TEXT("could not download ")) + Failed);
		return;
	}

	// The documents are copied once here (the event hands them by reference);
	// their UTF-8 form, the cache entry and the parses are made off the game
	// thread.
	auto Payload = std::make_shared<FPayload>();
	Payload->Audio = audioBytes;
	Payload->Answer = mAnswerText;
	if (!mSession->GetCache())
	{
		Payload->FaceText = faceJson;
		Payload->BodyText = bodyJson;
		StartParse(std::move(Payload), false);
		return;
	}
	auto Texts = std::make_shared<std::pair<FString, FString>>(faceJson, bodyJson);
	Async(EAsyncExecution::ThreadPool,
	      [Texts = std::move(Texts), Payload, Weak = TWeakObjectPtr<UKelDM_SpeakAction>(this)]() mutable
	      {
		      Payload->Face = KelDM_Text::ToUtf8(Texts->first);
		      Payload->Body = KelDM_Text::ToUtf8(Texts->second);
		      Texts.reset();
		      AsyncTask(ENamedThreads::GameThread,
		                [Payload = std::move(Payload), Weak]() mutable
		                {
			                if (UKelDM_SpeakAction* Action = Weak.Get())
				                if (!Action->bFinished)
					                Action->StartParse(std::move(Payload), false);
		                });
	      });
}

void UKelDM_SpeakAction::StartParse(std::shared_ptr<FPayload> Payload, bool bFromCache)
{
	bServedFromCache = bFromCache;
	FKelMotionCache* Cache = mSession->GetCache();
	if (!bFromCache && Cache)
	{
		// Stored now, dropped again if a document does not parse; the
		// entry's save is one atomic replacement.
		auto Entry = std::make_shared<FKelCachedMotion>();
		Entry->Audio = Payload->Audio;
		Entry->Face = Payload->Face;
		Entry->Body = Payload->Body;
		Entry->Answer = Payload->Answer;
		Cache->Store(mCacheKey, std::move(Entry));
	}
	mPayload = Payload;
	mParsesPending = 2;
	mParseError.Reset();
	const TWeakObjectPtr<UKelDM_SpeakAction> Weak(this);
	const bool bText = Payload->Face.empty() && Payload->Body.empty();
	KelMotion::FMotionDocument FaceDocument = bText ? KelMotion::FMotionDocument(std::move(Payload->FaceText))
	                                                : KelMotion::FMotionDocument(std::move(Payload->Face));
	KelMotion::FMotionDocument BodyDocument = bText ? KelMotion::FMotionDocument(std::move(Payload->BodyText))
	                                                : KelMotion::FMotionDocument(std::move(Payload->Body));
	KelMotion::ParseJsonToFacedataAsync(this, std::move(FaceDocument),
	                                    [Weak](KelMotion::FFaceParseResult&& Result)
	                                    {
		                                    UKelDM_SpeakAction* Action = Weak.Get();
		                                    if (!Action || Action->bFinished)
			                                    return;
		                                    if (Result.bParsed)
			                                    Action->mFaceData = std::move(Result.Record);
		                                    else
			                                    Action->mParseError = TEXT("face document: ") + Result.Error;
		                                    Action->ParseArrived();
	                                    });
	KelMotion::ParseJsonToBodydataAsync(this, std::move(BodyDocument),
	                                    [Weak](KelMotion::FBodyParseResult&& Result)
	                                    {
		                                    UKelDM_SpeakAction* Action = Weak.Get();
		                                    if (!Action || Action->bFinished)
			                                    return;
		                                    if (Result.bParsed)
			                                    Action->mBodyData = std::move(Result.Record);
		                                    else if (Action->mParseError.IsEmpty())
			                                    Action->mParseError = TEXT("body document: ") + Result.Error;
		                                    Action->ParseArrived();
	                                    });
}

void UKelDM_SpeakAction::ParseArrived()
{
	if (--mParsesPending > 0)
		return;
	if (mParseError.IsEmpty())
	{
		Succeed();
		return;
	}
	if (FKelMotionCache* Cache = mSession->GetCache())
		Cache->Remove(mCacheKey);
	if (bServedFromCache && !bCacheRetried)
	{
		// A cached entry whose documents no longer parse is fetched again.
		bCacheRetried = true;
		bServedFromCache = false;
		mPayload.reset();
		StartNetwork();
		return;
	}
	Fail(KelDM_SpeakFailure::Parse, mParseError);
}

bool UKelDM_SpeakAction::RetryLater(int32& Attempt, void (UKelDM_SpeakAction::*Step)())
{
	const FKelMotionSessionSettings& S = mSession->GetSettings();
	if (Attempt >= S.maxRetries)
		return false;
	const float Delay = S.retryDelaySeconds * float(1 << Attempt);
	++Attempt;
	mRetryTicker = FTSTicker::GetCoreTicker().AddTicker(TEXT("KelSpeakRetry"), Delay,
	                                                    [Weak = TWeakObjectPtr<UKelDM_SpeakAction>(this), Step](float)
	                                                    {
		                                                    UKelDM_SpeakAction* Action = Weak.Get();
		                                                    if (Action && !Action->bFinished)
		                                                    {
			                                                    Action->mRetryTicker.Reset();
			                                                    (Action->*Step)();
		                                                    }
		                                                    return false;
	                                                    });
	return true;
}

void UKelDM_SpeakAction::Cancel()
{
	if (bFinished)
		return;
	if (mMotionRequest)
		mMotionRequest->CancelRequest();
	if (mDownload)
	{
		mDownload->OnCompleted.RemoveAll(this);
		for (const FKelTTSDownloadItem& Item : mDownload->GetDownloadItems())
			Item.request->CancelRequest();
	}
	Fail(KelDM_SpeakFailure::Cancelled, TEXT("cancelled"));
}

void UKelDM_SpeakAction::Succeed()
{
	const TStrongObjectPtr<UKelDM_SpeakAction> KeepAlive(this);
	bFinished = true;
	const std::shared_ptr<FPayload> Payload = std::move(mPayload);
	const FString Answer = Payload->Answer;
	ReleaseAll();
	RemoveFromRoot();
	SetReadyToDestroy();
	OnSuccess.Broadcast(mFaceData, mBodyData, Payload->Audio, Answer, KelDM_SpeakFailure::None, FString());
	// The records and bytes are freed off the game thread.
	Async(EAsyncExecution::ThreadPool,
	      [Face = std::move(mFaceData), Body = std::move(mBodyData), Payload]() mutable
	      {
		      Face = FKelFaceData();
		      Body = FKelBodyData();
	      });
	mFaceData = FKelFaceData();
	mBodyData = FKelBodyData();
}

void UKelDM_SpeakAction::Fail(KelDM_SpeakFailure Reason, const FString& Text)
{
	const TStrongObjectPtr<UKelDM_SpeakAction> KeepAlive(this);
	bFinished = true;
	UKelDM_MotionSession* Session = mSession.Get();
	const FString Safe = Session ? Session->Redact(Text) : FString();
	if (Reason != KelDM_SpeakFailure::Cancelled)
		KelDM_Log::printString(
		    FString::Printf(TEXT("uniqueId:0x%02X, MotionSession: %s: %s"), GetUniqueID(), FailureName(Reason), *Safe));
	if (Session)
		Session->CancelTokenWait(this);
	mPayload.reset();
	ReleaseAll();
	RemoveFromRoot();
	SetReadyToDestroy();
	OnFailure.Broadcast(FKelFaceData(), FKelBodyData(), TArray<uint8>(), FString(), Reason, Safe);
	mFaceData = FKelFaceData();
	mBodyData = FKelBodyData();
}

void UKelDM_SpeakAction::ReleaseAll()
{
	if (mRetryTicker.IsValid())
	{
		FTSTicker::RemoveTicker(mRetryTicker);
		mRetryTicker.Reset();
	}
	if (mMotionRequest)
	{
		mMotionRequest->OnProcessRequestComplete().Unbind();
		mMotionRequest.Reset();
	}
	mDownload.Reset();
	mToken.Reset();
	mSession.Reset();
}

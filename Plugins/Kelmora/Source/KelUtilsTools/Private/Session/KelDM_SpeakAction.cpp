/*
 * Turns a text or an audio address into face data, body data, audio and answer text, reported once
 * through OnSuccess or OnFailure. Activate builds the request document and looks it up in the
 * session's cache; on a miss the path runs token, motion request, three downloads and two parses,
 * each step started from the completion of the one before. The completions hold only a weak
 * pointer to the action and stop when bFinished is set, since Succeed or Fail has released the
 * session by then. The action is rooted from Make until one of those two runs.
 */
#include "KelDM_SpeakAction.h"

#include "Async/Async.h"
#include "Http/KelDM_Wire.h"
#include "Json.h"
#include "KelDM_Log.h"
#include "KelDM_MotionCache.h"
#include "KelDM_MotionSession.h"
#include "KelDM_TextLimits.h"
#include "KelMotionAsync.h"
#include "Sha1.h"

// What the downloads brought (or the cache held), on its way to the parsers
// and the cache. The documents are UTF-8 bytes as they arrived: byte arrays
// from the downloads, strings from the cache.
struct UKelDM_SpeakAction::FPayload
{
	TArray<uint8> Audio;
	TArray<uint8> FaceBytes;
	TArray<uint8> BodyBytes;
	// Just one form of each document is filled: these strings from the cache, the byte arrays from
	// a download. StartParse picks by bFromCache.
	std::string Face;
	std::string Body;
	FString Answer;
	// The cache entry of downloaded files, when the session keeps a cache.
	std::shared_ptr<FKelCachedMotion> Entry;
};

// The requests in flight and their retries.
struct UKelDM_SpeakAction::FWire
{
	KelDM_Wire::FCall Motion;
	TArray<KelDM_Wire::FCall> Downloads;
	KelDM_Wire::FRetry MotionRetry;
	KelDM_Wire::FRetry DownloadRetry;

	// Drops every completion still to come and cancels the transfers.
	void AbandonAll()
	{
		Motion.Abandon();
		Motion = KelDM_Wire::FCall();
		for (const KelDM_Wire::FCall& Call : Downloads)
			Call.Abandon();
		Downloads.Reset();
		MotionRetry.CancelTimer();
		DownloadRetry.CancelTimer();
	}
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
} // namespace

UKelDM_SpeakAction::UKelDM_SpeakAction() = default;

// mWire is set in Make, so an object constructed otherwise, such as the class default object, has
// none.
UKelDM_SpeakAction::~UKelDM_SpeakAction()
{
	if (mWire)
		mWire->AbandonAll();
}

// A null session is accepted here; Activate is what reports it, through Fail.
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
	Action->mWire = MakeShared<FWire>();
	return Action;
}

void UKelDM_SpeakAction::Activate()
{
	// An action cancelled before activation has already reported its end and must not start.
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
	// The document's UTF-8 form is the motion request's body and the cache
	// key's source.
	const std::string Utf8 = KelDM_Text::ToUtf8(mDocument);
	mDocumentBytes = TArray<uint8>(reinterpret_cast<const uint8*>(Utf8.data()), int32(Utf8.size()));
	// The kind is hashed in front of the document, so equal documents of two kinds get different
	// keys; a kind numbered 2 hashes "2", a newline and the JSON. A setting that alters the
	// document alters the key too, so an entry made with other settings is not reused.
	mCacheKey = FString(UTF8_TO_TCHAR(Sha1::sha1(std::to_string(int32(mKind)) + "\n" + Utf8).c_str()));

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
		            // Contains was true, but the entry may still turn out unusable when it is
		            // read; the action then goes to the network as on a plain miss.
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
	// The session may answer inside the call, which then returns 0.
	mTokenTicket = mSession->RequestToken(
	    [Weak = TWeakObjectPtr<UKelDM_SpeakAction>(this)](const FKelSessionToken& Token)
	    {
		    if (UKelDM_SpeakAction* Action = Weak.Get())
			    Action->OnToken(Token);
	    });
}

// The waiter is spent, so the ticket is cleared first and Fail has nothing left to cancel. A
// missing answer counts as Transport, an answer without a token as TokenRefused.
void UKelDM_SpeakAction::OnToken(const FKelSessionToken& Token)
{
	mTokenTicket = 0;
	if (bFinished)
		return;
	if (!Token.bOk)
	{
		Fail(Token.bNoAnswer ? KelDM_SpeakFailure::Transport : KelDM_SpeakFailure::TokenRefused, Token.Error);
		return;
	}
	mToken = Token.Token;
	SendMotionRequest();
}

// Sends the very bytes the cache key was made from. Retries come back here with the same mToken,
// while a refused token goes through StartNetwork.
void UKelDM_SpeakAction::SendMotionRequest()
{
	KelDM_Wire::FRequest Request;
	Request.Verb = TEXT("POST");
	Request.Url = mSession->GetMotionUrl(mKind);
	Request.Header(TEXT("Content-Type"), TEXT("application/json")).Header(TEXT("access_token"), mToken);
	Request.Body = mDocumentBytes;
	Request.Timeout(float(mSession->GetSettings().requestTimeoutSeconds));
	mWire->Motion = KelDM_Wire::Send(Request,
	                                 [Weak = TWeakObjectPtr<UKelDM_SpeakAction>(this)](KelDM_Wire::FOutcome&& Outcome)
	                                 {
		                                 UKelDM_SpeakAction* Action = Weak.Get();
		                                 if (!Action || Action->bFinished)
			                                 return;
		                                 Action->mWire->Motion = KelDM_Wire::FCall();
		                                 Action->HandleMotionAnswer(Outcome);
	                                 });
}

// Sorts the outcome in a fixed order: no answer, token refusal, HTTP error, then the service's own
// result. The token test has to precede the HTTP error test, or a 401 would be handled as a plain
// request error and no new token fetched.
void UKelDM_SpeakAction::HandleMotionAnswer(const KelDM_Wire::FOutcome& Outcome)
{
	const TWeakObjectPtr<UKelDM_SpeakAction> Weak(this);
	// Gives false when no retry was scheduled; the caller then has to fail the action, since
	// nothing else would finish it.
	const auto RetryLater = [this, Weak]
	{
		return mWire->MotionRetry.Schedule(mSession->GetRetryPolicy(), TEXT("KelSpeakRetry"),
		                                   [Weak]
		                                   {
			                                   UKelDM_SpeakAction* Action = Weak.Get();
			                                   if (Action && !Action->bFinished)
				                                   Action->SendMotionRequest();
		                                   });
	};
	if (!Outcome.IsAnswer())
	{
		if (!(KelDM_Wire::FRetryPolicy::IsRetryable(Outcome) && RetryLater()))
			Fail(KelDM_SpeakFailure::Transport,
			     TEXT("the motion request got no answer (refused, unreachable, timed out or cut short)"));
		return;
	}

	const int32 Status = Outcome.Status;
	const FString Body = Outcome.BodyText();
	int32 Code = 0;
	const bool bHasCode = AnswerCode(Body, Code);
	// With 1001 in tokenRefusalCodes, HTTP 200 with "code": 1001 is a refusal, while HTTP 500 with
	// the same body goes on to the HTTP error branch. bHasCode matters because Code starts at 0,
	// and 0 could be in the list.
	if (Status == 401 || (EHttpResponseCodes::IsOk(Status) && bHasCode && mSession->IsTokenRefusalCode(Code)))
	{
		// The session must drop the token first, or StartNetwork would be handed the same one
		// again. bTokenRetried allows one renewal per action, so a service that refuses each new
		// token cannot cause a loop.
		mSession->TokenRefused(mToken);
		if (bTokenRetried)
		{
			Fail(KelDM_SpeakFailure::TokenRefused,
			     FString::Printf(TEXT("the service refused a fresh token (HTTP %d): %s"), Status, *Body));
			return;
		}
		bTokenRetried = true;
		StartNetwork();
		return;
	}
	if (Outcome.Result == KelDM_Wire::EResult::HttpError)
	{
		if (!(KelDM_Wire::FRetryPolicy::IsRetryable(Outcome) && RetryLater()))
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
	// Kept in members so that a download retry can build its requests again without repeating the
	// motion request.
	mAudioUrl = AudioUrl;
	mFaceUrl = FaceUrl;
	mBodyUrl = BodyUrl;
	mAnswerText = Text;
	StartDownload();
}

void UKelDM_SpeakAction::StartDownload()
{
	// As the combined download fetches them: 5 s each.
	TArray<KelDM_Wire::FRequest> Requests;
	// The order audio, face, body is fixed: HandleDownloads names and reads the outcomes by index.
	for (const FString* Url : {&mAudioUrl, &mFaceUrl, &mBodyUrl})
	{
		KelDM_Wire::FRequest Request;
		Request.Url = *Url;
		Request.Timeout(5.0f);
		Request.MaxBodyBytes = FMath::Max<int64>(mSession->GetSettings().downloadMaxBytes, 0);
		Requests.Add(std::move(Request));
	}
	mWire->Downloads = KelDM_Wire::PrepareSet(
	    Requests, nullptr,
	    [Weak = TWeakObjectPtr<UKelDM_SpeakAction>(this)](TArray<KelDM_Wire::FOutcome>&& Outcomes)
	    {
		    UKelDM_SpeakAction* Action = Weak.Get();
		    if (!Action || Action->bFinished)
			    return;
		    Action->mWire->Downloads.Reset();
		    Action->HandleDownloads(std::move(Outcomes));
	    });
	// The set is stored in mWire->Downloads before it is started, so AbandonAll can reach the
	// transfers.
	KelDM_Wire::StartAll(mWire->Downloads);
}

// Goes on to the parses only when no outcome failed. A retry fetches the whole set again, the good
// files included. Face with HTTP 404 and body without an answer give "face (HTTP 404), body (no
// answer)", and one retryable outcome among them is enough to schedule that retry.
void UKelDM_SpeakAction::HandleDownloads(TArray<KelDM_Wire::FOutcome>&& Outcomes)
{
	static const TCHAR* const Names[] = {TEXT("audio"), TEXT("face"), TEXT("body")};
	bool bRetryable = false;
	FString Failed;
	for (int32 I = 0; I < 3 && I < Outcomes.Num(); ++I)
	{
		const KelDM_Wire::FOutcome& Outcome = Outcomes[I];
		if (Outcome.Result == KelDM_Wire::EResult::Ok)
			continue;
		// A file refused for its size is that, not a failure of the transport.
		bRetryable |= KelDM_Wire::FRetryPolicy::IsRetryable(Outcome);
		const FString Why =
		    Outcome.Result == KelDM_Wire::EResult::TooLarge
		        ? FString::Printf(TEXT("larger than %lld bytes"), (long long)mSession->GetSettings().downloadMaxBytes)
		    : Outcome.Status == 0 ? FString(TEXT("no answer"))
		                          : FString::Printf(TEXT("HTTP %d"), Outcome.Status);
		Failed += FString::Printf(TEXT("%s%s (%s)"), Failed.IsEmpty() ? TEXT("") : TEXT(", "), Names[I], *Why);
	}
	if (!Failed.IsEmpty())
	{
		const TWeakObjectPtr<UKelDM_SpeakAction> Weak(this);
		if (!bRetryable || !mWire->DownloadRetry.Schedule(mSession->GetRetryPolicy(), TEXT("KelSpeakRetry"),
		                                                  [Weak]
		                                                  {
			                                                  UKelDM_SpeakAction* Action = Weak.Get();
			                                                  if (Action && !Action->bFinished)
				                                                  Action->StartDownload();
		                                                  }))
			Fail(KelDM_SpeakFailure::Download, FString(TEXT("could not download ")) + Failed);
		return;
	}

	// The bytes are copied out of the responses, and the cache entry made,
	// off the game thread; the parses start from there.
	auto Payload = std::make_shared<FPayload>();
	Payload->Answer = mAnswerText;
	// Read here so that the worker thread does not have to touch the session.
	const bool bCache = mSession->GetCache() != nullptr;
	Async(EAsyncExecution::ThreadPool,
	      [Outcomes = std::move(Outcomes), Payload, bCache, Weak = TWeakObjectPtr<UKelDM_SpeakAction>(this)]() mutable
	      {
		      Payload->Audio = Outcomes[0].Body();
		      Payload->FaceBytes = Outcomes[1].Body();
		      Payload->BodyBytes = Outcomes[2].Body();
		      // The entry gets its own copies, since StartParse moves the payload's documents into
		      // the parsers.
		      if (bCache)
		      {
			      const auto AsString = [](const TArray<uint8>& Bytes)
			      { return std::string(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num())); };
			      auto Entry = std::make_shared<FKelCachedMotion>();
			      Entry->Audio = Payload->Audio;
			      Entry->Face = AsString(Payload->FaceBytes);
			      Entry->Body = AsString(Payload->BodyBytes);
			      Entry->Answer = Payload->Answer;
			      Payload->Entry = std::move(Entry);
		      }
		      // The responses go here, not on the game thread.
		      Outcomes.Empty();
		      AsyncTask(ENamedThreads::GameThread,
		                [Payload = std::move(Payload), Weak]() mutable
		                {
			                // The weak pointer is resolved only here, back on the game thread; if
			                // the action has ended, the payload is simply dropped.
			                if (UKelDM_SpeakAction* Action = Weak.Get())
				                if (!Action->bFinished)
					                Action->StartParse(std::move(Payload), false);
		                });
	      });
}

// Hands both documents to the parsers and leaves audio and answer in mPayload for Succeed. A fresh
// download goes into the cache first; an entry that came from the cache is not written back.
void UKelDM_SpeakAction::StartParse(std::shared_ptr<FPayload> Payload, bool bFromCache)
{
	bServedFromCache = bFromCache;
	FKelMotionCache* Cache = mSession->GetCache();
	if (!bFromCache && Cache && Payload->Entry)
	{
		// Stored now, dropped again if a document does not parse; the
		// entry's save is one atomic replacement.
		Cache->Store(mCacheKey, std::move(Payload->Entry));
	}
	Payload->Entry.reset();
	mPayload = Payload;
	// Set before either parse starts, so that a result cannot be counted against an old value.
	mParsesPending = 2;
	mParseError.Reset();
	const TWeakObjectPtr<UKelDM_SpeakAction> Weak(this);
	KelMotion::FMotionDocument FaceDocument = bFromCache ? KelMotion::FMotionDocument(std::move(Payload->Face))
	                                                     : KelMotion::FMotionDocument(std::move(Payload->FaceBytes));
	KelMotion::FMotionDocument BodyDocument = bFromCache ? KelMotion::FMotionDocument(std::move(Payload->Body))
	                                                     : KelMotion::FMotionDocument(std::move(Payload->BodyBytes));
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
		                                    // The face error wins whichever result comes first:
		                                    // the face callback overwrites mParseError, this one
		                                    // fills it only when empty.
		                                    if (Result.bParsed)
			                                    Action->mBodyData = std::move(Result.Record);
		                                    else if (Action->mParseError.IsEmpty())
			                                    Action->mParseError = TEXT("body document: ") + Result.Error;
		                                    Action->ParseArrived();
	                                    });
}

// Runs once for each parse: the first call lowers the count from 2 to 1 and returns, the second
// reaches 0 and decides. Waiting for both even after an error means that no old result can arrive
// during a refetch.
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
	// The refetched documents reach StartParse with bFromCache false, so a second parse error
	// falls through to Fail; bCacheRetried limits the refetch to one in any case.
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

// Ends an action at any stage, also before Activate, and still broadcasts OnFailure, with the
// reason Cancelled. Once the action has finished it does nothing, so a listener may call it.
void UKelDM_SpeakAction::Cancel()
{
	if (bFinished)
		return;
	// The transfers end now; their completions are dropped.
	mWire->AbandonAll();
	Fail(KelDM_SpeakFailure::Cancelled, TEXT("cancelled"));
}

void UKelDM_SpeakAction::Succeed()
{
	// RemoveFromRoot and SetReadyToDestroy give up references that hold the action, yet the
	// broadcast and the steps after it still use its members.
	const TStrongObjectPtr<UKelDM_SpeakAction> KeepAlive(this);
	bFinished = true;
	const std::shared_ptr<FPayload> Payload = std::move(mPayload);
	const FString Answer = Payload->Answer;
	// Everything is released before the broadcast, so a listener meets an action that is already
	// finished and can start another.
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
	// The moved-from records are put back into a defined empty state.
	mFaceData = FKelFaceData();
	mBodyData = FKelBodyData();
}

void UKelDM_SpeakAction::Fail(KelDM_SpeakFailure Reason, const FString& Text)
{
	const TStrongObjectPtr<UKelDM_SpeakAction> KeepAlive(this);
	bFinished = true;
	UKelDM_MotionSession* Session = mSession.Get();
	// Redacted while the session is still held, because ReleaseAll lets it go. Without a session
	// there is no redactor, so an empty text is reported in place of the raw one.
	const FString Safe = Session ? Session->Redact(Text) : FString();
	if (Reason != KelDM_SpeakFailure::Cancelled)
		KelDM_Log::printString(
		    FString::Printf(TEXT("uniqueId:0x%02X, MotionSession: %s: %s"), GetUniqueID(), FailureName(Reason), *Safe));
	// A nonzero ticket means the session may still have this action queued; the wait must be
	// withdrawn before ReleaseAll resets mSession.
	if (Session && mTokenTicket != 0)
		Session->CancelTokenWait(mTokenTicket);
	mTokenTicket = 0;
	mPayload.reset();
	ReleaseAll();
	RemoveFromRoot();
	SetReadyToDestroy();
	OnFailure.Broadcast(FKelFaceData(), FKelBodyData(), TArray<uint8>(), FString(), Reason, Safe);
	mFaceData = FKelFaceData();
	mBodyData = FKelBodyData();
}

// Shared end of Succeed and Fail. Afterwards mSession is empty, and the steps that dereference it
// rely on the bFinished test in the callbacks, so both callers set that flag first.
void UKelDM_SpeakAction::ReleaseAll()
{
	mWire->AbandonAll();
	mToken.Reset();
	mSession.Reset();
}

/*
 * Holds the settings, credentials, optional motion cache and access token that speak actions
 * share, so that simultaneous callers cause one token request instead of one each. A caller asks
 * through RequestToken and either gets the held token at once or is queued until StartTokenRequest
 * has an answer or runs out of retries; FinishTokenWait then passes the same result to the whole
 * queue. A token is dropped when its lifetime ends, the credentials change or a caller reports it
 * refused. Secrets and tokens are registered with the redactor as they arrive.
 */
#include "KelDM_MotionSession.h"

#include "HAL/PlatformTime.h"
#include "Http/KelDM_AppToken.h"
#include "Http/KelDM_Wire.h"
#include "KelDM_MotionCache.h"
#include "KelDM_ServiceSettings.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "UObject/StrongObjectPtr.h"

namespace
{
FString ConfigValue(const TCHAR* Key)
{
	FString Value;
	if (GConfig)
		GConfig->GetString(KelDM_Settings::ServiceSection, Key, Value, GGameIni);
	return Value;
}
} // namespace

// The token request in flight and its retries.
struct UKelDM_MotionSession::FTokenFetch
{
	KelDM_Wire::FCall Call;
	KelDM_Wire::FRetry Retry;
};

UKelDM_MotionSession::UKelDM_MotionSession() = default;

UKelDM_MotionSession::~UKelDM_MotionSession()
{
	if (mTokenFetch)
		mTokenFetch->Call.Abandon();
}

UKelDM_MotionSession* UKelDM_MotionSession::CreateMotionSession(const FKelAPIConfig& apiConfig, KelRegion region,
                                                                const FKelMotionSessionSettings& settings)
{
	UKelDM_MotionSession* Session = NewObject<UKelDM_MotionSession>(GetTransientPackage());
	Session->mApi = apiConfig;
	Session->mRegion = region;
	Session->mSettings = settings;
	// Settings are brought into range once, and later code reads these copies: 25 retries become
	// 10, -1 becomes 0, and a timeout of 0 becomes 1 second.
	Session->mSettings.maxRetries = FMath::Clamp(settings.maxRetries, 0, 10);
	Session->mSettings.retryDelaySeconds = FMath::Clamp(settings.retryDelaySeconds, 0.0f, 60.0f);
	Session->mSettings.requestTimeoutSeconds = FMath::Max(settings.requestTimeoutSeconds, 1);
	Session->SetCredentials(ConfigValue(TEXT("AppId")), ConfigValue(TEXT("AppSecret")));
	if (settings.useCache)
	{
		const FString Dir = settings.cacheDir.IsEmpty()
		                        ? FPaths::Combine(FPaths::ProjectDir(), TEXT("Saved"), TEXT("KelMotionCache"))
		                        : settings.cacheDir;
		Session->mCache = MakeShared<FKelMotionCache>(Dir, FMath::Max<int64>(settings.cacheMaxBytes, 0));
	}
	return Session;
}

void UKelDM_MotionSession::SetCredentials(const FString& appid, const FString& secret)
{
	mAppId = appid;
	mSecret = secret;
	// The secret is registered before a request can carry it. A held token belongs to the previous
	// credentials, so it goes too.
	mRedactor.Add(secret);
	ForgetToken();
}

void UKelDM_MotionSession::ForgetToken()
{
	mToken.Reset();
	mTokenAcquiredAt = 0.0;
}

FString UKelDM_MotionSession::GetTokenUrl() const
{
	return mRegion == KelRegion::ZH_CN ? mApi.TokenAPI_ZH_CN : mApi.TokenAPI_EN_US;
}

FString UKelDM_MotionSession::GetMotionUrl(KelJsonDataType Kind) const
{
	const bool bZh = mRegion == KelRegion::ZH_CN;
	switch (Kind)
	{
	case KelJsonDataType::VoiceBroadcast:
		return bZh ? mApi.VoiceBroadcastMotionAPI_ZH_CN : mApi.VoiceBroadcastMotionAPI_EN_US;
	case KelJsonDataType::TextBroadcast:
		return bZh ? mApi.TextBroadcastMotionAPI_ZH_CN : mApi.TextBroadcastMotionAPI_EN_US;
	default:
		return bZh ? mApi.AnswerCollectAPI_ZH_CN : mApi.AnswerCollectAPI_EN_US;
	}
}

bool UKelDM_MotionSession::IsCached(const FString& CacheKey) const
{
	return mCache.IsValid() && mCache->Contains(CacheKey);
}

int64 UKelDM_MotionSession::GetCacheBytes() const
{
	return mCache.IsValid() ? mCache->GetTotalBytes() : 0;
}

// Scans the comma-separated list in place. For "401, -12" it collects 401, compares at the comma,
// skips the space, notes the minus, collects 12 and compares -12 with Code. An item without digits
// matches nothing.
bool UKelDM_MotionSession::IsTokenRefusalCode(int32 Code) const
{
	const FString& Codes = mSettings.tokenRefusalCodes;
	int32 Value = 0;
	bool bDigits = false;
	bool bNegative = false;
	for (int32 I = 0; I <= Codes.Len(); ++I)
	{
		// One comma is supplied past the end so that the last number is compared too.
		const TCHAR C = I < Codes.Len() ? Codes[I] : u',';
		// No digit is taken once Value reaches 100000000, which limits it to 999999999 and keeps
		// the arithmetic inside int32.
		if (C >= u'0' && C <= u'9' && Value < 100000000)
		{
			Value = Value * 10 + int32(C - u'0');
			bDigits = true;
		}
		else if (C == u'-' && !bDigits)
			bNegative = true;
		else if (C == u',')
		{
			if (bDigits && (bNegative ? -Value : Value) == Code)
				return true;
			Value = 0;
			bDigits = bNegative = false;
		}
	}
	return false;
}

KelDM_Wire::FRetryPolicy UKelDM_MotionSession::GetRetryPolicy() const
{
	KelDM_Wire::FRetryPolicy Policy;
	Policy.MaxRetries = mSettings.maxRetries;
	Policy.FirstDelaySeconds = mSettings.retryDelaySeconds;
	return Policy;
}

// Answers inside the call and returns 0 when a token is held; otherwise queues the callback and
// returns a ticket for CancelTokenWait. Callers must be ready for OnToken to run before they have
// the return value.
int32 UKelDM_MotionSession::RequestToken(FKelOnSessionToken OnToken)
{
	const double Lifetime = double(mSettings.tokenLifetimeSeconds);
	// A lifetime of zero or less turns expiry by age off. With 3600, a token acquired at second
	// 100 is dropped by the first request at or after second 3700.
	if (!mToken.IsEmpty() && Lifetime > 0.0 && FPlatformTime::Seconds() - mTokenAcquiredAt >= Lifetime)
		ForgetToken();
	if (!mToken.IsEmpty())
	{
		FKelSessionToken Held;
		Held.bOk = true;
		Held.Token = mToken;
		OnToken(Held);
		return 0;
	}
	const int32 Ticket = ++mLastTicket;
	mTokenWaiters.Add(TPair<int32, FKelOnSessionToken>{Ticket, std::move(OnToken)});
	if (!bTokenPending)
	{
		bTokenPending = true;
		if (!mTokenFetch)
			mTokenFetch = MakeShared<FTokenFetch>();
		mTokenFetch->Retry.Reset();
		StartTokenRequest();
	}
	return Ticket;
}

// Removes only the waiter; the request goes on, and its token is still stored for later callers.
void UKelDM_MotionSession::CancelTokenWait(int32 Ticket)
{
	for (int32 I = mTokenWaiters.Num() - 1; I >= 0; --I)
		if (mTokenWaiters[I].Key == Ticket)
			mTokenWaiters.RemoveAt(I);
}

// Forgets the token only if it is still the held one. Two actions may both report token A; if B
// has arrived in between, the second report leaves B in place.
void UKelDM_MotionSession::TokenRefused(const FString& Token)
{
	// Tokens are compared exactly (the engine's operator== ignores case).
	if (mToken.Equals(Token, ESearchCase::CaseSensitive))
		ForgetToken();
}

void UKelDM_MotionSession::StartTokenRequest()
{
	++mNumTokenRequests;
	const KelDM_Http::FTokenQuery Query =
	    KelDM_Http::MakeTokenQuery(GetTokenUrl(), mAppId, mSecret, TEXT("GET"), mSettings.requestTimeoutSeconds);
	KelDM_Http::NoteTokenQuery(Query, mRedactor);

	const TWeakObjectPtr<UKelDM_MotionSession> Weak(this);
	mTokenFetch->Call = KelDM_Wire::Send(
	    Query.Request,
	    [Weak](KelDM_Wire::FOutcome&& Outcome)
	    {
		    UKelDM_MotionSession* Self = Weak.Get();
		    if (!Self)
			    return;
		    // A waiter run by FinishTokenWait may release the last outside reference to the
		    // session while this lambda is still working on it.
		    const TStrongObjectPtr<UKelDM_MotionSession> KeepAlive(Self);
		    Self->mTokenFetch->Call = KelDM_Wire::FCall();
		    const FString Body = Outcome.BodyText();
		    const KelDM_Http::FTokenAnswer Answer = KelDM_Http::ReadTokenAnswer(Outcome, Body);
		    if (Answer.bAccepted && !Answer.Token.IsEmpty())
		    {
			    Self->mToken = Answer.Token;
			    Self->mTokenAcquiredAt = FPlatformTime::Seconds();
			    Self->mRedactor.Add(Self->mToken);
			    FKelSessionToken Result;
			    Result.bOk = true;
			    Result.Token = Self->mToken;
			    Self->FinishTokenWait(Result);
			    return;
		    }
		    // The waiters hear of a failure only when no retry was scheduled. Until then
		    // bTokenPending stays true, so new callers join the queue.
		    if (KelDM_Wire::FRetryPolicy::IsRetryable(Outcome) &&
		        Self->mTokenFetch->Retry.Schedule(Self->GetRetryPolicy(), TEXT("KelMotionSessionTokenRetry"),
		                                          [Weak]
		                                          {
			                                          if (UKelDM_MotionSession* Live = Weak.Get())
				                                          Live->StartTokenRequest();
		                                          }))
			    return;
		    // No answer at all, after the retries, is the transport's failure;
		    // any answer without a token is a refusal.
		    FKelSessionToken Result;
		    Result.bNoAnswer = Outcome.Result == KelDM_Wire::EResult::NoAnswer;
		    Result.Error =
		        Result.bNoAnswer
		            ? FString(TEXT("the token request got no answer (refused, unreachable, timed out or cut short)"))
		            : Self->Redact(Answer.EventText);
		    Self->FinishTokenWait(Result);
	    });
}

// Clears the flag and takes the list out before the callbacks run, because a waiter may call
// RequestToken again: it then enters a new list instead of changing the one being walked. A ticket
// cancelled during the walk is no longer found, so its callback still runs.
void UKelDM_MotionSession::FinishTokenWait(const FKelSessionToken& Result)
{
	bTokenPending = false;
	TArray<TPair<int32, FKelOnSessionToken>> Waiters = std::move(mTokenWaiters);
	mTokenWaiters.Reset();
	for (const TPair<int32, FKelOnSessionToken>& Waiter : Waiters)
		Waiter.Value(Result);
}

#include "KelDM_MotionSession.h"

#include "Containers/Ticker.h"
#include "Documents/KelDM_ServiceSettings.h"
#include "HAL/PlatformTime.h"
#include "KelDM_HttpRequest.h"
#include "KelDM_Log.h"
#include "KelDM_MotionCache.h"
#include "KelDM_SpeakAction.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "UObject/StrongObjectPtr.h"

namespace
{
constexpr const TCHAR* RequestErrorPrefix = TEXT("request error, response code:");

FString ConfigValue(const TCHAR* Key)
{
	FString Value;
	if (GConfig)
		GConfig->GetString(KelDM_Settings::ServiceSection, Key, Value, GGameIni);
	return Value;
}

// The status in a request object's failure text, -1 when the text is not one.
int32 FailureStatus(const FString& Text)
{
	const FString Prefix(RequestErrorPrefix);
	if (!Text.StartsWith(Prefix, ESearchCase::CaseSensitive))
		return -1;
	const FString Digits = Text.Mid(Prefix.Len());
	int32 Status = 0;
	for (int32 I = 0; I < Digits.Len(); ++I)
	{
		if (Digits[I] < u'0' || Digits[I] > u'9' || Status > 100000)
			return -1;
		Status = Status * 10 + int32(Digits[I] - u'0');
	}
	return Digits.IsEmpty() ? -1 : Status;
}
} // namespace

UKelDM_MotionSession::UKelDM_MotionSession() = default;
UKelDM_MotionSession::~UKelDM_MotionSession() = default;

UKelDM_MotionSession* UKelDM_MotionSession::CreateMotionSession(const FKelAPIConfig& apiConfig, KelRegion region,
                                                                const FKelMotionSessionSettings& settings)
{
	UKelDM_MotionSession* Session = NewObject<UKelDM_MotionSession>(GetTransientPackage());
	Session->mApi = apiConfig;
	Session->mRegion = region;
	Session->mSettings = settings;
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

bool UKelDM_MotionSession::IsTokenRefusalCode(int32 Code) const
{
	const FString& Codes = mSettings.tokenRefusalCodes;
	int32 Value = 0;
	bool bDigits = false;
	bool bNegative = false;
	for (int32 I = 0; I <= Codes.Len(); ++I)
	{
		const TCHAR C = I < Codes.Len() ? Codes[I] : u',';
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

void UKelDM_MotionSession::RequestToken(UKelDM_SpeakAction* Waiter)
{
	const double Lifetime = double(mSettings.tokenLifetimeSeconds);
	if (!mToken.IsEmpty() && Lifetime > 0.0 && FPlatformTime::Seconds() - mTokenAcquiredAt >= Lifetime)
		ForgetToken();
	if (!mToken.IsEmpty())
	{
		Waiter->OnTokenReady(mToken);
		return;
	}
	mTokenWaiters.Add(TWeakObjectPtr<UKelDM_SpeakAction>(Waiter));
	if (!bTokenPending)
	{
		bTokenPending = true;
		mTokenAttempt = 0;
		StartTokenRequest();
	}
}

void UKelDM_MotionSession::CancelTokenWait(UKelDM_SpeakAction* Waiter)
{
	const TWeakObjectPtr<UKelDM_SpeakAction> Weak(Waiter);
	for (int32 I = mTokenWaiters.Num() - 1; I >= 0; --I)
		if (mTokenWaiters[I] == Weak)
			mTokenWaiters.RemoveAt(I);
}

void UKelDM_MotionSession::TokenRefused(const FString& Token)
{
	// Tokens are compared exactly (the engine's operator== ignores case).
	if (mToken.Equals(Token, ESearchCase::CaseSensitive))
		ForgetToken();
}

void UKelDM_MotionSession::StartTokenRequest()
{
	++mNumTokenRequests;
	mTokenRequest = UKelDM_HttpRequest::CreateHttpRequest();
	mTokenRequest->OnGetAppTokenCompleted.AddDynamic(this, &UKelDM_MotionSession::HandleToken);
	mTokenRequest->GetAppToken(GetTokenUrl(), mAppId, mSecret, KelDM_HttpVerb::GET, false,
	                           mSettings.requestTimeoutSeconds);
}

void UKelDM_MotionSession::HandleToken(bool requestRet, const FString& responseStr)
{
	const TStrongObjectPtr<UKelDM_MotionSession> KeepAlive(this);
	mTokenRequest = nullptr;
	// The request object answers the whole text when it found no token.
	const bool bToken =
	    requestRet && !responseStr.IsEmpty() && !responseStr.StartsWith(TEXT("{")) && !responseStr.Contains(TEXT("\""));
	if (bToken)
	{
		mToken = responseStr;
		mTokenAcquiredAt = FPlatformTime::Seconds();
		mRedactor.Add(mToken);
		FinishTokenWait(true, mToken, KelDM_SpeakFailure::None);
		return;
	}
	const int32 Status = requestRet ? -1 : FailureStatus(responseStr);
	const bool bRetryable = Status == 0 || Status >= 500;
	if (bRetryable && mTokenAttempt < mSettings.maxRetries)
	{
		const float Delay = mSettings.retryDelaySeconds * float(1 << mTokenAttempt);
		++mTokenAttempt;
		FTSTicker::GetCoreTicker().AddTicker(TEXT("KelMotionSessionTokenRetry"), Delay,
		                                     [Weak = TWeakObjectPtr<UKelDM_MotionSession>(this)](float)
		                                     {
			                                     if (UKelDM_MotionSession* Live = Weak.Get())
				                                     Live->StartTokenRequest();
			                                     return false;
		                                     });
		return;
	}
	// No answer at all, after the retries, is the transport's failure; any
	// answer without a token is a refusal.
	if (Status == 0)
		FinishTokenWait(false, TEXT("the token request got no answer (refused, unreachable, timed out or cut short)"),
		                KelDM_SpeakFailure::Transport);
	else
		FinishTokenWait(false, Redact(responseStr), KelDM_SpeakFailure::TokenRefused);
}

void UKelDM_MotionSession::FinishTokenWait(bool bOk, const FString& Text, KelDM_SpeakFailure Reason)
{
	bTokenPending = false;
	TArray<TWeakObjectPtr<UKelDM_SpeakAction>> Waiters = std::move(mTokenWaiters);
	mTokenWaiters.Reset();
	for (const TWeakObjectPtr<UKelDM_SpeakAction>& Weak : Waiters)
	{
		UKelDM_SpeakAction* Waiter = Weak.Get();
		if (!Waiter)
			continue;
		if (bOk)
			Waiter->OnTokenReady(Text);
		else
			Waiter->OnTokenFailed(Reason, Text);
	}
}

// UKelDM_MotionSession: what the utterances of one digital human share: the
// service's endpoints and region, the application's credentials, the voice,
// face and body settings of the request documents, one access token, and
// the on-disk cache of motions already fetched. Utterances are started with
// the latent actions of KelDM_SpeakAction.h (Speak, SpeakAudio); the session
// itself sends nothing until one of them asks.
//
// Use: CreateMotionSession(apiConfig, region, settings); the application id
// and secret come from the game configuration,
//
//   [/Script/KelUtilsTools.KelServiceSettings]     (Config/DefaultGame.ini)
//   AppId=...
//   AppSecret=...
//
// read when the session is made (GConfig->GetString(..., GGameIni)), unless
// SetCredentials replaces them. The secret is kept in memory only; no log
// line, error text or script-visible field ever shows it, nor any token (the
// session's redactor, KelDM_Redaction.h, blanks every form of them in the
// texts it hands out).
//
// Token lifecycle. One token per session, fetched with the token request
// object (UKelDM_HttpRequest::GetAppToken) when an utterance needs one and
// none is held, or when the one held is older than tokenLifetimeSeconds.
// Utterances that need a token while it is being fetched wait for that one
// fetch. A token the service refuses (HTTP 401, or an answer whose "code" is
// listed in tokenRefusalCodes) is dropped, and the utterance fetches a new
// one and sends its request once more; a second refusal fails it. A token
// request that gets no answer or a 5xx is retried with backoff as below; any
// other failure of it fails every waiting utterance as a token refusal.
//
// Retries. Transport failures (no response) and 5xx answers of the token
// request, the motion request and the downloads are retried up to
// maxRetries times each, after retryDelaySeconds, doubled at each retry
// (ticker time, FTSTicker). 4xx answers and service refusals are not
// retried, nor is a download whose file passes downloadMaxBytes.
//
// Cache (useCache). The motion of an utterance is kept under cacheDir
// (default: the project's Saved/KelMotionCache), keyed by the SHA-1 of the
// endpoint kind and the request document, which holds the text and every
// setting. Entries are written whole (a new file moved onto the entry's
// name) once all three files arrived; each carries a digest of its content,
// and an entry that is unreadable, fails its digest or whose documents do not
// parse is dropped and fetched again. The total size on disk is kept at or
// below cacheMaxBytes by dropping the least recently used entries. The index
// of entries and their order of use is a file beside them ("index.txt").
// Several processes may share the folder (KelDM_MotionCache.h says how). All
// cache file work runs on the engine's thread pool; the game thread only
// hands over.
//
// Lifetime: an ordinary object (not pinned); every pending utterance holds
// its session. Game thread only.
#pragma once

#include "CoreMinimal.h"
#include "KelDM_BpFuncLib.h"
#include "KelDM_Redaction.h"
#include "KelUtilsTools.h"
#include "UObject/Object.h"

#include <memory>

#include "KelDM_MotionSession.generated.h"

enum class KelDM_SpeakFailure : uint8;
class UKelDM_HttpRequest;
class UKelDM_SpeakAction;
class FKelMotionCache;

// The request documents' settings and the session's own. Field names and
// defaults of the document settings are those of the document builders'
// parameters (UKelDM_BpFuncLib::MakeJsonTextBroadcastMotion and its kin).
USTRUCT(BlueprintType)
struct FKelMotionSessionSettings
{
	GENERATED_BODY()

	// ---- Voice ----
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	FString audio_format = TEXT("wav");
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	FString tts_voice_name = TEXT("aixia");
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	int32 tts_speed = 50;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	int32 tts_volume = 50;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	int32 tts_fm = 50;
	// Voice broadcast only.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	int32 is_cache = 0;

	// ---- Face ----
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Face")
	int32 face_type = 1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Face")
	FString face_gender = TEXT("male");
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Face")
	int32 face_tag = 0;

	// ---- Body ----
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	int32 body_motion = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	int32 body_filter_window = 15;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	int32 body_filter_order = 3;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	bool body_fixed_hips = false;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	int32 body_head_x_rot = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	bool body_compress = false;

	// ---- Session ----
	// Speak asks the answer-collection endpoint (the service answers the
	// text and speaks the answer) instead of the text-broadcast one.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Session")
	bool answerCollect = false;
	// A token older than this is fetched again before use; 0 or less: kept
	// until the service refuses it.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Session")
	float tokenLifetimeSeconds = 3600.0f;
	// Answer codes that mean the token was refused, comma-separated.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Session")
	FString tokenRefusalCodes = TEXT("10002");
	// Retries of each request after a transport failure or a 5xx (0 to 10).
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Session")
	int32 maxRetries = 2;
	// Delay before the first retry, doubled for each further one (0 to 60 s).
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Session")
	float retryDelaySeconds = 0.25f;
	// Time-out of the token and motion requests, seconds (the downloads keep
	// the combined download's own 5 s).
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Session")
	int32 requestTimeoutSeconds = 5;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Session")
	bool useCache = true;
	// Empty: the project's Saved/KelMotionCache.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Session")
	FString cacheDir;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Session")
	int64 cacheMaxBytes = 256 * 1024 * 1024;
	// The largest file a download of an utterance takes (bytes; 0: no limit).
	// A larger one fails the utterance as Download, without a retry.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Session")
	int64 downloadMaxBytes = 256 * 1024 * 1024;
};

UCLASS(BlueprintType, Category = "KelDM_Functions|MotionSession")
class KELUTILSTOOLS_API UKelDM_MotionSession : public UObject
{
	GENERATED_BODY()

public:
	UKelDM_MotionSession();
	~UKelDM_MotionSession() override;

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|MotionSession")
	static UKelDM_MotionSession* CreateMotionSession(const FKelAPIConfig& apiConfig, KelRegion region,
	                                                 const FKelMotionSessionSettings& settings);

	// Replaces the application id and secret of the configuration; the token
	// held is dropped.
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|MotionSession")
	void SetCredentials(const FString& appid, const FString& secret);

	// Drops the token held, so that the next utterance fetches one.
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|MotionSession")
	void ForgetToken();

	// ---- Native ----
	const FKelMotionSessionSettings& GetSettings() const { return mSettings; }
	// The endpoint of the token request and of each document kind, by region.
	FString GetTokenUrl() const;
	FString GetMotionUrl(KelJsonDataType Kind) const;
	// Token requests sent so far (retries included).
	int32 GetNumTokenRequests() const { return mNumTokenRequests; }
	// An application id and a secret are set (from the configuration or
	// SetCredentials).
	bool HasCredentials() const { return !mAppId.IsEmpty() && !mSecret.IsEmpty(); }
	// Text with no form of the secret or of any token of this session left.
	FString Redact(const FString& Text) const { return mRedactor.Blank(Text); }
	// Whether an answer code names a refused token (tokenRefusalCodes).
	bool IsTokenRefusalCode(int32 Code) const;
	// Null when the session keeps no cache.
	FKelMotionCache* GetCache() const { return mCache.Get(); }
	// Whether the cache lists an entry of that key, and the bytes it holds.
	bool IsCached(const FString& CacheKey) const;
	int64 GetCacheBytes() const;

	// For the actions: calls Waiter->OnTokenReady(token) once a usable token
	// is held (at once when one is), or Waiter->OnTokenFailed(reason, text):
	// Transport when the token request got no answer after its retries,
	// TokenRefused for any answer without a token.
	void RequestToken(UKelDM_SpeakAction* Waiter);
	// Stops waiting for the token.
	void CancelTokenWait(UKelDM_SpeakAction* Waiter);
	// The service refused Token: it is dropped unless a newer one is held.
	void TokenRefused(const FString& Token);

private:
	UFUNCTION()
	void HandleToken(bool requestRet, const FString& responseStr);
	void StartTokenRequest();
	void FinishTokenWait(bool bOk, const FString& Text, KelDM_SpeakFailure Reason);

	FKelAPIConfig mApi;
	KelRegion mRegion = KelRegion::EN_US;
	FKelMotionSessionSettings mSettings;
	FString mAppId;
	FString mSecret;
	KelDM_Http::FKelRedactor mRedactor;

	FString mToken;
	double mTokenAcquiredAt = 0.0;
	bool bTokenPending = false;
	int32 mTokenAttempt = 0;
	int32 mNumTokenRequests = 0;
	TArray<TWeakObjectPtr<UKelDM_SpeakAction>> mTokenWaiters;
	// The request object of the token request in flight.
	UKelDM_HttpRequest* mTokenRequest = nullptr;

	// Shared, not unique: the class's generated code then needs no complete
	// cache type.
	TSharedPtr<FKelMotionCache> mCache;
};

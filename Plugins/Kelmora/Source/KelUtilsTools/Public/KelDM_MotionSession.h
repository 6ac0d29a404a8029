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
// Token lifecycle. One token per session, fetched with the token request of
// the script's request object (UKelDM_HttpRequest::GetAppToken, the same
// query and the same "mContent:" line) when an utterance needs one and none
// is held, or when the one held is older than tokenLifetimeSeconds.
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
#include "KelDM_DocumentDefaults.h"
#include "KelDM_Redaction.h"
#include "KelUtilsTools.h"
#include "Templates/Function.h"
#include "UObject/Object.h"

#include <memory>

#include "KelDM_MotionSession.generated.h"

class FKelMotionCache;
namespace KelDM_Wire
{
struct FRetryPolicy;
} // namespace KelDM_Wire

// What a session hands an action that asked for its token.
struct FKelSessionToken
{
	// A usable token is held: Token.
	bool bOk = false;
	FString Token;
	// No token: bNoAnswer when the token request got no answer after its
	// retries, else the service refused it or answered without a token;
	// Error says so, with no form of the secret or of a token in it.
	bool bNoAnswer = false;
	FString Error;
};

using FKelOnSessionToken = TFunction<void(const FKelSessionToken& Token)>;

// The request documents' settings and the session's own. Field names of the
// document settings are those of the document builders' parameters
// (UKelDM_BpFuncLib::MakeJsonTextBroadcastMotion and its kin); their
// defaults are KelDM_DocumentDefaults.h's, as the builders' are.
USTRUCT(BlueprintType)
struct FKelMotionSessionSettings
{
	GENERATED_BODY()

	// ---- Voice ----
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	FString audio_format = KelDM_Defaults::AudioFormat;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	FString tts_voice_name = KelDM_Defaults::TtsVoiceName;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	int32 tts_speed = KelDM_Defaults::TtsSpeed;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	int32 tts_volume = KelDM_Defaults::TtsVolume;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	int32 tts_fm = KelDM_Defaults::TtsFm;
	// Voice broadcast only.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Voice")
	int32 is_cache = KelDM_Defaults::IsCache;

	// ---- Face ----
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Face")
	int32 face_type = KelDM_Defaults::FaceType;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Face")
	FString face_gender = KelDM_Defaults::FaceGender;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Face")
	int32 face_tag = KelDM_Defaults::FaceTag;

	// ---- Body ----
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	int32 body_motion = KelDM_Defaults::BodyMotion;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	int32 body_filter_window = KelDM_Defaults::BodyFilterWindow;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	int32 body_filter_order = KelDM_Defaults::BodyFilterOrder;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	bool body_fixed_hips = KelDM_Defaults::BodyFixedHips;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	int32 body_head_x_rot = KelDM_Defaults::BodyHeadXRot;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Body")
	bool body_compress = KelDM_Defaults::BodyCompress;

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

	// The retries of the session's requests and of its actions'
	// (maxRetries, retryDelaySeconds; KelDM_Wire.h).
	KelDM_Wire::FRetryPolicy GetRetryPolicy() const;

	// For the actions: calls OnToken once, with a usable token as soon as
	// one is held (inside this call when one is), or with why there is
	// none. Returns the wait's ticket (0 when OnToken was called at once).
	// OnToken captures its action weakly.
	int32 RequestToken(FKelOnSessionToken OnToken);
	// Stops the wait of Ticket; OnToken is not called.
	void CancelTokenWait(int32 Ticket);
	// The service refused Token: it is dropped unless a newer one is held.
	void TokenRefused(const FString& Token);

private:
	struct FTokenFetch;

	void StartTokenRequest();
	void FinishTokenWait(const FKelSessionToken& Result);

	FKelAPIConfig mApi;
	KelRegion mRegion = KelRegion::EN_US;
	FKelMotionSessionSettings mSettings;
	FString mAppId;
	FString mSecret;
	KelDM_Http::FKelRedactor mRedactor;

	FString mToken;
	double mTokenAcquiredAt = 0.0;
	bool bTokenPending = false;
	int32 mNumTokenRequests = 0;
	int32 mLastTicket = 0;
	TArray<TPair<int32, FKelOnSessionToken>> mTokenWaiters;
	// The token request in flight and its retries (KelDM_Wire.h).
	TSharedPtr<FTokenFetch> mTokenFetch;

	// Shared, not unique: the class's generated code then needs no complete
	// cache type.
	TSharedPtr<FKelMotionCache> mCache;
};

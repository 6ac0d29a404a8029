// UKelDM_HttpRequest_TTS: asks the service to synthesise speech for a text
// and reports the URLs of the audio file, the face motion document and the
// body motion document.
//
// Use: CreateHttpRequest_TTS, bind OnCompleted, call DoRequest. DoRequest
// stores ShowDebug and sends, to url as given, "POST" with
// "Content-Type: application/json", the speech request document of
// UKelDM_BpFuncLib::TTS_ParamsToJson for the same seven values as UTF-8, and
// a time-out of 5 s; it writes nothing. Game thread only.
//
// Ownership and lifetime are those of UKelDM_HttpRequest: pinned by the
// factory until the first completion, which unpins before it broadcasts;
// the completion is bound weakly, so a request whose object has been
// collected completes silently. Each DoRequest overwrites ShowDebug.
//
// Outcome, OnCompleted(result, audioUrl, faceUrl, bodyUrl):
//  - status 200..206, complete, a JSON object whose "code" (a number,
//    truncated toward zero) is 200: true and "data"/"url", "data"/"faceUrl",
//    "data"/"bodyUrl" (each empty when missing, all empty when "data" is
//    missing or no object);
//  - anything else (no response, transport failure, another status, an
//    unreadable body, another "code", 0 included): false and three empty
//    strings. No error text is delivered.
//
// With ShowDebug, after the broadcast, five Warning lines under KelDM:
// "Response IsValid:<true|false>", "IsSuccess:<transport flag>",
// "ResponseCode:[<status>]" (0 without a response), "ResponseStr:" and the
// body text (empty without a response).
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "KelUtilsTools.h"
#include "UObject/Object.h"

#include "KelDM_HttpRequest_TTS.generated.h"

namespace KelDM_Wire
{
struct FOutcome;
} // namespace KelDM_Wire

DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(FOnRequestTTSCompleted, bool, result, const FString&, audioUrl,
                                              const FString&, faceUrl, const FString&, bodyUrl);

UCLASS(BlueprintType, Category = "KelDM_Functions|UtilsTools")
class KELUTILSTOOLS_API UKelDM_HttpRequest_TTS : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable, Category = "KelDM_Functions|UtilsTools")
	FOnRequestTTSCompleted OnCompleted;
	// Diagnostics switch, set by each DoRequest.
	UPROPERTY(BlueprintReadOnly, Category = "KelDM_Functions|UtilsTools")
	bool ShowDebug = false;

	// A new object in the transient package, pinned until its first completion.
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static UKelDM_HttpRequest_TTS* CreateHttpRequest_TTS();

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void DoRequest(FString url, FString text, FString voiceName, FString speed, FString volume, FString pitch,
	               FString gender, int32 tag, bool inShowDebug);

private:
	void OnRequestCompleted(const KelDM_Wire::FOutcome& Outcome);
};

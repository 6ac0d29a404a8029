// UKelDM_HttpRequest: the script-facing asynchronous HTTP request object, and
// the access-token request of the motion service (GetAppToken).
//
// Use: CreateHttpRequest, bind OnCompleted (or OnGetAppTokenCompleted), call
// one send operation. Every send returns at once; the HTTP layer delivers the
// completion later on the game thread, where the handler broadcasts the
// outcome. Everything here runs on the game thread only.
//
// Ownership and lifetime:
//  - CreateHttpRequest makes the object in the transient package and pins it
//    (AddToRoot). The first completion of ANY request of the object (token
//    requests included) removes the pin before it broadcasts; from then on
//    the object lives as long as something holds it (a TStrongObjectPtr, a
//    script variable). The pin is a flag, not a count.
//  - The object keeps no handle of its engine requests: each send makes a
//    fresh one (KelDM_Wire.h), which the HTTP layer keeps alive until its
//    completion. The completion holds the object weakly: a request whose
//    object has been collected completes without calling anything.
//  - Requests of one object may overlap; each completion broadcasts on its
//    own, in completion order. A later send overwrites mPrintLog, mUrl and
//    mContent for the completions still pending.
//
// Outcomes of DoRequest, DoRequestEasy, DoRequestForm and DoRequestTest
// (OnCompleted(requestRet, responseStr)):
//  - a complete response arrived (ANY status, 404 and 500 included):
//    true and the body decoded from UTF-8;
//  - otherwise (refused, not resolved, timed out, cut short): false and
//    "request error, response code:" + the status in decimal; when no
//    response exists at all the status is 0.
//
// What each send gives the HTTP layer (headers in the order listed):
//  - DoRequest:     POST, "Content-Type: application/json", inURL as given,
//                   the bytes of inRequestBody, 5 s.
//  - DoRequestEasy: verb, "Content-Type: application/json",
//                   "access_token: <token>", inURL as given, content as
//                   UTF-8, timeout s.
//  - DoRequestForm: as DoRequestEasy with Content-Type = Application,
//                   whatever it holds.
//  - DoRequestTest: verb, "Content-Type: application/json", inURL with
//                   leading and trailing white space removed, contentUtf8 as
//                   UTF-8 (it replaces contentBytes, which is set first),
//                   timeoutInSecond s.
// Nothing is escaped or validated; an empty or malformed URL fails in the
// HTTP layer and arrives as a failed completion.
//
// GetAppToken(inURL, appid, secret, verb, printLog, timeout) requests
//   inURL?appid=<A>&secret=<S>&timestamp=<T>&sign=<sha1(A T S)>
// with "Content-Type: application/json" and no body; A and S are
// percent-encoded (RFC 3986 unreserved characters stay as they are, so the
// expected URL-safe ASCII values travel unchanged); the signature is taken
// over the raw UTF-8 values (cut at a first NUL), T is the Unix time in
// milliseconds read once. inURL must not carry a query. Outcome
// (OnGetAppTokenCompleted(requestRet, responseStr)):
//  - status 200..206, complete, a JSON object with "code" 0 and a non-empty
//    "data"/"access_token" string: true and the token;
//  - the same with the token missing or empty: true and the whole text;
//  - a text that is no JSON object, or has no integral "code", or one not 0:
//    false and the whole text;
//  - no response, transport failure, or another status: false and
//    "request error, response code:" + the status (0 without a response).
//
// Diagnostics go to the engine log under KelDM at Warning (KelDM_Log). Lines
// open with "uniqueId:0x%02X" (GetUniqueID()). The start line of
// DoRequestEasy is written always, that of DoRequestForm only with printLog;
// the elapsed-time line of the request handler always, that of the token
// handler only with printLog. No line ever shows the secret, the signature
// or a token: mContent holds the token URL with the values of "secret" and
// "sign" left out, and every line the object prints has every
// "access_token" string value blanked and no form (as it stands,
// JSON-escaped or percent-encoded) of the secret, of a token it sent in the
// "access_token" header or of a token it received (KelDM_Redaction.h). The
// object keeps those values, in memory only, while a request of its own is
// pending.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "KelDM_Redaction.h"
#include "KelUtilsTools.h"
#include "UObject/Object.h"

#include "KelDM_HttpRequest.generated.h"

namespace KelDM_Wire
{
struct FRequest;
struct FOutcome;
} // namespace KelDM_Wire

// Verb of a send operation: GET is sent as "GET", POST as "POST" (and any
// value outside the enum as "POST").
UENUM(BlueprintType)
enum class KelDM_HttpVerb : uint8
{
	GET = 0,
	POST = 1,
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnRequestCompleted, bool, requestRet, const FString&, responseStr);

UCLASS(BlueprintType, Category = "KelDM_Functions|UtilsTools")
class KELUTILSTOOLS_API UKelDM_HttpRequest : public UObject
{
	GENERATED_BODY()

public:
	// Broadcast by the request handler (the four Do* sends).
	UPROPERTY(BlueprintAssignable, Category = "KelDM_Functions|UtilsTools")
	FOnRequestCompleted OnCompleted;
	// Broadcast only by the token handler (GetAppToken).
	UPROPERTY(BlueprintAssignable, Category = "KelDM_Functions|UtilsTools")
	FOnRequestCompleted OnGetAppTokenCompleted;
	// Diagnostics switch; each send overwrites it with its own flag.
	UPROPERTY(BlueprintReadOnly, Category = "KelDM_Functions|UtilsTools")
	bool mPrintLog = false;

	// A new object in the transient package, pinned until its first completion.
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static UKelDM_HttpRequest* CreateHttpRequest();

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void DoRequest(const FString& inURL, const TArray<uint8>& inRequestBody, bool inShowDebug);

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void DoRequestEasy(const FString& token, const FString& inURL, const FString& content, KelDM_HttpVerb verb,
	                   bool printLog = true, int32 timeout = 5);

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void DoRequestForm(const FString& Application, const FString& token, const FString& inURL, const FString& content,
	                   KelDM_HttpVerb verb, bool printLog = true, int32 timeout = 5);

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void DoRequestTest(const FString& inURL, KelDM_HttpVerb verb, const TArray<uint8>& contentBytes,
	                   const FString& contentUtf8, const float& timeoutInSecond, bool inShowDebug);

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void GetAppToken(const FString& inURL, const FString& appid, const FString& secret, KelDM_HttpVerb verb,
	                 bool printLog = true, int32 timeout = 5);

	// The URL of the last DoRequestEasy, DoRequestForm or GetAppToken.
	const FString& GetLastUrl() const { return mUrl; }
	// The body of the last DoRequestEasy or DoRequestForm, or the token URL
	// of the last GetAppToken with the values of "secret" and "sign" left out.
	const FString& GetLastContent() const { return mContent; }

private:
	// DoRequestEasy and DoRequestForm; bPrintStart: the start line is written.
	void SendWithToken(const FString& ContentType, const FString& token, const FString& inURL, const FString& content,
	                   KelDM_HttpVerb verb, bool printLog, int32 timeout, bool bPrintStart);
	// Sends one of the four Do* requests (KelDM_Wire.h).
	void SendRequest(const KelDM_Wire::FRequest& Request);
	// Completion of the four Do* sends.
	void OnRequestCompleted(const KelDM_Wire::FOutcome& Outcome);
	// Completion of GetAppToken.
	void OnRequestAppTokenCompleted(const KelDM_Wire::FOutcome& Outcome);
	// The end of every completion: the pending count, the redactor's values.
	void EndCompletion();

	FString mUrl;
	FString mContent;
	// The secret values of the pending requests, blanked in every printed
	// line; emptied when none is pending.
	KelDM_Http::FKelRedactor mRedactor;
	int32 mPending = 0;
};

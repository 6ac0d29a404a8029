// IHttpRequest: one asynchronous HTTP request of the host's HTTP layer.
//
// Made by FHttpModule::Get().CreateRequest(). Set verb, URL, headers, body
// and time-out on the game thread, bind OnProcessRequestComplete, then call
// ProcessRequest, which hands the request to the HTTP thread and returns.
//
// Completion: the bound handler runs exactly once per ProcessRequest, on the
// game thread, from the engine loop's Tick, in completion order. Its success
// flag is true only when a complete response arrived (any status code); a
// request that got no response (refused, name not resolved, time-out) or
// whose transfer was cut short completes with a false flag, and then the
// response pointer is null. A handler bound weakly to an object that is gone
// is not called. The layer keeps the request alive until its completion has
// been delivered, so callers need not hold it.
//
// Progress: OnRequestProgress reports the bytes sent and received so far
// (request body out, response body in, summed over redirect hops), on the
// game thread, when they changed: at most every 10 ms, the first time no
// sooner than 10 ms after the start, and always once more with the final
// counts just before the completion when those were not reported yet (so a
// quick transfer reports only its final counts).
//
// Verbs: the verb is sent in upper case ("GET" when none is set). GET and
// HEAD send no body; every other verb sends the content (an empty one as a
// zero Content-Length).
//
// Status (EHttpRequestStatus): NotStarted until ProcessRequest, Processing
// while in flight, then Succeeded (a complete response, any status code) or
// Failed.
//
// Threads: every member is game-thread only; ProcessRequest checks it.
#pragma once

#include "Delegates/Delegate.h"
#include "Interfaces/IHttpBase.h"

class IHttpRequest;
class IHttpResponse;

using FHttpRequestPtr = TSharedPtr<IHttpRequest, ESPMode::ThreadSafe>;
using FHttpRequestRef = TSharedRef<IHttpRequest, ESPMode::ThreadSafe>;
using FHttpResponsePtr = TSharedPtr<IHttpResponse, ESPMode::ThreadSafe>;

namespace EHttpRequestStatus
{
enum Type : uint8
{
	NotStarted, // made, not yet handed to ProcessRequest
	Processing, // in flight on the HTTP thread
	Failed,     // finished without a complete response
	Succeeded,  // finished with a complete response (any status code)
};
HOST_API const TCHAR* ToString(Type Status);
} // namespace EHttpRequestStatus

DECLARE_DELEGATE_ThreeParams(FHttpRequestCompleteDelegate, FHttpRequestPtr /*Request*/, FHttpResponsePtr /*Response*/,
                             bool /*bConnectedSuccessfully*/);
DECLARE_DELEGATE_ThreeParams(FHttpRequestProgressDelegate, FHttpRequestPtr /*Request*/, int32 /*BytesSent*/,
                             int32 /*BytesReceived*/);

class HOST_API IHttpRequest : public IHttpBase
{
public:
	virtual FString GetVerb() const = 0;
	virtual void SetVerb(const FString& Verb) = 0;
	virtual void SetURL(const FString& URL) = 0;
	// Replaces an earlier body.
	virtual void SetContent(const TArray<uint8>& ContentPayload) = 0;
	// The text encoded as UTF-8; replaces an earlier body.
	virtual void SetContentAsString(const FString& ContentString) = 0;
	// Sets or replaces a header; headers are sent in the order first set.
	virtual void SetHeader(const FString& HeaderName, const FString& HeaderValue) = 0;
	// Whole-request time-out in seconds (0 or less: no limit); without one
	// the host setting applies.
	virtual void SetTimeout(float InTimeoutSecs) = 0;
	virtual void ClearTimeout() = 0;
	virtual float GetTimeout() const = 0;

	// Starts the request. False when it cannot be started: a URL that is not
	// http:// or https:// (the request then completes once, with failure,
	// inside this call: its completion delegate runs before ProcessRequest
	// returns, as the engine's does), or a request already in flight (nothing
	// more happens).
	virtual bool ProcessRequest() = 0;
	// Cancels a request in flight; its completion (on a later Tick) reports
	// failure. Does nothing to a request that is not in flight or whose
	// transfer has already ended.
	virtual void CancelRequest() = 0;
	virtual FHttpRequestCompleteDelegate& OnProcessRequestComplete() = 0;
	virtual FHttpRequestProgressDelegate& OnRequestProgress() = 0;
	virtual EHttpRequestStatus::Type GetStatus() const = 0;
	virtual FHttpResponsePtr GetResponse() const = 0;
	// Seconds from ProcessRequest to completion (so far, while in flight).
	virtual float GetElapsedTime() const = 0;
};

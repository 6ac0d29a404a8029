// KelDM_Wire: the module's one road to the HTTP layer. Every request the
// module sends (the script-facing request and download objects, the motion
// session's token request, the speak action's motion request and its
// downloads) is described by an FRequest, sent by Send, and answered by an
// FOutcome: what happened as a kind, the status and the response itself, so
// that no caller reads a status back out of a text. The retry policy of the
// session and its actions (FRetryPolicy, FRetry) lives here too.
//
// Threads: game thread only. Send makes an engine request (FHttpModule),
// and the HTTP layer delivers its completion on the game thread, during a
// later frame, or inside the start or a cancel when the layer finishes it
// at once.
//
// Ownership: the HTTP layer keeps the engine request alive until its
// completion; an FCall is a handle to it, kept by callers that cancel or
// watch the transfer. The completion function is called at most once and
// released after that call (or by Abandon); it holds what it captures, so
// callers capture their objects weakly (TWeakObjectPtr) and check them.
#pragma once

#include "Containers/Ticker.h"
#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Templates/Function.h"

namespace KelDM_Wire
{
// One header line.
struct FHeader
{
	FString Name;
	FString Value;
};

// What one request asks of the HTTP layer.
struct FRequest
{
	FString Verb = TEXT("GET");
	FString Url;
	// Set in this order.
	TArray<FHeader> Headers;
	// Sent as they are (the HTTP layer sends no body with GET).
	TArray<uint8> Body;
	// Without a time-out of its own the HTTP layer's default applies.
	bool bHasTimeout = false;
	float TimeoutSeconds = 0.0f;
	// The largest body taken, in bytes; 0: no limit. A transfer whose
	// received bytes pass it is cancelled, and a complete answer of 200..206
	// whose body is larger fails; both as TooLarge.
	int64 MaxBodyBytes = 0;

	FRequest& Header(const FString& Name, const FString& Value);
	FRequest& Timeout(float Seconds);
	// Body as the UTF-8 form of Text (what the engine's SetContentAsString sends).
	FRequest& Utf8Body(const FString& Text);
};

// How a request ended.
enum class EResult : uint8
{
	// A complete answer of status 200 to 206.
	Ok,
	// A complete answer of another status (a 404 or a 500 is an answer).
	HttpError,
	// No complete answer: refused, unreachable, timed out or cut short.
	NoAnswer,
	// Cancelled for its size (FRequest::MaxBodyBytes).
	TooLarge,
	// Cancelled through its FCall.
	Cancelled,
};

// The outcome of one request: values, and the response they were read from.
struct FOutcome
{
	EResult Result = EResult::NoAnswer;
	// The response's status code; 0 when there is no response.
	int32 Status = 0;
	// The request's time in the HTTP layer, in seconds.
	double ElapsedSeconds = 0.0;
	// The response, when one exists (complete or not); immutable, shared.
	FHttpResponsePtr Response;

	// A complete answer, of any status.
	bool IsAnswer() const { return Result == EResult::Ok || Result == EResult::HttpError; }
	// The body's bytes as they arrived; empty without a response.
	const TArray<uint8>& Body() const;
	// The body decoded from UTF-8 by the HTTP layer; empty without a
	// response. Decoded again at each call: take it once.
	FString BodyText() const;
	// A response header's value, empty when it has none; all header lines
	// ("Name: Value").
	FString Header(const FString& Name) const;
	TArray<FString> Headers() const;
};

using FOnOutcome = TFunction<void(FOutcome&& Outcome)>;

// A request made by Prepare or Send: a handle to its engine request.
class FCall
{
public:
	FCall() = default;

	bool IsValid() const { return Request.IsValid(); }
	// Starts a prepared request (once).
	void Start() const;
	// Cancels the transfer; its completion reports Cancelled (inside this
	// call or during a later frame). Nothing once it has completed.
	void Cancel() const;
	// Drops the completion without calling it, then cancels the transfer.
	void Abandon() const;
	// The engine request (progress reports, its status).
	const FHttpRequestPtr& GetRequest() const { return Request; }

private:
	struct FState;
	friend FCall Prepare(const FRequest& Description, FOnOutcome OnDone);

	FHttpRequestPtr Request;
	TSharedPtr<FState> State;
};

// An engine request for Description whose completion calls OnDone, not
// started yet (FCall::Start).
FCall Prepare(const FRequest& Description, FOnOutcome OnDone);
// Prepare, then Start.
FCall Send(const FRequest& Description, FOnOutcome OnDone);

// ---- Sets: requests that run together and are reported once ----

using FOnEachOutcome = TFunction<void(int32 Index, const FOutcome& Outcome)>;
using FOnAllOutcomes = TFunction<void(TArray<FOutcome>&& Outcomes)>;

// Prepares one request per description, none started: the caller records
// the calls, then starts them (StartAll), so that a request that completes
// at once still waits for the others. Each completion calls OnEach with its
// index, in completion order; the last then calls OnAll with every outcome
// in the order of Descriptions. An abandoned call never completes, and then
// neither does the set.
TArray<FCall> PrepareSet(const TArray<FRequest>& Descriptions, FOnEachOutcome OnEach, FOnAllOutcomes OnAll);
// Starts the calls in order (a copy: what a completion does to the
// caller's array cannot move them).
void StartAll(TArray<FCall> Calls);

// The retries of a failed request: how many, and the wait before each.
struct FRetryPolicy
{
	int32 MaxRetries = 0;
	// The wait before the first retry, doubled for each further one.
	float FirstDelaySeconds = 0.0f;

	// Worth another attempt: no answer, or a complete answer of 5xx. A 4xx,
	// a refusal for size and a cancel are not.
	static bool IsRetryable(const FOutcome& Outcome);
	// The wait before retry number Attempt (0 for the first).
	float DelayBefore(int32 Attempt) const;
};

// The attempts of one step and the timer of its next one (core ticker
// time, FTSTicker). Removes a pending timer when destroyed.
class FRetry
{
public:
	FRetry() = default;
	FRetry(const FRetry&) = delete;
	FRetry& operator=(const FRetry&) = delete;
	~FRetry() { CancelTimer(); }

	// Schedules Step after the policy's wait for the next attempt and counts
	// it; false, with nothing scheduled, when no attempt is left. Step runs
	// on the game thread; it captures its owner weakly.
	bool Schedule(const FRetryPolicy& Policy, const TCHAR* Name, TFunction<void()> Step);
	// Back to no attempt made, with no timer.
	void Reset();
	// Removes the pending timer, if any; the count stays.
	void CancelTimer();

private:
	int32 Attempt = 0;
	FTSTicker::FDelegateHandle Timer;
};
} // namespace KelDM_Wire

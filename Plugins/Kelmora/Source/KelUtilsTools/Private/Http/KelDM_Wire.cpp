/*
 * Builds engine HTTP requests from descriptions and turns each completion into one FOutcome.
 * Prepare binds the delegates to a shared FState, which the returned FCall also holds; Cancel,
 * Abandon and the size limit work by changing that state before they cancel the engine request.
 * PrepareSet layers a countdown over Prepare to report several requests together. The retry part
 * computes doubling waits and runs one timer at a time on the core ticker.
 */
#include "Http/KelDM_Wire.h"

#include "HttpModule.h"
#include "KelDM_TextLimits.h"

namespace KelDM_Wire
{
// What the engine request's delegates share with its handle.
struct FCall::FState
{
	// Also marks the call as open: it is null once the completion has been delivered or abandoned,
	// and the delegates and Cancel then do nothing.
	FOnOutcome OnDone;
	int64 MaxBodyBytes = 0;
	bool bCancelled = false;
	bool bTooLarge = false;
};

FRequest& FRequest::Header(const FString& Name, const FString& Value)
{
	Headers.Add(FHeader{Name, Value});
	return *this;
}

FRequest& FRequest::Timeout(float Seconds)
{
	bHasTimeout = true;
	TimeoutSeconds = Seconds;
	return *this;
}

FRequest& FRequest::Utf8Body(const FString& Text)
{
	const std::string Utf8 = KelDM_Text::ToUtf8(Text);
	Body = TArray<uint8>(reinterpret_cast<const uint8*>(Utf8.data()), int32(Utf8.size()));
	return *this;
}

const TArray<uint8>& FOutcome::Body() const
{
	// Static, so that a reference can be returned when there is no response.
	static const TArray<uint8> NoBytes;
	return Response ? Response->GetContent() : NoBytes;
}

FString FOutcome::BodyText() const
{
	return Response ? Response->GetContentAsString() : FString();
}

FString FOutcome::Header(const FString& Name) const
{
	return Response ? Response->GetHeader(Name) : FString();
}

TArray<FString> FOutcome::Headers() const
{
	return Response ? Response->GetAllHeaders() : TArray<FString>();
}

FCall Prepare(const FRequest& Description, FOnOutcome OnDone)
{
	const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetVerb(Description.Verb);
	for (const FHeader& Line : Description.Headers)
		Request->SetHeader(Line.Name, Line.Value);
	Request->SetURL(Description.Url);
	if (Description.Body.Num() > 0)
		Request->SetContent(Description.Body);
	if (Description.bHasTimeout)
		Request->SetTimeout(Description.TimeoutSeconds);

	const TSharedPtr<FCall::FState> State = MakeShared<FCall::FState>();
	State->OnDone = std::move(OnDone);
	State->MaxBodyBytes = Description.MaxBodyBytes;
	// The delegates hold the state, never the request: the request is the
	// HTTP layer's until it completes, and its handles'.
	Request->OnProcessRequestComplete().BindLambda(
	    [State](FHttpRequestPtr Engine, FHttpResponsePtr Response, bool bConnectedSuccessfully)
	    {
		    if (!State->OnDone)
			    return;
		    FOutcome Outcome;
		    Outcome.Response = Response;
		    Outcome.Status = Response ? Response->GetResponseCode() : 0;
		    Outcome.ElapsedSeconds = Engine ? double(Engine->GetElapsedTime()) : 0.0;
		    // The call's own marks are tested before the connection flag, as a cancelled transfer
		    // can also complete as unconnected. It would then read as NoAnswer, which FRetryPolicy
		    // retries.
		    if (State->bTooLarge)
			    Outcome.Result = EResult::TooLarge;
		    else if (State->bCancelled)
			    Outcome.Result = EResult::Cancelled;
		    else if (!bConnectedSuccessfully || !Response)
			    Outcome.Result = EResult::NoAnswer;
		    else if (!EHttpResponseCodes::IsOk(Outcome.Status))
			    Outcome.Result = EResult::HttpError;
		    // A coded body is counted on the wire while it arrives, decoded here.
		    else if (State->MaxBodyBytes > 0 && int64(Response->GetContent().Num()) > State->MaxBodyBytes)
			    Outcome.Result = EResult::TooLarge;
		    else
			    Outcome.Result = EResult::Ok;
		    // Called once; what it holds goes with it.
		    const FOnOutcome Done = std::move(State->OnDone);
		    // Cleared before the call, so a Cancel made from inside Done finds nothing open.
		    State->OnDone = nullptr;
		    Done(std::move(Outcome));
	    });
	if (Description.MaxBodyBytes > 0)
	{
		Request->OnRequestProgress().BindLambda(
		    [State](FHttpRequestPtr Engine, int32 /*BytesSent*/, int32 BytesReceived)
		    {
			    // The limit itself is allowed: with MaxBodyBytes 1000, 1000 received bytes go on
			    // and 1001 cancel.
			    if (State->bTooLarge || State->bCancelled || !State->OnDone ||
			        int64(BytesReceived) <= State->MaxBodyBytes)
				    return;
			    // Marked first: the cancel may complete the request inside the call.
			    State->bTooLarge = true;
			    if (Engine)
				    Engine->CancelRequest();
		    });
	}

	FCall Call;
	Call.Request = Request;
	Call.State = State;
	return Call;
}

FCall Send(const FRequest& Description, FOnOutcome OnDone)
{
	FCall Call = Prepare(Description, std::move(OnDone));
	Call.Start();
	return Call;
}

void FCall::Start() const
{
	if (Request)
		Request->ProcessRequest();
}

void FCall::Cancel() const
{
	if (!Request || !State->OnDone)
		return;
	// Set first, because the completion may run inside CancelRequest and reads this mark.
	State->bCancelled = true;
	Request->CancelRequest();
}

void FCall::Abandon() const
{
	if (!Request)
		return;
	// Dropped before the cancel, so a completion that runs inside it returns without reporting.
	State->OnDone = nullptr;
	Request->CancelRequest();
}

TArray<FCall> PrepareSet(const TArray<FRequest>& Descriptions, FOnEachOutcome OnEach, FOnAllOutcomes OnAll)
{
	struct FSet
	{
		TArray<FOutcome> Outcomes;
		int32 Remaining = 0;
		FOnEachOutcome OnEach;
		FOnAllOutcomes OnAll;
	};
	// Shared by the completion functions of all the calls, so it outlives this function. With no
	// descriptions there is no completion, and OnAll is not called.
	const TSharedPtr<FSet> Set = MakeShared<FSet>();
	Set->Outcomes.SetNum(Descriptions.Num());
	Set->Remaining = Descriptions.Num();
	Set->OnEach = std::move(OnEach);
	Set->OnAll = std::move(OnAll);
	TArray<FCall> Calls;
	for (int32 Index = 0; Index < Descriptions.Num(); ++Index)
	{
		Calls.Add(Prepare(Descriptions[Index],
		                  [Set, Index](FOutcome&& Outcome)
		                  {
			                  if (Set->OnEach)
				                  Set->OnEach(Index, Outcome);
			                  // Moved only after OnEach has read it; the slot follows the index,
			                  // not the order of completion.
			                  Set->Outcomes[Index] = std::move(Outcome);
			                  // With three requests the count goes 2, 1, 0, and only the
			                  // completion that reaches 0 goes on to OnAll.
			                  if (--Set->Remaining > 0)
				                  return;
			                  const FOnAllOutcomes All = std::move(Set->OnAll);
			                  Set->OnAll = nullptr;
			                  Set->OnEach = nullptr;
			                  if (All)
				                  All(std::move(Set->Outcomes));
		                  }));
	}
	return Calls;
}

void StartAll(TArray<FCall> Calls)
{
	for (const FCall& Call : Calls)
		Call.Start();
}

bool FRetryPolicy::IsRetryable(const FOutcome& Outcome)
{
	// The status alone would not do: a cancelled or oversized transfer may carry a 5xx response
	// too, and IsAnswer rules it out.
	return Outcome.Result == EResult::NoAnswer || (Outcome.IsAnswer() && Outcome.Status >= 500);
}

float FRetryPolicy::DelayBefore(int32 Attempt) const
{
	// A first delay of 0.5 gives 0.5, 1 and 2 seconds for attempts 0, 1 and 2. The clamp keeps the
	// shift within int32.
	return FirstDelaySeconds * float(1 << FMath::Clamp(Attempt, 0, 30));
}

bool FRetry::Schedule(const FRetryPolicy& Policy, const TCHAR* Name, TFunction<void()> Step)
{
	if (Attempt >= Policy.MaxRetries)
		return false;
	// Taken before the count goes up, so the first retry waits FirstDelaySeconds undoubled. With
	// MaxRetries 2, attempts 0 and 1 are scheduled and the third call returns false.
	const float Delay = Policy.DelayBefore(Attempt);
	++Attempt;
	// One timer at a time: a step still pending is replaced, though its attempt stays counted.
	CancelTimer();
	Timer = FTSTicker::GetCoreTicker().AddTicker(Name, Delay,
	                                             [this, Step = std::move(Step)](float)
	                                             {
		                                             // A destroyed FRetry removed this timer.
		                                             Timer.Reset();
		                                             // Runs after the handle is cleared, so a Step that
		                                             // calls Schedule again keeps the new timer it stores
		                                             // there.
		                                             Step();
		                                             // False ends the ticker after this one run.
		                                             return false;
	                                             });
	return true;
}

void FRetry::Reset()
{
	CancelTimer();
	Attempt = 0;
}

void FRetry::CancelTimer()
{
	if (Timer.IsValid())
	{
		FTSTicker::RemoveTicker(Timer);
		Timer.Reset();
	}
}
} // namespace KelDM_Wire

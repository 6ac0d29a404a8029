// Shared fixture of the HTTP layer's tests: a loopback service, requests
// whose outcomes are recorded, and ticking of the engine loop until they
// arrive. Settings changed by a test are restored, and the layer is shut
// down, before the service stops.
#pragma once

#include "DevService.h"
#include "HAL/ThreadManager.h"
#include "Harness/EngineLoop.h"
#include "Harness/HostSettings.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KelTest
{
// What a request reported, as seen by its handlers.
struct FHttpOutcome
{
	int32 Completions = 0;
	bool bSucceeded = false;
	FHttpResponsePtr Response;
	bool bCompletedOnGameThread = false;
	// (sent, received) of every progress report, in order.
	std::vector<std::pair<int32, int32>> Progress;
	bool bProgressOnGameThread = true;
	int32 CompletionsWhenLastProgressed = 0;

	std::string Body() const
	{
		if (!Response)
			return {};
		const TArray<uint8>& Bytes = Response->GetContent();
		return std::string(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num()));
	}
};
using FHttpOutcomeRef = std::shared_ptr<FHttpOutcome>;

class FHttpTest : public ::testing::Test
{
protected:
	void SetUp() override { SavedSettings = FHostSettings::Get(); }
	void TearDown() override
	{
		FHttpModule::Get().Shutdown();
		FHostSettings::Get() = SavedSettings;
	}

	static FHttpRequestRef MakeRequest(const std::string& Url, const TCHAR* Verb = TEXT("GET"))
	{
		FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
		Request->SetURL(FString(Url.c_str()));
		Request->SetVerb(Verb);
		return Request;
	}

	// Binds recording handlers and starts the request.
	static FHttpOutcomeRef Start(const FHttpRequestRef& Request)
	{
		auto Outcome = std::make_shared<FHttpOutcome>();
		Request->OnProcessRequestComplete().BindLambda(
		    [Outcome](FHttpRequestPtr, FHttpResponsePtr Response, bool bSucceeded)
		    {
			    ++Outcome->Completions;
			    Outcome->bSucceeded = bSucceeded;
			    Outcome->Response = Response;
			    Outcome->bCompletedOnGameThread = IsInGameThread();
		    });
		Request->OnRequestProgress().BindLambda(
		    [Outcome](FHttpRequestPtr, int32 Sent, int32 Received)
		    {
			    Outcome->Progress.emplace_back(Sent, Received);
			    Outcome->bProgressOnGameThread = Outcome->bProgressOnGameThread && IsInGameThread();
			    Outcome->CompletionsWhenLastProgressed = Outcome->Completions;
		    });
		Request->ProcessRequest();
		return Outcome;
	}

	static FHttpOutcomeRef Fetch(const std::string& Url) { return Start(MakeRequest(Url)); }

	static bool TickUntilComplete(const std::vector<FHttpOutcomeRef>& Outcomes, double TimeoutSeconds = 20.0)
	{
		return FEngineLoop::Get().TickUntil(
		    [&]
		    {
			    for (const FHttpOutcomeRef& O : Outcomes)
				    if (O->Completions == 0)
					    return false;
			    return true;
		    },
		    TimeoutSeconds);
	}
	static bool TickUntilComplete(const FHttpOutcomeRef& Outcome, double TimeoutSeconds = 20.0)
	{
		return TickUntilComplete(std::vector<FHttpOutcomeRef>{Outcome}, TimeoutSeconds);
	}

	// Ticks for a while, so that a second completion would have arrived.
	static void TickFor(double Seconds)
	{
		FEngineLoop::Get().TickUntil([] { return false; }, Seconds);
	}

	FHostSettings SavedSettings;
};
} // namespace KelTest

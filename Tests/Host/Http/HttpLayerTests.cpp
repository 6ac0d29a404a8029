// The HTTP layer against the loopback service: what goes out and comes back,
// one completion per request on the game thread whatever the transport did,
// completion order, weak bindings, cancel, progress, load and shutdown.
#include "HttpTestSupport.h"

#include "UObject/Object.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace KelTest;

namespace
{
// A port on 127.0.0.1 that refuses connections: bound, never listening.
class FRefusingPort
{
public:
	FRefusingPort()
	{
		Fd = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t Length = sizeof Address;
		::bind(Fd, reinterpret_cast<sockaddr*>(&Address), Length);
		::getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length);
		Port = ntohs(Address.sin_port);
	}
	~FRefusingPort() { ::close(Fd); }
	std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port) + "/nothing"; }

private:
	int Fd = -1;
	int Port = 0;
};

class UHttpListener : public UObject
{
public:
	static inline int32 Calls = 0;
	void OnComplete(FHttpRequestPtr, FHttpResponsePtr, bool) { ++Calls; }
};

class HttpLayer : public FHttpTest
{
protected:
	FDevService Service;
};
} // namespace

TEST_F(HttpLayer, SendsTheRequestAsSetAndDeliversTheWholeAnswer)
{
	ASSERT_TRUE(Service.IsRunning());
	FDevFault Fault = FDevFault::WithStatus(201, "created \xE2\x9C\x93", "text/plain; charset=utf-8");
	Fault.ExtraHeaders = {{"X-Kel-Test", "yes"}};
	Fault.DelayMs = 150;
	Service.SetFault("/echo", Fault);

	FHttpRequestRef Request = MakeRequest(Service.Url("/echo?a=1&b=two"), TEXT("post"));
	Request->SetHeader(TEXT("Content-Type"), TEXT("application/json"));
	Request->SetHeader(TEXT("access_token"), TEXT("tok-123"));
	Request->SetHeader(TEXT("X-Empty"), TEXT(""));
	Request->SetHeader(TEXT("content-type"), TEXT("text/plain")); // replaces, keeps its place
	Request->SetContentAsString(TEXT("{\"k\":\"\u00fc\"}"));
	EXPECT_EQ(Request->GetVerb(), TEXT("POST"));
	EXPECT_EQ(Request->GetURLParameter(TEXT("b")), TEXT("two"));
	EXPECT_EQ(Request->GetAllHeaders().Num(), 3);
	EXPECT_EQ(Request->GetAllHeaders()[0], TEXT("Content-Type: text/plain"));

	const FHttpOutcomeRef O = Start(Request);
	EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Processing);
	ASSERT_TRUE(TickUntilComplete(O));

	EXPECT_EQ(O->Completions, 1);
	EXPECT_TRUE(O->bSucceeded);
	EXPECT_TRUE(O->bCompletedOnGameThread);
	ASSERT_TRUE(O->Response);
	EXPECT_EQ(O->Response->GetResponseCode(), 201);
	EXPECT_EQ(O->Body(), "created \xE2\x9C\x93");
	EXPECT_EQ(O->Response->GetContentAsString(), FString(TEXT("created \u2713")));
	EXPECT_EQ(O->Response->GetContentLength(), 11);
	EXPECT_EQ(O->Response->GetHeader(TEXT("x-kel-test")), TEXT("yes"));
	EXPECT_EQ(O->Response->GetContentType(), TEXT("text/plain; charset=utf-8"));
	const TArray<FString> Headers = O->Response->GetAllHeaders();
	EXPECT_TRUE(std::find(Headers.begin(), Headers.end(), FString(TEXT("X-Kel-Test: yes"))) != Headers.end());
	EXPECT_EQ(Request->GetResponse(), O->Response);
	EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Succeeded);
	EXPECT_GE(Request->GetElapsedTime(), 0.15f);
	EXPECT_LT(Request->GetElapsedTime(), 10.0f);

	const std::vector<FDevRequest> Seen = Service.GetRequests("/echo");
	ASSERT_EQ(Seen.size(), 1u);
	EXPECT_EQ(Seen[0].Method, "POST");
	EXPECT_EQ(Seen[0].Query, "a=1&b=two");
	EXPECT_EQ(Seen[0].Header("access_token"), "tok-123");
	EXPECT_EQ(Seen[0].Header("Content-Type"), "text/plain");
	EXPECT_FALSE(Seen[0].HasHeader("Expect"));
	EXPECT_EQ(Seen[0].Body, "{\"k\":\"\xC3\xBC\"}");
}

TEST_F(HttpLayer, GetSendsNoBodyAndOtherVerbsSendTheirs)
{
	ASSERT_TRUE(Service.IsRunning());
	const struct
	{
		const TCHAR* Verb;
		const char* Method;
		const char* Body;
	} Cases[] = {{TEXT("GET"), "GET", ""},
	             {TEXT("put"), "PUT", "payload"},
	             {TEXT("DELETE"), "DELETE", "payload"},
	             {TEXT(""), "GET", ""}};
	std::vector<FHttpOutcomeRef> Outcomes;
	for (const auto& Case : Cases)
	{
		FHttpRequestRef Request = MakeRequest(Service.Url("/verb"), Case.Verb);
		Request->SetContentAsString(TEXT("payload"));
		Outcomes.push_back(Start(Request));
	}
	ASSERT_TRUE(TickUntilComplete(Outcomes));
	std::vector<FDevRequest> Seen = Service.GetRequests("/verb");
	ASSERT_EQ(Seen.size(), std::size(Cases));
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Method);
		const auto It =
		    std::find_if(Seen.begin(), Seen.end(),
		                 [&](const FDevRequest& R) { return R.Method == Case.Method && R.Body == Case.Body; });
		ASSERT_NE(It, Seen.end());
		Seen.erase(It);
	}
}

// Every way a transfer can end gives one completion on the game thread; a
// success always carries the whole body, a failure never a response.
TEST_F(HttpLayer, EveryFaultEndsInExactlyOneCompletion)
{
	ASSERT_TRUE(Service.IsRunning());
	FHostSettings::Get().HttpStallSeconds = 1.0f;
	const FRefusingPort Refusing;
	const std::string File = FDevService::PatternBytes(64 * 1024);
	const std::string Large = FDevService::PatternBytes(8 * 1024 * 1024);

	struct FCase
	{
		const char* Name;
		FDevFault Fault;
		bool bSucceeds;
		int32 Code;
		std::string Body;
		float Timeout;
		std::string Url;
	};
	std::vector<FCase> Cases;
	auto Add = [&](const char* Name, FDevFault Fault, bool bSucceeds, int32 Code, std::string Body,
	               float Timeout = 0.0f, std::string Url = {}) {
		Cases.push_back({Name, std::move(Fault), bSucceeds, Code, std::move(Body), Timeout, std::move(Url)});
	};
	Add("404 with a body", FDevFault::WithStatus(404, "no such page"), true, 404, "no such page");
	Add("HTML error page", FDevFault::HtmlErrorPage(502), true, 502, *FDevFault::HtmlErrorPage(502).Body);
	Add("chunked body", FDevFault::Chunked(), true, 200, File);
	Add("large body", FDevFault::LargeBody(Large.size()), true, 200, Large);
	Add("invalid UTF-8", FDevFault::InvalidUtf8(), true, 200, FDevService::InvalidUtf8Text());
	Add("Content-Length larger than the body", FDevFault::ShortBody(), false, 0, {});
	Add("reset mid-body", FDevFault::ResetMidBody(), false, 0, {});
	Add("bad chunking", FDevFault::BadChunking(), false, 0, {});
	Add("stall mid-body", FDevFault::Stall(8000), false, 0, {});
	Add("answer later than the time-out", FDevFault::Delay(5000), false, 0, {}, 0.5f);
	Add("connection refused", {}, false, 0, {}, 0.0f, Refusing.Url());

	std::vector<FHttpOutcomeRef> Outcomes;
	std::vector<FHttpRequestRef> Requests;
	for (size_t I = 0; I < Cases.size(); ++I)
	{
		const std::string Path = "/case/" + std::to_string(I);
		Service.SetFile(Path, File, "application/octet-stream");
		Service.SetFault(Path, Cases[I].Fault);
		FHttpRequestRef Request = MakeRequest(Cases[I].Url.empty() ? Service.Url(Path) : Cases[I].Url);
		if (Cases[I].Timeout > 0.0f)
			Request->SetTimeout(Cases[I].Timeout);
		Requests.push_back(Request);
		Outcomes.push_back(Start(Request));
	}
	ASSERT_TRUE(TickUntilComplete(Outcomes, 30.0));
	TickFor(0.3);

	for (size_t I = 0; I < Cases.size(); ++I)
	{
		const FCase& Case = Cases[I];
		const FHttpOutcome& O = *Outcomes[I];
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(O.Completions, 1);
		EXPECT_TRUE(O.bCompletedOnGameThread);
		EXPECT_EQ(O.bSucceeded, Case.bSucceeds);
		EXPECT_EQ(bool(O.Response), Case.bSucceeds);
		EXPECT_EQ(Requests[I]->GetStatus(),
		          Case.bSucceeds ? EHttpRequestStatus::Succeeded : EHttpRequestStatus::Failed);
		if (Case.bSucceeds && O.Response)
		{
			EXPECT_EQ(O.Response->GetResponseCode(), Case.Code);
			EXPECT_TRUE(O.Body() == Case.Body)
			    << "body of " << O.Body().size() << " bytes, expected " << Case.Body.size();
		}
	}
	// Ill-formed bytes decode to replacement characters, the rest unchanged.
	const FString Text = Outcomes[4]->Response->GetContentAsString();
	EXPECT_TRUE(Text.StartsWith(TEXT("start \uFFFD middle")));
	EXPECT_TRUE(Text.EndsWith(TEXT(" end \uFFFD.")));
}

TEST_F(HttpLayer, CompletionsArriveInCompletionOrder)
{
	ASSERT_TRUE(Service.IsRunning());
	const struct
	{
		const char* Path;
		int DelayMs;
	} Cases[] = {{"/slow", 900}, {"/fast", 100}, {"/middle", 500}};
	std::vector<std::string> Order;
	std::vector<FHttpRequestRef> Requests;
	for (const auto& Case : Cases)
	{
		Service.SetFault(Case.Path, FDevFault::Delay(Case.DelayMs));
		FHttpRequestRef Request = MakeRequest(Service.Url(Case.Path));
		const std::string Path = Case.Path;
		Request->OnProcessRequestComplete().BindLambda([&Order, Path](FHttpRequestPtr, FHttpResponsePtr, bool)
		                                               { Order.push_back(Path); });
		Request->ProcessRequest();
		Requests.push_back(Request);
	}
	ASSERT_TRUE(FEngineLoop::Get().TickUntil([&] { return Order.size() == 3; }, 20.0));
	EXPECT_EQ(Order, (std::vector<std::string>{"/fast", "/middle", "/slow"}));
}

TEST_F(HttpLayer, HandlerOfACollectedObjectIsNotCalled)
{
	ASSERT_TRUE(Service.IsRunning());
	Service.SetFault("/slow", FDevFault::Delay(300));
	UHttpListener::Calls = 0;

	UHttpListener* Gone = NewObject<UHttpListener>();
	UHttpListener* Kept = NewObject<UHttpListener>();
	Kept->AddToRoot();
	FHttpRequestRef ForGone = MakeRequest(Service.Url("/slow"));
	FHttpRequestRef ForKept = MakeRequest(Service.Url("/slow"));
	ForGone->OnProcessRequestComplete().BindUObject(Gone, &UHttpListener::OnComplete);
	ForKept->OnProcessRequestComplete().BindUObject(Kept, &UHttpListener::OnComplete);
	ForGone->ProcessRequest();
	ForKept->ProcessRequest();
	CollectGarbage(); // Gone goes, Kept is rooted

	ASSERT_TRUE(FEngineLoop::Get().TickUntil(
	    [&]
	    {
		    return ForGone->GetStatus() != EHttpRequestStatus::Processing &&
		           ForKept->GetStatus() != EHttpRequestStatus::Processing;
	    },
	    20.0));
	TickFor(0.2);
	EXPECT_EQ(UHttpListener::Calls, 1);
	EXPECT_EQ(ForGone->GetStatus(), EHttpRequestStatus::Succeeded);
	Kept->RemoveFromRoot();
}

TEST_F(HttpLayer, RequestNobodyHoldsStillCompletes)
{
	ASSERT_TRUE(Service.IsRunning());
	FHttpOutcomeRef O;
	{
		FHttpRequestRef Request = MakeRequest(Service.Url(FDevService::FaceFilePath));
		O = Start(Request);
	}
	ASSERT_TRUE(TickUntilComplete(O));
	EXPECT_TRUE(O->bSucceeded);
	EXPECT_EQ(O->Body(), FDevService::DefaultFaceDocument());
}

TEST_F(HttpLayer, CancelledAndUnstartableRequestsCompleteOnceWithFailure)
{
	ASSERT_TRUE(Service.IsRunning());
	Service.SetFault("/slow", FDevFault::Delay(5000));
	FHttpRequestRef Slow = MakeRequest(Service.Url("/slow"));
	const FHttpOutcomeRef Cancelled = Start(Slow);
	ASSERT_TRUE(FEngineLoop::Get().TickUntil([&] { return Service.GetRequestCount("/slow") == 1; }, 10.0));
	Slow->CancelRequest();

	std::vector<FHttpOutcomeRef> Unstartable;
	for (const char* Url : {"", "ftp://127.0.0.1/file", "not a url"})
	{
		FHttpRequestRef Request = MakeRequest(Url);
		auto O = std::make_shared<FHttpOutcome>();
		Request->OnProcessRequestComplete().BindLambda(
		    [O](FHttpRequestPtr, FHttpResponsePtr Response, bool bSucceeded)
		    {
			    ++O->Completions;
			    O->bSucceeded = bSucceeded;
			    O->Response = Response;
		    });
		EXPECT_FALSE(Request->ProcessRequest()) << Url;
		EXPECT_EQ(O->Completions, 1) << "completed inside ProcessRequest, as the engine does";
		Unstartable.push_back(O);
	}

	std::vector<FHttpOutcomeRef> All = Unstartable;
	All.push_back(Cancelled);
	ASSERT_TRUE(TickUntilComplete(All, 10.0));
	TickFor(0.2);
	for (const FHttpOutcomeRef& O : All)
	{
		EXPECT_EQ(O->Completions, 1);
		EXPECT_FALSE(O->bSucceeded);
		EXPECT_FALSE(O->Response);
	}
	EXPECT_LT(Slow->GetElapsedTime(), 4.0f);
	EXPECT_EQ(FHttpModule::Get().GetNumPendingRequests(), 0);
}

TEST_F(HttpLayer, ProgressIsReportedOnTheGameThreadBeforeTheCompletion)
{
	ASSERT_TRUE(Service.IsRunning());
	const std::string Body = FDevService::PatternBytes(2 * 1024 * 1024);
	Service.SetFile("/big", Body, "application/octet-stream");
	Service.SetFault("/big", FDevFault::Stall(300)); // half, a pause, the rest

	const FHttpOutcomeRef O = Fetch(Service.Url("/big"));
	ASSERT_TRUE(TickUntilComplete(O));
	ASSERT_TRUE(O->bSucceeded);
	EXPECT_EQ(O->Body().size(), Body.size());

	ASSERT_GE(O->Progress.size(), 2u);
	EXPECT_TRUE(O->bProgressOnGameThread);
	EXPECT_EQ(O->CompletionsWhenLastProgressed, 0);
	EXPECT_TRUE(std::is_sorted(O->Progress.begin(), O->Progress.end(),
	                           [](const auto& A, const auto& B) { return A.second < B.second; }));
	EXPECT_EQ(O->Progress.back(), std::make_pair(0, int32(Body.size())));
	EXPECT_LT(O->Progress.front().second, int32(Body.size()));
}

TEST_F(HttpLayer, ThousandRequestsInFlightEachCompleteOnce)
{
	ASSERT_TRUE(Service.IsRunning());
	Service.SetFile("/small", "tiny body", "text/plain");
	constexpr int32 Count = 1000;
	std::vector<int32> Completions(Count, 0);
	std::vector<int32> Codes(Count, 0);
	int32 Done = 0;
	for (int32 I = 0; I < Count; ++I)
	{
		FHttpRequestRef Request = MakeRequest(Service.Url("/small?i=" + std::to_string(I)));
		Request->OnProcessRequestComplete().BindLambda(
		    [&, I](FHttpRequestPtr, FHttpResponsePtr Response, bool bSucceeded)
		    {
			    ++Completions[size_t(I)];
			    Codes[size_t(I)] = bSucceeded && Response ? Response->GetResponseCode() : -1;
			    ++Done;
		    });
		Request->ProcessRequest();
	}
	EXPECT_EQ(FHttpModule::Get().GetNumPendingRequests(), Count);
	ASSERT_TRUE(FEngineLoop::Get().TickUntil([&] { return Done >= Count; }, 60.0));
	TickFor(0.2);
	EXPECT_EQ(Done, Count);
	EXPECT_TRUE(std::all_of(Completions.begin(), Completions.end(), [](int32 C) { return C == 1; }));
	EXPECT_TRUE(std::all_of(Codes.begin(), Codes.end(), [](int32 C) { return C == 200; }));
	EXPECT_EQ(Service.GetRequestCount("/small"), size_t(Count));
	EXPECT_EQ(FHttpModule::Get().GetNumPendingRequests(), 0);
}

TEST_F(HttpLayer, ShutdownDropsPendingRequestsWithoutCallingTheirHandlers)
{
	ASSERT_TRUE(Service.IsRunning());
	Service.SetFault("/slow", FDevFault::Delay(5000));
	std::vector<FHttpRequestRef> Requests;
	std::vector<FHttpOutcomeRef> Outcomes;
	for (int32 I = 0; I < 10; ++I)
	{
		Requests.push_back(MakeRequest(Service.Url("/slow")));
		Outcomes.push_back(Start(Requests.back()));
	}
	// One more that completes on the HTTP thread but is never ticked out.
	Requests.push_back(MakeRequest(Service.Url(FDevService::FaceFilePath)));
	Outcomes.push_back(Start(Requests.back()));
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (Service.GetRequestCount() < 11 && std::chrono::steady_clock::now() < Deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	ASSERT_EQ(Service.GetRequestCount(), 11u);
	std::this_thread::sleep_for(std::chrono::milliseconds(200));

	const auto Before = std::chrono::steady_clock::now();
	FHttpModule::Get().Shutdown();
	EXPECT_LT(std::chrono::steady_clock::now() - Before, std::chrono::seconds(2));
	EXPECT_EQ(FHttpModule::Get().GetNumPendingRequests(), 0);
	TickFor(0.3);
	for (size_t I = 0; I < Outcomes.size(); ++I)
	{
		EXPECT_EQ(Outcomes[I]->Completions, 0) << I;
		EXPECT_TRUE(Outcomes[I]->Progress.empty()) << I;
		EXPECT_EQ(Requests[I]->GetStatus(), EHttpRequestStatus::Failed);
	}

	// The layer starts again with the next request.
	const FHttpOutcomeRef After = Fetch(Service.Url(FDevService::FaceFilePath));
	ASSERT_TRUE(TickUntilComplete(After));
	EXPECT_TRUE(After->bSucceeded);
}

TEST_F(HttpLayer, ServiceStopsPromptlyWhileTheLayerKeepsItsConnections)
{
	auto Own = std::make_unique<FDevService>();
	const FHttpOutcomeRef O = Fetch(Own->Url(FDevService::AudioFilePath));
	ASSERT_TRUE(TickUntilComplete(O));
	ASSERT_TRUE(O->bSucceeded);
	const auto Before = std::chrono::steady_clock::now();
	Own.reset(); // the layer still holds a kept-alive connection to it
	EXPECT_LT(std::chrono::steady_clock::now() - Before, std::chrono::seconds(1));
}

namespace
{
// Textual bodies arrive decoded (on the HTTP thread); binary ones decode on
// demand. Both give the same text as decoding the bytes.
TEST_F(HttpLayer, BodiesDecodeToTheSameTextWhateverTheirType)
{
	ASSERT_TRUE(Service.IsRunning());
	const std::string Body = "{\"t\":\"\xE6\x98\x9F\"}\xFF";
	const char* const Types[] = {"application/json", "text/plain; charset=utf-8", "application/vnd.kel+json",
	                             "audio/wav",        "application/octet-stream",  ""};
	for (const char* Type : Types)
	{
		Service.SetFault("/typed", FDevFault::WithStatus(200, Body, Type));
		const FHttpOutcomeRef O = Fetch(Service.Url("/typed"));
		ASSERT_TRUE(TickUntilComplete(O)) << Type;
		ASSERT_TRUE(O->Response) << Type;
		EXPECT_EQ(O->Response->GetContentAsString(), FString::FromUtf8(Body)) << Type;
		EXPECT_EQ(O->Response->GetContentAsString(), FString::FromUtf8(Body)) << Type << " (second read)";
	}
}
} // namespace

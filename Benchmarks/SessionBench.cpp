// The motion session's two roads against the loopback service serving a
// 60 s motion (1,800 frames: a 52-bone body document and a face document).
//
//  - BM_CachedPath: an utterance already in the session's cache, delivered
//    from disk (read and parsed off the game thread) while the engine loop
//    ticks at a simulated 60 Hz (a tick, then sleep until the next 1/60 s
//    boundary); Activate runs inside a tick, as the script node's does.
//    Counters: the longest tick of every delivery, by wall clock and by
//    game-thread CPU time, and the median number of ticks to the outcome.
//  - BM_FirstTime: pairs of first-time utterances, the session's one call
//    (a new session, cache off, so the token is fetched too) and the seven
//    steps of the request objects (token, document, request, answer, the
//    combined download, both parses through the asynchronous parse object),
//    in turn, which goes first alternating, each ticked as fast as the loop
//    goes. Counters: the medians of both and their ratio.
//
// After the table:
//     summary session: cached-longest-tick-ms=<n> first-time/seven-step=<ratio>
#include "BenchSupport.h"
#include "DevService.h"
#include "KelDM_AsyncParse.h"
#include "KelDM_BpFuncLib.h"
#include "KelDM_Documents.h"
#include "KelDM_HttpRequest.h"
#include "KelDM_MotionSession.h"
#include "KelDM_SpeakAction.h"
#include "KelDM_TTSHttpDownload.h"
#include "MotionGen.h"
#include "UObject/StrongObjectPtr.h"

#include "Harness/EngineLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using FClock = std::chrono::steady_clock;
constexpr double FramePeriod = 1.0 / 60.0;

double Ms(FClock::duration D)
{
	return std::chrono::duration<double, std::milli>(D).count();
}

FClock::duration ThreadCpu()
{
	timespec T{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
	return std::chrono::seconds(T.tv_sec) + std::chrono::nanoseconds(T.tv_nsec);
}

std::string MakeTempDir()
{
	char Template[] = "/tmp/kel-session-bench-XXXXXX";
	const char* Dir = mkdtemp(Template);
	return Dir ? std::string(Dir) : std::string("/tmp");
}

struct FWorld
{
	FDevService Service;
	std::string CacheDir = MakeTempDir();
	FKelAPIConfig Api = KelDM_Documents::MakeDefaultAPIConfig();

	FWorld()
	{
		KelMotionGen::FOptions O;
		O.Frames = 1800;
		O.Bones = 52;
		// Served as bytes: the service's library would compress a JSON
		// answer of megabytes for longer than the download's 5 s allow on a
		// loaded machine; the documents are read as text whatever their type.
		Service.SetFile(FDevService::BodyFilePath, KelMotionGen::BodyWhole(O), "application/octet-stream");
		Service.SetFile(FDevService::FaceFilePath, KelMotionGen::FaceWhole(O), "application/octet-stream");
		Api.TokenAPI_EN_US = Url(FDevService::TokenPath);
		Api.TextBroadcastMotionAPI_EN_US = Url(FDevService::TextBroadcastPath);
	}
	FString Url(const char* Path) const { return FString::FromUtf8(Service.Url(Path)); }

	UKelDM_MotionSession* MakeSession(bool bCache) const
	{
		FKelMotionSessionSettings Settings;
		Settings.useCache = bCache;
		Settings.cacheDir = FString::FromUtf8(CacheDir);
		UKelDM_MotionSession* Session = UKelDM_MotionSession::CreateMotionSession(Api, KelRegion::EN_US, Settings);
		const FDevServiceConfig Dev;
		Session->SetCredentials(FString::FromUtf8(Dev.AppId), FString::FromUtf8(Dev.AppSecret));
		return Session;
	}
};

FWorld& World()
{
	static FWorld W;
	return W;
}

// Makes the action, binds a listener that only looks at the records.
TStrongObjectPtr<UKelDM_SpeakAction> MakeAction(UKelDM_MotionSession* Session, bool& bOk)
{
	TStrongObjectPtr<UKelDM_SpeakAction> Action(UKelDM_SpeakAction::Speak(Session, TEXT("Sixty seconds of motion.")));
	auto Look = [&bOk](const FKelFaceData& Face, const FKelBodyData& Body, const TArray<uint8>&, const FString&,
	                   KelDM_SpeakFailure Reason, const FString&)
	{
		bOk = Reason == KelDM_SpeakFailure::None && Body.curves.Num() == 52 && Face.curves.Num() > 0;
		benchmark::DoNotOptimize(Body.curves.Num());
	};
	Action->OnSuccess.AddLambda(Look);
	Action->OnFailure.AddLambda(Look);
	return Action;
}

double LongestCachedTick = 0.0;

void BM_CachedPath(benchmark::State& State)
{
	FWorld& W = World();
	const TStrongObjectPtr<UKelDM_MotionSession> Session(W.MakeSession(true));
	{
		bool bOk = false;
		const auto First = MakeAction(Session.Get(), bOk);
		First->Activate();
		FEngineLoop::Get().TickUntil([&] { return First->IsFinished() && Session->IsCached(First->GetCacheKey()); },
		                             60.0);
		if (!bOk)
		{
			State.SkipWithError("the first utterance failed");
			return;
		}
	}
	double LongestWall = 0.0, LongestCpu = 0.0;
	std::vector<double> Ticks;
	for (auto _ : State)
	{
		bool bOk = false;
		const auto Action = MakeAction(Session.Get(), bOk);
		int NumTicks = 0;
		bool bActivated = false;
		auto Next = FClock::now();
		while (!Action->IsFinished() && NumTicks < 600)
		{
			const FClock::time_point Start = FClock::now();
			const FClock::duration StartCpu = ThreadCpu();
			if (!bActivated)
			{
				Action->Activate();
				bActivated = true;
			}
			FEngineLoop::Get().Tick(float(FramePeriod));
			LongestWall = std::max(LongestWall, Ms(FClock::now() - Start));
			LongestCpu = std::max(LongestCpu, Ms(ThreadCpu() - StartCpu));
			++NumTicks;
			Next += std::chrono::microseconds(int64_t(FramePeriod * 1e6));
			std::this_thread::sleep_until(Next);
		}
		if (!bOk || !Action->WasServedFromCache())
		{
			State.SkipWithError("a cached utterance failed or went to the network");
			return;
		}
		Ticks.push_back(double(NumTicks));
	}
	LongestCachedTick = LongestWall;
	State.counters["longest_tick_ms"] = LongestWall;
	State.counters["longest_tick_cpu_ms"] = LongestCpu;
	State.counters["ticks_to_outcome"] = KelBench::Median(Ticks);
}
BENCHMARK(BM_CachedPath)->Iterations(20)->Unit(benchmark::kMillisecond);

// The seven steps with the request objects, to the two records.
bool SevenSteps(FWorld& W)
{
	const FDevServiceConfig Dev;
	FString Token;
	bool bTokenDone = false;
	const TStrongObjectPtr<UKelDM_HttpRequest> TokenRequest(UKelDM_HttpRequest::CreateHttpRequest());
	TokenRequest->OnGetAppTokenCompleted.AddLambda(
	    [&](bool bOk, const FString& Text)
	    {
		    bTokenDone = true;
		    if (bOk)
			    Token = Text;
	    });
	TokenRequest->GetAppToken(W.Api.TokenAPI_EN_US, FString::FromUtf8(Dev.AppId), FString::FromUtf8(Dev.AppSecret),
	                          KelDM_HttpVerb::GET, false);
	FEngineLoop::Get().TickUntil([&] { return bTokenDone; }, 30.0);

	FString Answer;
	bool bAnswered = false;
	const TStrongObjectPtr<UKelDM_HttpRequest> Request(UKelDM_HttpRequest::CreateHttpRequest());
	Request->OnCompleted.AddLambda(
	    [&](bool, const FString& Text)
	    {
		    bAnswered = true;
		    Answer = Text;
	    });
	Request->DoRequestEasy(Token, W.Api.TextBroadcastMotionAPI_EN_US,
	                       UKelDM_BpFuncLib::MakeJsonTextBroadcastMotion(TEXT("Sixty seconds of motion.")),
	                       KelDM_HttpVerb::POST, false);
	FEngineLoop::Get().TickUntil([&] { return bAnswered; }, 30.0);
	FString AudioUrl, FaceUrl, BodyUrl, Text;
	if (!UKelDM_BpFuncLib::ParseJsonTmp(Answer, FString(), KelJsonDataType::TextBroadcast, AudioUrl, FaceUrl, BodyUrl,
	                                    Text))
		return false;

	bool bDownloaded = false, bOk = false;
	FString FaceText, BodyText;
	const TStrongObjectPtr<UKelDM_TTSHttpDownload> Download(UKelDM_TTSHttpDownload::CreateTTSHttpDownload());
	Download->OnCompleted.AddLambda(
	    [&](bool A, const TArray<uint8>&, bool F, const FString& FaceJson, bool B, const FString& BodyJson)
	    {
		    bDownloaded = true;
		    bOk = A && F && B;
		    FaceText = FaceJson;
		    BodyText = BodyJson;
	    });
	Download->DoDownload(AudioUrl, FaceUrl, BodyUrl, false);
	FEngineLoop::Get().TickUntil([&] { return bDownloaded; }, 30.0);

	int Parsed = 0;
	const TStrongObjectPtr<UKelDM_AsyncParse> Parse(UKelDM_AsyncParse::CreateAsyncParse());
	Parse->OnFaceCompleted.AddLambda([&](bool R, const FKelFaceData&, float, const FString&) { Parsed += R; });
	Parse->OnBodyCompleted.AddLambda([&](bool R, const FKelBodyData&, float, const FString&) { Parsed += R; });
	Parse->ParseJsonToFacedataAsync(FaceText);
	Parse->ParseJsonToBodydataAsync(BodyText);
	FEngineLoop::Get().TickUntil([&] { return Parsed == 2; }, 30.0);
	return bOk && Parsed == 2;
}

bool OneCall(FWorld& W)
{
	const TStrongObjectPtr<UKelDM_MotionSession> Session(W.MakeSession(false));
	bool bOk = false;
	const auto Action = MakeAction(Session.Get(), bOk);
	Action->Activate();
	FEngineLoop::Get().TickUntil([&] { return Action->IsFinished(); }, 30.0);
	return bOk;
}

double FirstTimeRatio = 0.0;

void BM_FirstTime(benchmark::State& State)
{
	FWorld& W = World();
	std::vector<double> Session, Seven;
	int Round = 0;
	for (auto _ : State)
	{
		for (int Half = 0; Half < 2; ++Half)
		{
			const bool bSession = (Round + Half) % 2 == 0;
			const FClock::time_point Start = FClock::now();
			const bool bOk = bSession ? OneCall(W) : SevenSteps(W);
			const double Took = Ms(FClock::now() - Start);
			if (!bOk)
			{
				State.SkipWithError("a road failed");
				return;
			}
			(bSession ? Session : Seven).push_back(Took);
		}
		++Round;
	}
	const double S = KelBench::Median(Session), R = KelBench::Median(Seven);
	FirstTimeRatio = R > 0.0 ? S / R : 0.0;
	State.counters["session_ms"] = S;
	State.counters["seven_step_ms"] = R;
	State.counters["session/seven_step"] = FirstTimeRatio;
}
BENCHMARK(BM_FirstTime)->Iterations(15)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	std::printf("summary session: cached-longest-tick-ms=%.3f first-time/seven-step=%.3f\n", LongestCachedTick,
	            FirstTimeRatio);
	return 0;
}

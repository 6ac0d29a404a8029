// The host's HTTP layer on loopback, in one run against references on the
// same server:
//  - the round trip of one small GET through the layer (request object,
//    HTTP thread, completion delivered by a frame loop ticking flat out)
//    against libcurl's easy interface alone on one reused handle, offering
//    the same content codings as the layer;
//  - the combined download of three files, each answered after 200 ms, in
//    parallel through the layer against the three fetched one after the
//    other through the layer;
//  - a 60 s body motion document (7.9 MB of JSON) downloaded as text: the
//    game thread's time in the completion, where the text is taken from
//    the response (decoded into 16-bit text on the HTTP thread), against
//    decoding the same bytes on the game thread.
//  - the development service's download of that document, coded as it
//    chooses for the codings the layer offers, against the same bytes sent
//    uncoded.
// Prints after the table
//     summary http: layer/easy=<ratio> parallel3/serial3=<ratio>
//     summary http-download: devservice/plain=<ratio>
//     summary http-text: completion-ms=<n> decode-ms=<n> completion/decode=<ratio>
// (time ratios: lower is faster). The layer/easy ratio comes from
// BM_LayerVersusEasy, which times the two in turns under the same load and
// compares their medians.
#include "BenchReporter.h"
#include "BenchSupport.h"
#include "DevService.h"
#include "Harness/EngineLoop.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"
#include "MotionGen.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
FDevService* GService = nullptr;
constexpr const char* SmallPath = "/bench/small";
const char* const DelayedPaths[] = {"/bench/audio", "/bench/face", "/bench/body"};
constexpr const char* MotionPath = "/bench/motion.json";
// The same bytes as a type the service never codes.
constexpr const char* MotionPlainPath = "/bench/motion.bin";
// What the layer offers (HttpThread.cpp), offered by the easy reference too.
constexpr const char* AcceptedCodings = "gzip, deflate, br, zstd";

const std::string& MotionDocument()
{
	static const std::string Document = []
	{
		KelMotionGen::FOptions Options;
		Options.Seed = 60;
		return KelMotionGen::BodyWhole(Options);
	}();
	return Document;
}

// Starts a GET whose completion sets *Done; bOk tells whether it returned 200.
void StartGet(const std::string& Url, int32& Done, bool& bOk)
{
	FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetURL(FString(Url.c_str()));
	Request->SetVerb(TEXT("GET"));
	Request->OnProcessRequestComplete().BindLambda(
	    [&Done, &bOk](FHttpRequestPtr, FHttpResponsePtr Response, bool bSucceeded)
	    {
		    bOk = bOk && bSucceeded && Response && Response->GetResponseCode() == 200;
		    ++Done;
	    });
	Request->ProcessRequest();
}

// The frame loop of a game running as fast as it can.
void TickUntil(const int32& Done, int32 Count)
{
	while (Done < Count)
		FEngineLoop::Get().Tick(0.0f);
}

void BM_LayerRoundTrip(benchmark::State& State)
{
	const std::string Url = GService->Url(SmallPath);
	bool bOk = true;
	for (auto _ : State)
	{
		int32 Done = 0;
		StartGet(Url, Done, bOk);
		TickUntil(Done, 1);
	}
	if (!bOk)
		State.SkipWithError("a request failed");
}
BENCHMARK(BM_LayerRoundTrip)->UseRealTime();

size_t Discard(char*, size_t Size, size_t Count, void* Sink)
{
	static_cast<std::string*>(Sink)->append(Size * Count, '\0');
	return Size * Count;
}

// libcurl's easy interface on one reused handle (so one kept connection).
class FEasyClient
{
public:
	explicit FEasyClient(const std::string& InUrl) : Url(InUrl), Easy(curl_easy_init())
	{
		curl_easy_setopt(Easy, CURLOPT_URL, Url.c_str());
		curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
		curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &Discard);
		curl_easy_setopt(Easy, CURLOPT_WRITEDATA, &Body);
		// Like for like: the layer's codings offered, the body taken as it
		// comes (the layer decodes on its own, after libcurl).
		curl_easy_setopt(Easy, CURLOPT_ACCEPT_ENCODING, AcceptedCodings);
		curl_easy_setopt(Easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
	}
	~FEasyClient() { curl_easy_cleanup(Easy); }

	bool Get()
	{
		Body.clear();
		long Status = 0;
		const bool bOk = curl_easy_perform(Easy) == CURLE_OK;
		curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &Status);
		return bOk && Status == 200;
	}

private:
	std::string Url;
	std::string Body;
	CURL* Easy;
};

void BM_EasyRoundTrip(benchmark::State& State)
{
	FEasyClient Client(GService->Url(SmallPath));
	bool bOk = true;
	for (auto _ : State)
		bOk = Client.Get() && bOk;
	if (!bOk)
		State.SkipWithError("a request failed");
}
BENCHMARK(BM_EasyRoundTrip)->UseRealTime();

// Both round trips in turns, each timed on its own, so that both see the
// same machine load; the summary's layer/easy ratio is the ratio of their
// median round trips here (medians, so that a stray preemption of one of
// the several threads involved does not decide it).
double MedianMicros(std::vector<std::chrono::steady_clock::duration>& Samples)
{
	if (Samples.empty())
		return 0.0;
	const auto Middle = Samples.begin() + std::ptrdiff_t(Samples.size() / 2);
	std::nth_element(Samples.begin(), Middle, Samples.end());
	return std::chrono::duration<double, std::micro>(*Middle).count();
}

void BM_LayerVersusEasy(benchmark::State& State)
{
	using FClock = std::chrono::steady_clock;
	const std::string Url = GService->Url(SmallPath);
	FEasyClient Client(Url);
	bool bOk = true;
	std::vector<FClock::duration> LayerTimes, EasyTimes;
	for (auto _ : State)
	{
		const FClock::time_point Start = FClock::now();
		int32 Done = 0;
		StartGet(Url, Done, bOk);
		TickUntil(Done, 1);
		const FClock::time_point Middle = FClock::now();
		bOk = Client.Get() && bOk;
		LayerTimes.push_back(Middle - Start);
		EasyTimes.push_back(FClock::now() - Middle);
	}
	if (!bOk)
		State.SkipWithError("a request failed");
	State.counters["layer_median_us"] = MedianMicros(LayerTimes);
	State.counters["easy_median_us"] = MedianMicros(EasyTimes);
}
BENCHMARK(BM_LayerVersusEasy)->UseRealTime();

void BM_Parallel3(benchmark::State& State)
{
	bool bOk = true;
	for (auto _ : State)
	{
		int32 Done = 0;
		for (const char* Path : DelayedPaths)
			StartGet(GService->Url(Path), Done, bOk);
		TickUntil(Done, 3);
	}
	if (!bOk)
		State.SkipWithError("a request failed");
}
BENCHMARK(BM_Parallel3)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Serial3(benchmark::State& State)
{
	bool bOk = true;
	for (auto _ : State)
	{
		for (const char* Path : DelayedPaths)
		{
			int32 Done = 0;
			StartGet(GService->Url(Path), Done, bOk);
			TickUntil(Done, 1);
		}
	}
	if (!bOk)
		State.SkipWithError("a request failed");
}
BENCHMARK(BM_Serial3)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The game thread's share of a large text download: the completion takes
// the text as the module's download objects do. Timed: the completion only.
void BM_TextCompletion(benchmark::State& State)
{
	const std::string Url = GService->Url(MotionPath);
	bool bOk = true;
	std::vector<double> Ms;
	for (auto _ : State)
	{
		int32 Done = 0;
		double Seconds = 0.0;
		FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
		Request->SetURL(FString(Url.c_str()));
		Request->SetVerb(TEXT("GET"));
		Request->OnProcessRequestComplete().BindLambda(
		    [&](FHttpRequestPtr, FHttpResponsePtr Response, bool bSucceeded)
		    {
			    const auto Start = std::chrono::steady_clock::now();
			    const FString Text = Response ? Response->GetContentAsString() : FString();
			    benchmark::DoNotOptimize(*Text);
			    Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
			    bOk = bOk && bSucceeded && Text.Len() == int32(MotionDocument().size());
			    ++Done;
		    });
		Request->ProcessRequest();
		TickUntil(Done, 1);
		State.SetIterationTime(Seconds);
		Ms.push_back(Seconds * 1e3);
	}
	State.counters["median_ms"] = KelBench::Median(Ms);
	if (!bOk)
		State.SkipWithError("the download failed or its text is not the document");
}
BENCHMARK(BM_TextCompletion)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The development service's download of the motion document, coded as the
// service chooses for what the layer offers, against the same bytes served
// as a type it never codes; both through the layer, in turns. Timed: from
// the request to its completion on the game thread.
void BM_DevServiceDownload(benchmark::State& State)
{
	using FClock = std::chrono::steady_clock;
	const std::string Coded = GService->Url(MotionPath), Plain = GService->Url(MotionPlainPath);
	bool bOk = true;
	std::vector<double> CodedMs, PlainMs;
	int64 Turn = 0;
	auto Download = [&](const std::string& Url)
	{
		const FClock::time_point Start = FClock::now();
		int32 Done = 0;
		StartGet(Url, Done, bOk);
		TickUntil(Done, 1);
		return std::chrono::duration<double, std::milli>(FClock::now() - Start).count();
	};
	for (auto _ : State)
	{
		// Which goes first alternates, so that both see the same machine.
		if (Turn++ % 2 == 0)
		{
			CodedMs.push_back(Download(Coded));
			PlainMs.push_back(Download(Plain));
		}
		else
		{
			PlainMs.push_back(Download(Plain));
			CodedMs.push_back(Download(Coded));
		}
	}
	if (!bOk)
		State.SkipWithError("a download failed");
	State.counters["devservice_median_ms"] = KelBench::Median(CodedMs);
	State.counters["plain_median_ms"] = KelBench::Median(PlainMs);
}
BENCHMARK(BM_DevServiceDownload)->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The same bytes decoded on the game thread, as a completion would without
// the HTTP thread's decoding.
void BM_TextDecode(benchmark::State& State)
{
	const std::string& Bytes = MotionDocument();
	std::vector<double> Ms;
	for (auto _ : State)
	{
		const auto Start = std::chrono::steady_clock::now();
		const FString Text = FString::FromUtf8(Bytes.data(), Bytes.size());
		benchmark::DoNotOptimize(*Text);
		Ms.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() * 1e3);
	}
	State.counters["median_ms"] = KelBench::Median(Ms);
}
BENCHMARK(BM_TextDecode)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;

	FDevService Service;
	if (!Service.IsRunning())
	{
		std::fprintf(stderr, "the loopback service did not start\n");
		return 1;
	}
	GService = &Service;
	Service.SetFile(SmallPath, FDevService::PatternBytes(256), "text/plain");
	Service.SetFile(MotionPath, MotionDocument(), "application/json");
	Service.SetFile(MotionPlainPath, MotionDocument(), "application/octet-stream");
	for (const char* Path : DelayedPaths)
	{
		Service.SetFile(Path, FDevService::PatternBytes(4096), "application/octet-stream");
		Service.SetFault(Path, FDevFault::Delay(200));
	}

	KelBench::FRunsReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	benchmark::Shutdown();
	FHttpModule::Get().Shutdown();
	GService = nullptr;

	auto Time = [&](const char* Name) { return Reporter.Function(Name).LastSeconds; };
	const KelBench::FRunFigures& Turns = Reporter.Function("BM_LayerVersusEasy");
	const double Layer = Turns.Counter("layer_median_us"), Easy = Turns.Counter("easy_median_us");
	const double Parallel = Time("BM_Parallel3"), Serial = Time("BM_Serial3");
	if (Layer > 0 && Easy > 0 && Parallel > 0 && Serial > 0)
		std::printf("summary http: layer/easy=%.3f parallel3/serial3=%.3f (median round trip: layer %.1f us, easy "
		            "%.1f us; "
		            "parallel %.0f ms, serial %.0f ms)\n",
		            Layer / Easy, Parallel / Serial, Layer, Easy, Parallel * 1e3, Serial * 1e3);
	const double Completion = Reporter.Function("BM_TextCompletion").Counter("median_ms");
	const double Decode = Reporter.Function("BM_TextDecode").Counter("median_ms");
	if (Completion > 0 && Decode > 0)
		std::printf("summary http-text: completion-ms=%.4f decode-ms=%.3f completion/decode=%.3f (medians; %.1f MB of "
		            "JSON)\n",
		            Completion, Decode, Completion / Decode, double(MotionDocument().size()) / 1e6);
	const KelBench::FRunFigures& Download = Reporter.Function("BM_DevServiceDownload");
	const double DevServiceMs = Download.Counter("devservice_median_ms"), PlainMs = Download.Counter("plain_median_ms");
	if (DevServiceMs > 0 && PlainMs > 0)
		std::printf("summary http-download: devservice/plain=%.3f (median download of %.1f MB of JSON through the "
		            "layer: development service %.1f ms, uncoded %.1f ms)\n",
		            DevServiceMs / PlainMs, double(MotionDocument().size()) / 1e6, DevServiceMs, PlainMs);
	return 0;
}

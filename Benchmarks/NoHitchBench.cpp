// No frame hitch on the road: the three motion documents of one answer (a
// 60 s body document, a 60 s face document and a 1,800-frame body frame
// array, as engine text) parsed by the synchronous library functions and,
// in the same run, through the asynchronous parse object while the engine
// loop ticks at a simulated 60 Hz (a tick, then sleep until the next
// 1/60 s boundary).
//
//  - BM_Sync/<document>: one library call on the game thread.
//  - BM_NoHitch: pairs of roads, synchronous and asynchronous in turn (which
//    goes first alternates) so that both see the same machine.
//     . The synchronous road runs the three library calls in one tick: that
//       tick is the stall the asynchronous path removes.
//     . The asynchronous road makes one parse object per document, issues
//       the three calls inside a tick and ticks at 60 Hz until every record
//       has been broadcast; its time runs from the calls to the last
//       broadcast, so it includes each completion's wait for the next tick
//       (up to one frame). The listeners look at the records without
//       copying them.
//    Counters: medians of the synchronous parse time (sync_ms), of its tick
//    and of the asynchronous road (async_ms); the longest tick of every
//    asynchronous road, by wall clock and by game-thread CPU time, and the
//    99th percentile; the ticks in which the game thread waited (blocked:
//    a voluntary context switch) and those in which the scheduler preempted
//    it (an involuntary one), and the longest tick that was not preempted,
//    which is the loop's own figure on a machine other work loads; per
//    document the synchronous time and the time to its broadcast.
//
// After the table:
//     summary no-hitch: longest-tick-ms=<n> sync-ms=<n> async-total/sync=<ratio> (...)
// with longest-tick-ms the wall-clock longest tick, sync-ms the median time
// of the three synchronous calls and the ratio async_ms / sync_ms.
#include "BenchReporter.h"
#include "BenchSupport.h"
#include "KelBodyData.h"
#include "KelDM_AsyncParse.h"
#include "KelDM_BpFuncLib.h"
#include "KelFaceData.h"
#include "MotionGen.h"

#include "Harness/EngineLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using FClock = std::chrono::steady_clock;

constexpr double FramePeriod = 1.0 / 60.0;

enum EDocument
{
	Body = 0,
	Face = 1,
	BodyArray = 2,
	NumDocuments = 3
};
const char* const DocumentNames[NumDocuments] = {"body", "face", "body_array"};

struct FDocuments
{
	FString Text[NumDocuments];
	TArray<FString> Bones;
};

const FDocuments& Documents()
{
	static const FDocuments Docs = []
	{
		KelMotionGen::FOptions O;
		O.Frames = 1800;
		O.Bones = 52;
		FDocuments D;
		D.Text[Body] = FString::FromUtf8(KelMotionGen::BodyWhole(O));
		D.Text[Face] = FString::FromUtf8(KelMotionGen::FaceWhole(O));
		D.Text[BodyArray] = FString::FromUtf8(KelMotionGen::BodyFrameArray(O));
		for (const std::string& Name : KelMotionGen::BodyBoneNames())
			D.Bones.Add(FString::FromUtf8(Name));
		return D;
	}();
	return Docs;
}

double Ms(FClock::duration D)
{
	return std::chrono::duration<double, std::milli>(D).count();
}

void SyncParse(EDocument Doc)
{
	const FDocuments& D = Documents();
	if (Doc == Face)
	{
		FKelFaceData R;
		UKelDM_BpFuncLib::ParseJsonToFacedata(D.Text[Face], R);
		benchmark::DoNotOptimize(R.curves.Num());
		return;
	}
	FKelBodyData R;
	float Total = 0.0f;
	if (Doc == Body)
		UKelDM_BpFuncLib::ParseJsonToBodydata(D.Text[Body], R);
	else
		UKelDM_BpFuncLib::ParseJsonToBodydataV2Response(D.Text[BodyArray], D.Bones, R, Total);
	benchmark::DoNotOptimize(R.curves.Num());
}

void BM_Sync(benchmark::State& State)
{
	const EDocument Doc = EDocument(State.range(0));
	for (auto _ : State)
		SyncParse(Doc);
	State.SetLabel(DocumentNames[Doc]);
	State.counters["chars"] = double(Documents().Text[Doc].Len());
}
BENCHMARK(BM_Sync)->DenseRange(0, NumDocuments - 1)->Unit(benchmark::kMillisecond);

// Game-thread CPU time, which a tick spends on its own work (not waiting
// while the machine runs other threads).
FClock::duration ThreadCpu()
{
	timespec T{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
	return std::chrono::seconds(T.tv_sec) + std::chrono::nanoseconds(T.tv_nsec);
}

// One engine-loop tick, timed.
struct FTickTime
{
	double WallMs = 0.0;
	double CpuMs = 0.0;
	// Context switches inside the tick: the game thread blocked (waited on a
	// lock, a page, a syscall), or was preempted by the scheduler.
	long Waits = 0;
	long Preemptions = 0;
};

FTickTime TimedTick()
{
	rusage Before{}, After{};
	getrusage(RUSAGE_THREAD, &Before);
	const FClock::time_point Start = FClock::now();
	const FClock::duration StartCpu = ThreadCpu();
	FEngineLoop::Get().Tick(float(FramePeriod));
	FTickTime T{Ms(FClock::now() - Start), Ms(ThreadCpu() - StartCpu)};
	getrusage(RUSAGE_THREAD, &After);
	T.Waits = After.ru_nvcsw - Before.ru_nvcsw;
	T.Preemptions = After.ru_nivcsw - Before.ru_nivcsw;
	return T;
}

// The synchronous road: the three library calls in one tick.
struct FSyncRoad
{
	double TickMs = 0.0;
	double DocumentMs[NumDocuments] = {};
};

FSyncRoad SyncRoad()
{
	FSyncRoad Result;
	FEngineLoop::Get().EnqueueGameThreadTask(
	    [&]
	    {
		    for (int Doc = 0; Doc < NumDocuments; ++Doc)
		    {
			    const FClock::time_point Start = FClock::now();
			    SyncParse(EDocument(Doc));
			    Result.DocumentMs[Doc] = Ms(FClock::now() - Start);
		    }
	    });
	Result.TickMs = TimedTick().WallMs;
	return Result;
}

// The asynchronous road: one parse object per document, the three calls
// issued inside a tick, the loop ticking at 60 Hz until every record has
// been broadcast.
struct FAsyncRoad
{
	double TotalMs = 0.0;
	double DocumentMs[NumDocuments] = {};
	std::vector<FTickTime> Ticks;
};

FAsyncRoad AsyncRoad()
{
	const FDocuments& D = Documents();
	// What script hands the call: its own copy of each text, made before.
	FString Texts[NumDocuments] = {D.Text[Body], D.Text[Face], D.Text[BodyArray]};

	UKelDM_AsyncParse* Objects[NumDocuments];
	FClock::time_point Delivered[NumDocuments];
	int Done = 0;
	for (int Doc = 0; Doc < NumDocuments; ++Doc)
	{
		Objects[Doc] = UKelDM_AsyncParse::CreateAsyncParse();
		Objects[Doc]->OnBodyCompleted.AddLambda(
		    [&, Doc](bool bResult, const FKelBodyData& Record, float, const FString&)
		    {
			    Delivered[Doc] = FClock::now();
			    benchmark::DoNotOptimize(bResult && Record.curves.Num() > 0);
			    ++Done;
		    });
		Objects[Doc]->OnFaceCompleted.AddLambda(
		    [&, Doc](bool bResult, const FKelFaceData& Record, float, const FString&)
		    {
			    Delivered[Doc] = FClock::now();
			    benchmark::DoNotOptimize(bResult && Record.curves.Num() > 0);
			    ++Done;
		    });
	}

	FClock::time_point Issued;
	FEngineLoop::Get().EnqueueGameThreadTask(
	    [&]
	    {
		    Issued = FClock::now();
		    Objects[Body]->ParseJsonToBodydataAsync(std::move(Texts[Body]));
		    Objects[Face]->ParseJsonToFacedataAsync(std::move(Texts[Face]));
		    Objects[BodyArray]->ParseJsonToBodydataV2ResponseAsync(std::move(Texts[BodyArray]), D.Bones);
	    });

	FAsyncRoad Result;
	const auto Period = std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(FramePeriod));
	FClock::time_point NextFrame = FClock::now();
	while (Done < NumDocuments)
	{
		Result.Ticks.push_back(TimedTick());
		NextFrame += Period;
		std::this_thread::sleep_until(NextFrame);
	}

	FClock::time_point Last = Issued;
	for (int Doc = 0; Doc < NumDocuments; ++Doc)
	{
		Result.DocumentMs[Doc] = Ms(Delivered[Doc] - Issued);
		Last = std::max(Last, Delivered[Doc]);
	}
	Result.TotalMs = Ms(Last - Issued);
	CollectGarbage();
	return Result;
}

// Pairs of roads, sync and async in turn (which goes first alternates), so
// that both see the same machine. The iteration time is the async road's.
void BM_NoHitch(benchmark::State& State)
{
	// Warm every worker's parser and text buffer, as a running game has.
	for (int I = 0; I < 4; ++I)
		AsyncRoad();
	std::vector<double> SyncMs, SyncTickMs, AsyncMs, TickWall;
	std::vector<double> SyncDoc[NumDocuments], AsyncDoc[NumDocuments];
	double LongestWall = 0.0, LongestCpu = 0.0, LongestUnpreempted = 0.0;
	int64_t WaitedTicks = 0, PreemptedTicks = 0;
	int64_t Pair = 0;
	for (auto _ : State)
	{
		FSyncRoad Sync;
		if (Pair % 2 == 0)
			Sync = SyncRoad();
		const FAsyncRoad Async = AsyncRoad();
		if (Pair % 2 == 1)
			Sync = SyncRoad();
		++Pair;
		State.SetIterationTime(Async.TotalMs / 1000.0);

		double SyncTotal = 0.0;
		for (int Doc = 0; Doc < NumDocuments; ++Doc)
		{
			SyncTotal += Sync.DocumentMs[Doc];
			SyncDoc[Doc].push_back(Sync.DocumentMs[Doc]);
			AsyncDoc[Doc].push_back(Async.DocumentMs[Doc]);
		}
		SyncMs.push_back(SyncTotal);
		SyncTickMs.push_back(Sync.TickMs);
		AsyncMs.push_back(Async.TotalMs);
		for (const FTickTime& T : Async.Ticks)
		{
			TickWall.push_back(T.WallMs);
			LongestWall = std::max(LongestWall, T.WallMs);
			LongestCpu = std::max(LongestCpu, T.CpuMs);
			WaitedTicks += T.Waits > 0;
			PreemptedTicks += T.Preemptions > 0;
			if (T.Preemptions == 0)
				LongestUnpreempted = std::max(LongestUnpreempted, T.WallMs);
		}
	}
	std::sort(TickWall.begin(), TickWall.end());
	State.counters["sync_ms"] = KelBench::Median(SyncMs);
	State.counters["sync_tick_ms"] = KelBench::Median(SyncTickMs);
	State.counters["async_ms"] = KelBench::Median(AsyncMs);
	State.counters["longest_tick_ms"] = LongestWall;
	State.counters["longest_tick_cpu_ms"] = LongestCpu;
	State.counters["longest_unpreempted_tick_ms"] = LongestUnpreempted;
	State.counters["waited_ticks"] = double(WaitedTicks);
	State.counters["preempted_ticks"] = double(PreemptedTicks);
	State.counters["tick_p99_ms"] = TickWall.empty() ? 0.0 : TickWall[TickWall.size() * 99 / 100];
	State.counters["ticks"] = double(TickWall.size());
	for (int Doc = 0; Doc < NumDocuments; ++Doc)
	{
		State.counters[std::string(DocumentNames[Doc]) + "_sync_ms"] = KelBench::Median(SyncDoc[Doc]);
		State.counters[std::string(DocumentNames[Doc]) + "_async_ms"] = KelBench::Median(AsyncDoc[Doc]);
	}
}
BENCHMARK(BM_NoHitch)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	Documents();
	KelBench::FRunsReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	benchmark::Shutdown();
	std::map<std::string, double> C = Reporter.Function("BM_NoHitch").Counters;
	if (C["sync_ms"] > 0.0 && C["async_ms"] > 0.0)
		std::printf("summary no-hitch: longest-tick-ms=%.3f sync-ms=%.1f async-total/sync=%.3f (longest tick on "
		            "game-thread CPU %.3f ms, 99th percentile tick %.3f ms over %.0f ticks; ticks that waited %.0f, "
		            "preempted %.0f, longest not preempted %.3f ms; synchronous tick %.1f "
		            "ms; per document async/sync ms: body %.1f/%.1f, face %.1f/%.1f, body array %.1f/%.1f)\n",
		            C["longest_tick_ms"], C["sync_ms"], C["async_ms"] / C["sync_ms"], C["longest_tick_cpu_ms"],
		            C["tick_p99_ms"], C["ticks"], C["waited_ticks"], C["preempted_ticks"],
		            C["longest_unpreempted_tick_ms"], C["sync_tick_ms"], C["body_async_ms"], C["body_sync_ms"],
		            C["face_async_ms"], C["face_sync_ms"], C["body_array_async_ms"], C["body_array_sync_ms"]);
	return 0;
}

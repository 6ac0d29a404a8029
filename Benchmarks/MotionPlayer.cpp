// The motion player on characters: the cost of one character-frame and the
// offset between voice and motion.
//
//  - BM_CharacterFrame/<N>: N characters in one world, each an actor with a
//    player playing its own 20 s motion (52 bones, 51 curves) with its own
//    voice (a procedural sound on the world's audio device), so each runs
//    on its own audio clock. Each iteration is one frame at 60 Hz: the world
//    ticks (the device renders and reports every voice's position; untimed,
//    it is the engine's work), then each player's frame is timed: read the
//    audio clock, sample, map through the profile, publish the pose (the
//    values an animation node or script reads). Counter per_char_us: the
//    mean timed frame over N (median_per_char_us: the median frame).
//    world_per_char_us: the mean of the whole frame with the world tick
//    over N, the host's audio device included.
//  - BM_AvOffset: one character playing 5 minutes of speech at 60 Hz with a
//    100 ms hitch every second, the device running on through each hitch;
//    counters: the largest |pose time - heard position| (av_offset_ms) over
//    every frame, and the same with the device stalled for 0.5 s and
//    skipping 0.3 s once every 30 s (stall_skip_offset_ms).
//  - BM_PlayStart: Play of a 20 s motion with its voice on the game thread
//    (play_ms): the records copied and the sampler prepared.
//
// After the table:
//     summary motion-player: per-character-frame-us=<worst over counts> av-offset-ms=<worst>
//         node-evaluate-us=<the animation node, best of 5> (...)
// with each count's figure in the parenthesis.
#include "BenchReporter.h"
#include "BenchSupport.h"
#include "Components/AudioComponent.h"
#include "Engine/World.h"
#include "Harness/HostAudioDevice.h"
#include "KelDM_MotionPlayer.h"
#include "Module/Player/PlayerTestUtil.h"
#include "MotionNodeScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using FClock = std::chrono::steady_clock;
constexpr float Frame = 1.0f / 60.0f;

struct FScene
{
	UWorld* World = nullptr;
	std::vector<UKelDM_MotionPlayer*> Players;

	explicit FScene(int32 Count, double Seconds)
	{
		World = NewObject<UWorld>();
		World->AddToRoot();
		World->BeginPlay();
		const FKelBodyData Body = KelPlayerTest::MakeBody(Seconds);
		const FKelFaceData Face = KelPlayerTest::MakeFace(Seconds);
		const TArray<uint8> Wav = KelPlayerTest::MakeWav(Seconds, 8000);
		for (int32 I = 0; I < Count; ++I)
		{
			AActor* Actor = World->SpawnActor<AActor>();
			UKelDM_MotionPlayer* Player = NewObject<UKelDM_MotionPlayer>(Actor);
			Player->RegisterComponent();
			Player->Play(Face, Body, Wav);
			Players.push_back(Player);
		}
	}
	~FScene()
	{
		for (AActor* Actor : World->GetActors())
			World->DestroyActor(Actor);
		World->RemoveFromRoot();
		CollectGarbage();
	}
};

void BM_CharacterFrame(benchmark::State& State)
{
	const int32 Count = int32(State.range(0));
	FScene Scene(Count, 20.0);
	for (UKelDM_MotionPlayer* Player : Scene.Players)
		Player->SetComponentTickEnabled(false);
	double Timed = 0.0;
	double Whole = 0.0;
	int64 Frames = 0;
	std::vector<double> PerFrame;
	int32 Frames60 = 0;
	for (auto _ : State)
	{
		// Past the motion's end: start again (untimed).
		if (++Frames60 % 1100 == 0)
		{
			State.PauseTiming();
			for (UKelDM_MotionPlayer* Player : Scene.Players)
				Player->Play(KelPlayerTest::MakeFace(20.0), KelPlayerTest::MakeBody(20.0),
				             KelPlayerTest::MakeWav(20.0, 8000));
			State.ResumeTiming();
		}
		const FClock::time_point T0 = FClock::now();
		Scene.World->Tick(::Frame);
		const FClock::time_point T1 = FClock::now();
		for (UKelDM_MotionPlayer* Player : Scene.Players)
			Player->TickComponent(::Frame, LEVELTICK_All, &Player->PrimaryComponentTick);
		const FClock::time_point T2 = FClock::now();
		benchmark::DoNotOptimize(Scene.Players.back()->GetPose().BoneRotations.GetData());
		const double Players = std::chrono::duration<double>(T2 - T1).count();
		Timed += Players;
		PerFrame.push_back(Players);
		Whole += std::chrono::duration<double>(T2 - T0).count();
		State.SetIterationTime(Players);
		++Frames;
	}
	// The mean: a frame that crosses a motion frame reads keys and one that
	// does not reads none, so the median would show only the cheaper half.
	// The median is kept beside it.
	State.counters["per_char_us"] = Timed / double(Frames) / double(Count) * 1e6;
	State.counters["median_per_char_us"] = KelBench::Median(PerFrame) / double(Count) * 1e6;
	State.counters["world_per_char_us"] = Whole / double(Frames) / double(Count) * 1e6;
}
BENCHMARK(BM_CharacterFrame)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The largest offset between the pose's time and what is heard over 5
// minutes of frames; Device shapes the device per frame.
template <typename F> double WorstOffset(F&& Device)
{
	FScene Scene(1, 300.0);
	UKelDM_MotionPlayer* Player = Scene.Players[0];
	FHostAudioDevice& Audio = Scene.World->GetHostAudioDevice();
	double Worst = 0.0;
	for (int32 I = 0; I < 60 * 300 + 600; ++I)
	{
		Device(Audio, I);
		Scene.World->Tick(I % 60 == 30 ? 0.1f : Frame);
		const UAudioComponent* Voice = Player->GetAudioComponent();
		if (!Voice)
			break;
		Worst = std::fmax(Worst, std::fabs(double(Player->GetTime()) - Audio.GetHeardSeconds(Voice)));
	}
	return Worst;
}

void BM_AvOffset(benchmark::State& State)
{
	double Hitches = 0.0;
	double StallSkip = 0.0;
	for (auto _ : State)
	{
		Hitches = WorstOffset([](FHostAudioDevice&, int32) {});
		StallSkip = WorstOffset(
		    [](FHostAudioDevice& D, int32 I)
		    {
			    D.SetStalled(I % 1800 >= 900 && I % 1800 < 930);
			    if (I % 1800 == 1200)
				    D.Skip(0.3);
		    });
	}
	State.counters["av_offset_ms"] = Hitches * 1e3;
	State.counters["stall_skip_offset_ms"] = StallSkip * 1e3;
}
BENCHMARK(BM_AvOffset)->Iterations(1)->Unit(benchmark::kMillisecond);

// What Play costs on the game thread for a 20 s motion with its voice: the
// records copied, the sampler prepared (the keys packed, every interval's
// slerp terms computed), the voice started. Counter play_ms.
void BM_PlayStart(benchmark::State& State)
{
	FScene Scene(1, 20.0);
	UKelDM_MotionPlayer* Player = Scene.Players[0];
	const FKelBodyData Body = KelPlayerTest::MakeBody(20.0);
	const FKelFaceData Face = KelPlayerTest::MakeFace(20.0);
	const TArray<uint8> Wav = KelPlayerTest::MakeWav(20.0, 8000);
	double Seconds = 0.0;
	for (auto _ : State)
	{
		const FClock::time_point T0 = FClock::now();
		Player->Play(Face, Body, Wav);
		Seconds += std::chrono::duration<double>(FClock::now() - T0).count();
	}
	State.counters["play_ms"] = Seconds / double(State.iterations()) * 1e3;
}
BENCHMARK(BM_PlayStart)->Unit(benchmark::kMillisecond);

// The animation-graph node that layers the pose over a character's own
// animation (BenchMotionNodeBench has the detail): its update and
// evaluation for one character blending (the slower of its two paths),
// the input pose's copy included.
void BM_NodeEvaluate(benchmark::State& State)
{
	KelBench::MotionNodeScene().Run(State, 0.5f);
}
BENCHMARK(BM_NodeEvaluate)->Repetitions(5)->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	KelBench::FRunsReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	benchmark::Shutdown();
	double Worst = 0.0;
	std::string Counts;
	for (const int32 Count : {1, 10, 100, 1000})
	{
		const std::string Name = "BM_CharacterFrame/" + std::to_string(Count) + "/manual_time";
		if (!Reporter.ByRun.count(Name))
			continue;
		const KelBench::FRunFigures& Run = Reporter.Run(Name);
		const double Us = Run.Counter("per_char_us");
		Worst = std::fmax(Worst, Us);
		char Part[160];
		std::snprintf(Part, sizeof(Part), "%s%d: %.3f us (median frame %.3f us, with the world tick %.3f us)",
		              Counts.empty() ? "" : ", ", Count, Us, Run.Counter("median_per_char_us"),
		              Run.Counter("world_per_char_us"));
		Counts += Part;
	}
	const KelBench::FRunFigures& Av = Reporter.Run("BM_AvOffset/iterations:1");
	const double PlayMs = Reporter.Function("BM_PlayStart").Counter("play_ms");
	// The node's best repetition, so load from elsewhere slows one
	// repetition rather than the figure.
	const double NodeUs = Reporter.Function("BM_NodeEvaluate").BestSeconds * 1e6;
	std::printf("summary motion-player: per-character-frame-us=%.3f av-offset-ms=%.2f node-evaluate-us=%.3f (per "
	            "character-frame at %s; "
	            "av offset over 5 min with a 100 ms hitch a second %.2f ms, with a stalled and a skipping device "
	            "%.2f ms; device block %.2f ms; the animation node's update and evaluation for one character, "
	            "blending, the input pose's copy included; Play of a 20 s motion with its voice %.2f ms)\n",
	            Worst, Av.Counter("av_offset_ms"), NodeUs, Counts.c_str(), Av.Counter("av_offset_ms"),
	            Av.Counter("stall_skip_offset_ms"), UKelDM_MotionPlayer::AudioBlockSeconds * 1e3, PlayMs);
	return 0;
}

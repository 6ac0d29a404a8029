// The motion node's cost for one character: the engine graph's update and
// evaluation of FAnimNode_KelMotion over an input node that copies the
// character's own pose (52 bones) and curves (51), at full weight and part
// way through a blend, side by side with the input alone in one run. Prints
//     summary motion-node: node-evaluate-us=<worst of the node's entries> ...
// after the table; the target is at most 3 us. Each entry runs five times
// in random turns with the others and the summary takes each one's best,
// so that load from elsewhere slows one repetition rather than one side.
#include "BenchReporter.h"
#include "MotionNodeScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <unistd.h>

namespace
{
// The input alone: the pose context the graph makes and the input's copy.
void BM_InputOnly(benchmark::State& State)
{
	KelBench::FMotionNodeScene& S = KelBench::MotionNodeScene();
	for (auto _ : State)
	{
		FPoseContext Output(&S.Character.Proxy);
		S.Input.Evaluate_AnyThread(Output);
		benchmark::DoNotOptimize(Output.Pose.GetBones().GetData());
	}
}
BENCHMARK(BM_InputOnly);

// The node: the update (which takes a pose handed over, when there is one)
// and the evaluation layering the pose over the input. The game thread's
// hand-over is measured apart (BM_Handover).
void NodeFrame(benchmark::State& State, float Alpha)
{
	KelBench::MotionNodeScene().Run(State, Alpha);
}
void BM_NodeFullWeight(benchmark::State& State)
{
	NodeFrame(State, 1.0f);
}
BENCHMARK(BM_NodeFullWeight);
void BM_NodeBlending(benchmark::State& State)
{
	NodeFrame(State, 0.5f);
}
BENCHMARK(BM_NodeBlending);

// The game thread's side: one pose copied into the node's slot.
void BM_Handover(benchmark::State& State)
{
	KelBench::FMotionNodeScene& S = KelBench::MotionNodeScene();
	for (auto _ : State)
		S.Node.SetPose(S.Pose);
}
BENCHMARK(BM_Handover);

} // namespace

int main(int argc, char** argv)
{
	std::vector<char*> Args = KelBench::WithRepetitions(argc, argv);
	int Count = int(Args.size()) - 1;
	benchmark::Initialize(&Count, Args.data());
	if (benchmark::ReportUnrecognizedArguments(Count, Args.data()))
		return 1;
	KelBench::FRunsReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	benchmark::Shutdown();
	const double Full = Reporter.Function("BM_NodeFullWeight").BestSeconds * 1e6;
	const double Blend = Reporter.Function("BM_NodeBlending").BestSeconds * 1e6;
	const double InputOnly = Reporter.Function("BM_InputOnly").BestSeconds * 1e6;
	const double Handover = Reporter.Function("BM_Handover").BestSeconds * 1e6;
	if (Full > 0 && Blend > 0)
		std::printf("summary motion-node: node-evaluate-us=%.3f (full weight %.3f, blending %.3f; the input's "
		            "copy alone %.3f) handover-us=%.3f bones=52 curves=51\n",
		            std::max(Full, Blend), Full, Blend, InputOnly, Handover);
	return 0;
}

// The motion node's benchmark scene, shared by BenchMotionNodeBench and the
// player benchmark's summary: one character of the exports' rig (52 bones,
// the mannequin and face profiles' 51 curves), a generated motion sampled
// at 2 s, an input node that copies the character's own pose and curves
// into the output, and the node linked to it, initialised and its bones
// cached. Made once, at first use; one benchmark thread.
#pragma once

#include "AnimNode_KelMotion.h"
#include "Animation/AnimNodeBase.h"
#include "KelMotionParse.h"
#include "KelMotionSampler.h"
#include "MotionGen.h"
#include "Support/AnimRig.h"

#include <benchmark/benchmark.h>

namespace KelBench
{
// The character's own animation, copied into the output as an input node does.
struct FInputNode : public FAnimNode_Base
{
	TArray<FTransform> Bones;
	TArray<SmartName::UID_Type> CurveUids;

	void Evaluate_AnyThread(FPoseContext& Output) override
	{
		for (int32 Index = 0; Index < Bones.Num(); ++Index)
			Output.Pose[FCompactPoseBoneIndex(Index)] = Bones[Index];
		for (int32 Index = 0; Index < CurveUids.Num(); ++Index)
			Output.Curve.Set(CurveUids[Index], 0.1f + 0.01f * float(Index));
	}
};

struct FMotionNodeScene
{
	TStrongObjectPtr<UKelMotionProfile> Profile;
	KelTest::FAnimCharacter Character;
	FKelBodyData Body;
	FKelFaceData Face;
	FKelMotionSampler Sampler;
	FKelMotionCursor Cursor;
	FKelMotionPose Pose;
	FInputNode Input;
	FAnimNode_KelMotion Node;

	FMotionNodeScene()
	{
		Profile.Reset(KelTest::MakeMannequinProfile());
		KelTest::MakeAnimCharacter(Character, *Profile.Get());
		KelMotionGen::FOptions Options;
		Options.Frames = 300;
		KelMotion::ParseJsonToBodydata(KelMotion::FKelMotionText(KelMotionGen::BodyWhole(Options)), Body);
		KelMotion::ParseJsonToFacedata(KelMotion::FKelMotionText(KelMotionGen::FaceWhole(Options)), Face);
		Sampler.Prepare(&Body, &Face, *Profile.Get());
		Sampler.ResetCursor(Cursor);
		Sampler.Sample(2.0f, Cursor, Pose);
		const FBoneContainer& Required = Character.Proxy.GetRequiredBones();
		for (int32 Index = 0; Index < Required.GetCompactPoseNumBones(); ++Index)
			Input.Bones.Add(FTransform(FQuat(FVector(0.0, 1.0, 0.0), 0.02 * Index), FVector(1.0, 2.0, 3.0)));
		const FSmartNameMapping* Mapping = Character.Skeleton->GetSmartNameContainer(USkeleton::AnimCurveMappingName);
		for (int32 Uid = 0; Uid <= int32(Mapping->GetMaxUID()); ++Uid)
			Input.CurveUids.Add(SmartName::UID_Type(Uid));
		Node.Profile = Profile.Get();
		Node.Source.SetLinkNode(&Input);
		Node.Initialize_AnyThread(FAnimationInitializeContext(&Character.Proxy));
		Node.CacheBones_AnyThread(FAnimationCacheBonesContext(&Character.Proxy));
	}

	// Timed: per iteration the graph's update and evaluation of the node
	// at Alpha, the pose context and the input's copy included.
	void Run(benchmark::State& State, float Alpha)
	{
		Node.Alpha = Alpha;
		Node.SetPose(Pose);
		for (auto _ : State)
		{
			Node.Update_AnyThread(FAnimationUpdateContext(&Character.Proxy, 1.0f / 30.0f));
			FPoseContext Output(&Character.Proxy);
			Node.Evaluate_AnyThread(Output);
			benchmark::DoNotOptimize(Output.Pose.GetBones().GetData());
		}
	}
};

inline FMotionNodeScene& MotionNodeScene()
{
	static FMotionNodeScene Scene;
	return Scene;
}
} // namespace KelBench

// The motion node run as the engine's graph runs it: initialise, cache
// bones, then per frame the game thread's hand-over, update and evaluate,
// on a skeleton built from the exports' rig under the mannequin's names
// with the shipped face profile's curve names.
#include "AnimNode_KelMotion.h"
#include "Animation/AnimNodeBase.h"
#include "Animation/Skeleton.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "KelDM_MotionPlayer.h"
#include "KelHuman_Skeleton.h"
#include "KelMotionParse.h"
#include "KelMotionProfile.h"
#include "KelMotionSampler.h"
#include "Logging/LogMacros.h"
#include "MotionGen.h"
#include "Support/AnimRig.h"
#include "UObject/StrongObjectPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace
{
// The character's own animation: a fixed pose and curve values, different
// from the motion everywhere, copied into the output as an input node does.
struct FInputNode : public FAnimNode_Base
{
	// Indexed by compact pose bone, so entry 3 goes to compact bone 3 whatever that bone's index
	// in the skeleton is.
	TArray<FTransform> Bones;
	TArray<TPair<SmartName::UID_Type, float>> Curves;

	// Writes straight into the pose it is given, so Bones must hold no more entries than that pose
	// has bones. Curves are set by UID; a curve with no entry here is left as it was.
	void Evaluate_AnyThread(FPoseContext& Output) override
	{
		for (int32 Index = 0; Index < Bones.Num(); ++Index)
			Output.Pose[FCompactPoseBoneIndex(Index)] = Bones[Index];
		for (const auto& Curve : Curves)
			Output.Curve.Set(Curve.Key, Curve.Value);
	}
};

// The motion is generated as text and goes through the parser, so the tests run on data as the
// parser fills it in and not on a structure built by hand.
FKelBodyData ReadBody(int32 Frames)
{
	KelMotionGen::FOptions Options;
	Options.Frames = Frames;
	FKelBodyData Body;
	KelMotion::ParseJsonToBodydata(KelMotion::FKelMotionText(KelMotionGen::BodyWhole(Options)), Body);
	return Body;
}

FKelFaceData ReadFace(int32 Frames)
{
	KelMotionGen::FOptions Options;
	Options.Frames = Frames;
	FKelFaceData Face;
	KelMotion::ParseJsonToFacedata(KelMotion::FKelMotionText(KelMotionGen::FaceWhole(Options)), Face);
	return Face;
}

using FCharacter = KelTest::FAnimCharacter;

// Holds one complete chain: profile, parsed motion, sampler with its cursor, the sampled pose, the
// input and the node under test. The sampler is given Body and Face by address and the node is
// given Input by address, so they live side by side as members for the length of a test. A test
// builds its own character, calls Start on it, and then either uses Frame or drives the node step
// by step to change weights in between.
class AnimNodeTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Profile.Reset(KelTest::MakeMannequinProfile());
		ASSERT_TRUE(Profile.IsValid());
		Body = ReadBody(90);
		Face = ReadFace(90);
		// The sampler is prepared with the motion and the profile before the cursor is reset and
		// before any test samples from it.
		Sampler.Prepare(&Body, &Face, *Profile.Get());
		Sampler.ResetCursor(Cursor);
	}

	// The node on Character, its input a pose unlike any the motion takes.
	void Start(FCharacter& Character)
	{
		const FBoneContainer& Bones = Character.Proxy.GetRequiredBones();
		// Cleared first because Start can run several times on one fixture, as the mask test does
		// for its cases. Without this the bones of the earlier character would stay in front of
		// the new ones.
		Input.Bones.Reset();
		// The values depend on the index, so a bone written to the wrong slot shows up: compact
		// bone 0 turns 0.01 radians about Z and sits at X 1, bone 4 turns 0.05 radians and sits at
		// X 5.
		for (int32 Index = 0; Index < Bones.GetCompactPoseNumBones(); ++Index)
			Input.Bones.Add(FTransform(FQuat(FVector(0.0, 0.0, 1.0), 0.01 * (Index + 1)),
			                           FVector(1.0 + Index, 2.0, 3.0), FVector(1.0, 1.0, 1.0)));
		Input.Curves.Reset();
		const FSmartNameMapping* Mapping = Character.Skeleton->GetSmartNameContainer(USkeleton::AnimCurveMappingName);
		// The bound is inclusive because GetMaxUID is itself a UID in use. UID 0 gets 0.25 and UID
		// 10 gets 0.26, so two curves swapped by mistake would be noticed. A skeleton without the
		// curve mapping leaves the list empty.
		for (int32 Uid = 0; Mapping && Uid <= int32(Mapping->GetMaxUID()); ++Uid)
			Input.Curves.Add({SmartName::UID_Type(Uid), 0.25f + 0.001f * float(Uid)});
		// The profile and the link to the input must be in place before the two calls below. Tests
		// read the bind report straight after Start, with no update in between, so the binding has
		// to be finished by the time CacheBones_AnyThread returns.
		Node.Profile = Profile.Get();
		Node.Source.SetLinkNode(&Input);
		Node.Initialize_AnyThread(FAnimationInitializeContext(&Character.Proxy));
		Node.CacheBones_AnyThread(FAnimationCacheBonesContext(&Character.Proxy));
	}

	// One frame: the game thread hands the pose at Time over, then the
	// update and the evaluation.
	FPoseContext Frame(FCharacter& Character, float Time)
	{
		// The sample goes into the fixture's Pose and stays there, so after the call a test can
		// compare the returned output with exactly what the node was handed.
		Sampler.Sample(Time, Cursor, Pose);
		Node.SetPose(Pose);
		Node.Update_AnyThread(FAnimationUpdateContext(&Character.Proxy, 1.0f / 30.0f));
		FPoseContext Output(&Character.Proxy);
		Node.Evaluate_AnyThread(Output);
		return Output;
	}

	// The input's output: the same graph without the node.
	FPoseContext InputOnly(FCharacter& Character)
	{
		// Evaluates the input directly and never touches the node, so it can be called before or
		// after a frame to get the reference values.
		FPoseContext Output(&Character.Proxy);
		Input.Evaluate_AnyThread(Output);
		return Output;
	}

	int32 CompactOf(const FCharacter& Character, const FString& Name) const
	{
		// Two steps lead from a name to a slot in the output: name to mesh pose index, then mesh
		// pose index to compact index. A name the mesh lacks stops after the first step with
		// INDEX_NONE, which callers must test before indexing a pose if the bone may be absent.
		const FBoneContainer& Bones = Character.Proxy.GetRequiredBones();
		const int32 Mesh = Bones.GetPoseBoneIndexForBoneName(FName(Name));
		return Mesh == INDEX_NONE ? INDEX_NONE : Bones.MakeCompactPoseIndex(FMeshPoseBoneIndex(Mesh)).GetInt();
	}

	static bool SameTransform(const FTransform& A, const FTransform& B)
	{
		// Exact comparison with no tolerance: a node without weight must hand the input through
		// untouched, and even a blend by zero followed by a normalise could change the last
		// digits.
		return A.GetRotation() == B.GetRotation() && A.GetTranslation() == B.GetTranslation() &&
		       A.GetScale3D() == B.GetScale3D();
	}

	// The strong pointer keeps the profile from being garbage collected while the fixture lives.
	TStrongObjectPtr<UKelMotionProfile> Profile;
	FKelBodyData Body;
	FKelFaceData Face;
	FKelMotionSampler Sampler;
	FKelMotionCursor Cursor;
	FKelMotionPose Pose;
	FInputNode Input;
	FAnimNode_KelMotion Node;
};

TEST_F(AnimNodeTest, NoWeightLeavesTheInputPoseAndCurvesExactly)
{
	FCharacter Character;
	KelTest::MakeAnimCharacter(Character, *Profile.Get());
	Start(Character);
	const FPoseContext Own = InputOnly(Character);
	// Alpha 0; and Alpha 1 on a pose of weight 0 (the player faded out).
	for (const bool bAlphaZero : {true, false})
	{
		SCOPED_TRACE(bAlphaZero ? "alpha 0" : "pose weight 0");
		// One factor is 0 and the other 1 in each pass, so each is shown to switch the motion off
		// by itself. Setting both to 0 would not tell which of them worked.
		Node.Alpha = bAlphaZero ? 0.0f : 1.0f;
		Sampler.Sample(0.5f, Cursor, Pose);
		// Set between Sample and SetPose: later changes to Pose would not be part of what was
		// handed over.
		Pose.Weight = bAlphaZero ? 1.0f : 0.0f;
		Node.SetPose(Pose);
		Node.Update_AnyThread(FAnimationUpdateContext(&Character.Proxy, 1.0f / 30.0f));
		FPoseContext Output(&Character.Proxy);
		Node.Evaluate_AnyThread(Output);
		for (int32 Index = 0; Index < Output.Pose.GetNumBones(); ++Index)
			EXPECT_TRUE(
			    SameTransform(Output.Pose[FCompactPoseBoneIndex(Index)], Own.Pose[FCompactPoseBoneIndex(Index)]))
			    << Index;
		EXPECT_EQ(Output.Curve.CurveWeights, Own.Curve.CurveWeights);
		// The validity flags count as well as the values: a node that wrote the same number but
		// marked a further curve as valid would fail here.
		EXPECT_EQ(Output.Curve.ValidCurveWeights, Own.Curve.ValidCurveWeights);
	}
}

TEST_F(AnimNodeTest, FullWeightGivesTheSamplersRotationsAndCurves)
{
	FCharacter Character;
	KelTest::MakeAnimCharacter(Character, *Profile.Get());
	Start(Character);
	// Checked first, since a bone that failed to bind would keep the input's rotation and show up
	// below only as a wrong value.
	EXPECT_TRUE(Node.GetBindReport().bBound);
	EXPECT_TRUE(Node.GetBindReport().MissingBones.IsEmpty());
	const FPoseContext Own = InputOnly(Character);
	for (const float Time : {0.0f, 0.77f, 2.9f})
	{
		SCOPED_TRACE(Time);
		const FPoseContext Output = Frame(Character, Time);
		// BoneRotations runs parallel to the profile's bone entries: rotation Index belongs to the
		// bone named by the Target of entry Index. The loop below relies on this, so the sizes
		// must agree before it indexes.
		ASSERT_EQ(Pose.BoneRotations.Num(), Profile->Entries.Bones.Num());
		int32 Driven = 0;
		for (int32 Index = 0; Index < Profile->Entries.Bones.Num(); ++Index)
		{
			const int32 Compact = CompactOf(Character, Profile->Entries.Bones[Index].Target);
			ASSERT_NE(Compact, INDEX_NONE) << Profile->Entries.Bones[Index].Target;
			const FTransform& Out = Output.Pose[FCompactPoseBoneIndex(Compact)];
			// At full weight the sampler's rotation is expected exactly, without the rounding that
			// a blend would bring in.
			EXPECT_EQ(Out.GetRotation(), Pose.BoneRotations[Index]) << Profile->Entries.Bones[Index].Target;
			// Rotation only: the input's translation and scale stay.
			EXPECT_EQ(Out.GetTranslation(), Own.Pose[FCompactPoseBoneIndex(Compact)].GetTranslation());
			++Driven;
		}
		// Pins the size of the profile's bone table, so that a table that came out short or empty
		// cannot make the loop pass by doing nothing.
		EXPECT_EQ(Driven, 52);
		for (int32 Index = 0; Index < Profile->Entries.Curves.Num(); ++Index)
		{
			const SmartName::UID_Type Uid = Character.Skeleton->GetUIDByName(
			    USkeleton::AnimCurveMappingName, FName(Profile->Entries.Curves[Index].Target));
			// The flag tells a curve that was really written from one that merely reads as a
			// default value.
			bool bValid = false;
			EXPECT_EQ(Output.Curve.Get(Uid, bValid), Pose.CurveValues[Index]) << Profile->Entries.Curves[Index].Target;
			EXPECT_TRUE(bValid);
		}
	}
}

TEST_F(AnimNodeTest, PartWeightsBlendFromTheInput)
{
	FCharacter Character;
	KelTest::MakeAnimCharacter(Character, *Profile.Get());
	Start(Character);
	const FPoseContext Own = InputOnly(Character);
	// Alpha and the pose's weight multiply, 0.8 * 0.5 = 0.4. Neither factor is 1, so dropping
	// either one would give 0.5 or 0.8 and fail.
	Node.Alpha = 0.8f;
	Sampler.Sample(1.0f, Cursor, Pose);
	Pose.Weight = 0.5f; // the player half way through its blend: 0.4 in all
	Node.SetPose(Pose);
	Node.Update_AnyThread(FAnimationUpdateContext(&Character.Proxy, 1.0f / 30.0f));
	FPoseContext Output(&Character.Proxy);
	Node.Evaluate_AnyThread(Output);
	const int32 Head = CompactOf(Character, TEXT("head"));
	const int32 HeadPose =
	    Profile->GetBoneTargets().IndexOfByPredicate([](const FString& N) { return N == TEXT("head"); });
	ASSERT_NE(HeadPose, INDEX_NONE);
	// The weight is multiplied in float and only then widened: 0.8f * 0.5f is about 0.400000006,
	// and using the double 0.4 instead could miss by more than the 1e-9 allowed below. FastLerp
	// does not normalise its result, hence the call after it.
	const FQuat Want = FQuat::FastLerp(Own.Pose[FCompactPoseBoneIndex(Head)].GetRotation(),
	                                   Pose.BoneRotations[HeadPose], double(0.8f * 0.5f))
	                       .GetNormalized();
	EXPECT_TRUE(Output.Pose[FCompactPoseBoneIndex(Head)].GetRotation().Equals(Want, 1e-9));
	const SmartName::UID_Type Jaw = Character.Skeleton->GetUIDByName(USkeleton::AnimCurveMappingName, TEXT("jawOpen"));
	const int32 JawPose =
	    Profile->GetCurveTargets().IndexOfByPredicate([](const FString& N) { return N == TEXT("jawOpen"); });
	ASSERT_NE(JawPose, INDEX_NONE);
	const float OwnJaw = Own.Curve.Get(Jaw);
	// A straight line from the input's value to the motion's: with 0.25 from the input and 0.75
	// from the motion, the result would be 0.25 + 0.5 * 0.4 = 0.45.
	EXPECT_FLOAT_EQ(Output.Curve.Get(Jaw), OwnJaw + (Pose.CurveValues[JawPose] - OwnJaw) * 0.4f);
}

TEST_F(AnimNodeTest, TheMaskLeavesItsPartsToTheInput)
{
	// Supplies the list of finger bones by service name, which the cases below match against the
	// Source side of the profile's entries.
	const KelHuman_Skeleton Tables;
	struct FCase
	{
		const char* What;
		FKelMotionNodeMask Mask;
		// Whether a bone of this service name is the motion's.
		std::function<bool(const FString&)> Driven;
		bool bCurves;
	};
	// Each of the four masks changes a single setting from the defaults, so a failing case points
	// at that setting.
	FKelMotionNodeMask NoBody;
	NoBody.bBody = false;
	FKelMotionNodeMask NoFingers;
	NoFingers.bFingers = false;
	FKelMotionNodeMask NoCurves;
	NoCurves.bCurves = false;
	FKelMotionNodeMask NoHead;
	// The mask takes the character's bone names, while the matching case below tests the service
	// names Head and Neck. The profile's entries link the two.
	NoHead.ExcludedBones = {TEXT("head"), TEXT("neck_01")};
	// Body and fingers are separate parts: without the body the finger bones still follow the
	// motion, and without the fingers the others do. Curves are left alone by the bone settings.
	const std::vector<FCase> Cases = {
	    {"no body", NoBody, [&](const FString& S) { return Tables.dmHands.Contains(S); }, true},
	    {"no fingers", NoFingers, [&](const FString& S) { return !Tables.dmHands.Contains(S); }, true},
	    {"no curves", NoCurves, [](const FString&) { return true; }, false},
	    {"head and neck excluded", NoHead, [](const FString& S) { return S != TEXT("Head") && S != TEXT("Neck"); },
	     true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		FCharacter Character;
		KelTest::MakeAnimCharacter(Character, *Profile.Get());
		// The mask is set before Start, so it is already there when the node is initialised and
		// caches its bones. The node is the same one for all cases and is bound afresh to a new
		// character each time.
		Node.Mask = Case.Mask;
		Start(Character);
		const FPoseContext Own = InputOnly(Character);
		const FPoseContext Output = Frame(Character, 1.5f);
		for (int32 Index = 0; Index < Profile->Entries.Bones.Num(); ++Index)
		{
			const FKelMotionBoneMap& Map = Profile->Entries.Bones[Index];
			const FCompactPoseBoneIndex Compact(CompactOf(Character, Map.Target));
			// An undriven bone must equal the input and not merely differ from the motion, so a
			// reference pose slipping in would fail too.
			const FQuat Want = Case.Driven(Map.Source) ? Pose.BoneRotations[Index] : Own.Pose[Compact].GetRotation();
			EXPECT_EQ(Output.Pose[Compact].GetRotation(), Want) << Map.Source;
		}
		// The two sides must agree: with curves on, the output has to differ from the input, and
		// with curves off it has to be identical.
		EXPECT_EQ(Output.Curve.CurveWeights == Own.Curve.CurveWeights, !Case.bCurves);
	}
}

TEST_F(AnimNodeTest, MissingBonesAndCurvesAreReportedOnceAndTheRestApplies)
{
	// Opened before the character is built and bound, so that lines logged during the binding are
	// counted.
	FLogCapture Log;
	FCharacter Character;
	// A character without the left index finger's middle joint (and so its
	// tip) nor two face curves.
	KelTest::MakeAnimCharacter(Character, *Profile.Get(), {TEXT("index_02_l")},
	                           {TEXT("jawOpen"), TEXT("eyeBlinkLeft")});
	Start(Character);
	const FKelMotionBindReport& Report = Node.GetBindReport();
	EXPECT_EQ(Report.MissingBones, (TArray<FString>{TEXT("index_02_l"), TEXT("index_03_l")}));
	// Curves are checked by count and membership, which leaves their order open; the bones above
	// are compared in order.
	EXPECT_EQ(Report.MissingCurves.Num(), 2);
	EXPECT_TRUE(Report.MissingCurves.Contains(TEXT("jawOpen")));
	EXPECT_TRUE(Report.MissingCurves.Contains(TEXT("eyeBlinkLeft")));

	// The graph initialises the node again (a state re-entered, a cached
	// pose): no second report.
	const int32 LinesAfterBinding = Log.Lines().Num();
	// Two bones and two curves are missing, so the log holds at least four lines.
	EXPECT_GE(LinesAfterBinding, 4);
	Node.Initialize_AnyThread(FAnimationInitializeContext(&Character.Proxy));
	Node.CacheBones_AnyThread(FAnimationCacheBonesContext(&Character.Proxy));
	const FPoseContext Output = Frame(Character, 0.9f);
	// Covers the second initialisation as well as a whole frame: neither may add a line.
	EXPECT_EQ(Log.Lines().Num(), LinesAfterBinding);

	int32 Applied = 0;
	for (int32 Index = 0; Index < Profile->Entries.Bones.Num(); ++Index)
	{
		const int32 Compact = CompactOf(Character, Profile->Entries.Bones[Index].Target);
		// A bone the character lacks has no slot in the output, so indexing with INDEX_NONE must
		// be avoided.
		if (Compact == INDEX_NONE)
			continue;
		EXPECT_EQ(Output.Pose[FCompactPoseBoneIndex(Compact)].GetRotation(), Pose.BoneRotations[Index]);
		++Applied;
	}
	// The profile's 52 bones less the two missing ones.
	EXPECT_EQ(Applied, 50);
	// The profile's 51 curves less the two missing ones.
	EXPECT_EQ(Output.Curve.Num(), 49);
	for (int32 Index = 0; Index < Profile->Entries.Curves.Num(); ++Index)
	{
		const SmartName::UID_Type Uid = Character.Skeleton->GetUIDByName(USkeleton::AnimCurveMappingName,
		                                                                 FName(Profile->Entries.Curves[Index].Target));
		// GetUIDByName answers MaxUID for a name the skeleton does not know, which is the case for
		// the two curves left out.
		if (Uid != SmartName::MaxUID)
		{
			EXPECT_EQ(Output.Curve.Get(Uid), Pose.CurveValues[Index]);
		}
	}
}

TEST_F(AnimNodeTest, ALevelOfDetailWithoutTheFingersSkipsThem)
{
	FCharacter Character;
	KelTest::MakeAnimCharacter(Character, *Profile.Get());
	const KelHuman_Skeleton Tables;
	TArray<FBoneIndexType> Required;
	const FReferenceSkeleton& RefSkeleton = Character.Skeleton->GetReferenceSkeleton();
	// Walking the skeleton in index order keeps the required list ascending, so parents stay ahead
	// of their children.
	for (int32 Index = 0; Index < RefSkeleton.GetNum(); ++Index)
		if (!Tables.ueHands.Contains(RefSkeleton.GetBoneName(Index).ToString()))
			Required.Add(FBoneIndexType(Index));
	// Replaces the full bone set made by MakeAnimCharacter. It has to come before Start, which
	// sizes the input by the compact bone count and has the node cache its bones against this set.
	Character.Proxy.HostInitialize(*Character.Skeleton.Get(), Required);
	Start(Character);
	const FPoseContext Output = Frame(Character, 0.3f);
	EXPECT_EQ(Output.Pose.GetNumBones(), 22);
	const int32 HandPose =
	    Profile->GetBoneTargets().IndexOfByPredicate([](const FString& N) { return N == TEXT("hand_l"); });
	// With bones dropped, compact indices no longer match skeleton indices, so this also shows
	// that the node writes through the reduced mapping.
	EXPECT_EQ(Output.Pose[FCompactPoseBoneIndex(CompactOf(Character, TEXT("hand_l")))].GetRotation(),
	          Pose.BoneRotations[HandPose]);
}

// The game thread samples and hands over frame after frame while a worker
// updates and evaluates; each evaluation shows one whole handed-over pose.
TEST_F(AnimNodeTest, TheWorkerReadsOneWholePoseWhileTheGameThreadMovesOn)
{
	FCharacter Character;
	KelTest::MakeAnimCharacter(Character, *Profile.Get());
	Start(Character);
	constexpr int32 Frames = 200;
	// Every pose handed over, by frame.
	std::vector<FKelMotionPose> Given(Frames);
	// Guards Requested alone. The node's own hand-over runs outside this lock on purpose, since
	// that is what the test puts under load.
	std::mutex Lock;
	std::condition_variable Wake;
	int32 Requested = -1;
	std::atomic<bool> bDone{false};
	std::vector<std::vector<FQuat>> Evaluated;

	std::thread Worker(
	    [&]
	    {
		    // Starts at -1 like Requested, so the worker waits until frame 0 has been handed over.
		    int32 Last = -1;
		    for (;;)
		    {
			    {
				    std::unique_lock<std::mutex> Guard(Lock);
				    Wake.wait(Guard, [&] { return Requested > Last || bDone.load(); });
				    // The worker leaves only once it has taken the newest request, so the last
				    // frame is evaluated before it ends.
				    if (Requested <= Last && bDone.load())
					    return;
				    // Jumps to the newest request: if the game thread goes from frame 3 to frame 7
				    // during one evaluation, 4 to 6 are never evaluated by number. Evaluated may
				    // therefore be shorter than Frames.
				    Last = Requested;
			    }
			    Node.Update_AnyThread(FAnimationUpdateContext(&Character.Proxy, 1.0f / 30.0f));
			    FPoseContext Output(&Character.Proxy);
			    Node.Evaluate_AnyThread(Output);
			    // Copied out because Output ends with this pass of the loop, while the comparison
			    // waits until the threads are done.
			    std::vector<FQuat> Rotations;
			    for (int32 Index = 0; Index < Output.Pose.GetNumBones(); ++Index)
				    Rotations.push_back(Output.Pose[FCompactPoseBoneIndex(Index)].GetRotation());
			    Evaluated.push_back(std::move(Rotations));
		    }
	    });

	FKelMotionPose Moving;
	for (int32 FrameIndex = 0; FrameIndex < Frames; ++FrameIndex)
	{
		Sampler.Sample(float(FrameIndex) / 30.0f, Cursor, Moving);
		// A copy, taken before the hand-over, because Moving is overwritten by the next sample.
		Given[size_t(FrameIndex)] = Moving;
		// Handed over before Requested is raised, so a worker woken for this frame finds this pose
		// or a newer one, never just an older one.
		Node.SetPose(Moving);
		{
			std::lock_guard<std::mutex> Guard(Lock);
			Requested = FrameIndex;
		}
		Wake.notify_one();
		// The game thread moves on at once: the next sample overwrites its
		// own pose while the worker evaluates.
	}
	bDone = true;
	Wake.notify_one();
	// After the join the worker's results can be read without a lock, and Evaluated and Given no
	// longer change.
	Worker.join();

	ASSERT_FALSE(Evaluated.empty());
	// Each evaluation is one of the poses given, whole.
	for (const std::vector<FQuat>& Rotations : Evaluated)
	{
		bool bMatched = false;
		for (const FKelMotionPose& P : Given)
		{
			// One given pose has to match on every profile bone. An output mixed from two frames
			// could match each of them in part but neither in full, and would leave bMatched
			// false.
			bool bAll = true;
			for (int32 Index = 0; Index < Profile->Entries.Bones.Num() && bAll; ++Index)
				bAll = Rotations[size_t(CompactOf(Character, Profile->Entries.Bones[Index].Target))] ==
				       P.BoneRotations[Index];
			if (bAll)
			{
				bMatched = true;
				break;
			}
		}
		EXPECT_TRUE(bMatched);
	}
}

// A character's actor, ticking.
class ATickingActor : public AActor
{
public:
	// Set in the constructor so that it already holds when the spawned actor's tick is registered.
	ATickingActor() { PrimaryActorTick.bCanEverTick = true; }
};

// The engine's way in: the node's Player pin. PreUpdate (the game thread)
// copies the player's pose; the player's profile names it when the node
// has none; evaluation shows that copy until the next PreUpdate, however
// far the player has moved on.
TEST_F(AnimNodeTest, ThePlayersPoseComesOverInPreUpdate)
{
	UWorld* World = NewObject<UWorld>();
	// Nothing else here holds the world for the garbage collector, so it is rooted until the end
	// of the test.
	World->AddToRoot();
	World->BeginPlay();
	AActor* Actor = World->SpawnActor<ATickingActor>();
	UKelDM_MotionPlayer* Player = NewObject<UKelDM_MotionPlayer>(Actor);
	Player->RegisterComponent();
	// The profile is set before PlayMotion so that the motion starts with it.
	Player->Profile = Profile.Get();
	Player->PlayMotion(Face, Body);
	// Thirty ticks of 1/30 make one second, enough for the player to finish blending in, as the
	// weight of 1 below confirms. With a lower weight the exact comparisons with the player's
	// rotation would fail.
	for (int32 Tick = 0; Tick < 30; ++Tick)
		World->Tick(1.0f / 30.0f);
	ASSERT_TRUE(Player->IsPlaying());
	ASSERT_FLOAT_EQ(Player->GetWeight(), 1.0f);

	FCharacter Character;
	KelTest::MakeAnimCharacter(Character, *Profile.Get());
	Start(Character);
	// Start gave the node the fixture's profile. It is cleared and the node initialised again, so
	// that from here on only the player can supply one.
	Node.Profile = nullptr;
	Node.Player = Player;
	Node.Initialize_AnyThread(FAnimationInitializeContext(&Character.Proxy));
	Node.CacheBones_AnyThread(FAnimationCacheBonesContext(&Character.Proxy));

	// Leaves out PreUpdate on purpose: the caller decides when a new pose comes over, and two
	// calls in a row must show the same one.
	auto Evaluate = [&]
	{
		Node.Update_AnyThread(FAnimationUpdateContext(&Character.Proxy, 1.0f / 30.0f));
		FPoseContext Output(&Character.Proxy);
		Node.Evaluate_AnyThread(Output);
		return Output;
	};
	auto Head = [&](const FPoseContext& Output)
	{ return Output.Pose[FCompactPoseBoneIndex(CompactOf(Character, TEXT("head")))].GetRotation(); };
	const int32 HeadPose =
	    Profile->GetBoneTargets().IndexOfByPredicate([](const FString& N) { return N == TEXT("head"); });

	Node.PreUpdate(nullptr);
	// A copy and not a reference, as the player's own pose changes with the next tick.
	const FKelMotionPose Taken = Player->GetPose();
	const FQuat First = Head(Evaluate());
	// The first update bound the player's profile.
	EXPECT_TRUE(Node.GetBindReport().bBound);
	EXPECT_EQ(First, Taken.BoneRotations[HeadPose]);

	World->Tick(0.5f);
	// Makes sure the player's head has really moved. If it had not, the next check would pass even
	// for a node that reads the player live.
	ASSERT_NE(Player->GetPose().BoneRotations[HeadPose], Taken.BoneRotations[HeadPose]);
	EXPECT_EQ(Head(Evaluate()), First);
	Node.PreUpdate(nullptr);
	EXPECT_EQ(Head(Evaluate()), Player->GetPose().BoneRotations[HeadPose]);

	// On screen (the game thread, after the evaluation): the node's line,
	// then its input's.
	FNodeDebugData Debug(nullptr);
	Node.GatherDebugData(Debug);
	const TArray<FNodeDebugData::FFlattenedDebugData> Lines = Debug.GetFlattenedDebugData();
	// Two lines because the graph is two nodes deep, the motion node and its input.
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_TRUE(Lines[0].DebugLine.Contains(TEXT("Alpha: 100.0%, pose weight: 100.0%"))) << Lines[0].DebugLine;
	EXPECT_TRUE(Lines[0].DebugLine.Contains(TEXT("bones: 52, curves: 51"))) << Lines[0].DebugLine;

	// A player on its built-in default profile: the node reads the pose by
	// that profile, with nothing set on the node.
	Player->Profile = nullptr;
	// Played again after the profile was cleared, then ticked for one second so that the blend is
	// over before the pose is compared.
	Player->PlayMotion(Face, Body);
	for (int32 Tick = 0; Tick < 30; ++Tick)
		World->Tick(1.0f / 30.0f);
	Node.PreUpdate(nullptr);
	const FQuat ByDefault = Head(Evaluate());
	EXPECT_TRUE(Node.GetBindReport().bBound);
	// Looked up again rather than reusing HeadPose: the index belongs to the profile in use, and
	// the default one need not list its bones in the same order.
	const int32 DefaultHead = Player->GetActiveProfile().GetBoneTargets().IndexOfByPredicate(
	    [](const FString& N) { return N == TEXT("head"); });
	ASSERT_NE(DefaultHead, INDEX_NONE);
	EXPECT_EQ(ByDefault, Player->GetPose().BoneRotations[DefaultHead]);

	for (AActor* Each : World->GetActors())
		World->DestroyActor(Each);
	// Undoes the AddToRoot above, so the world can be collected.
	World->RemoveFromRoot();
}
} // namespace

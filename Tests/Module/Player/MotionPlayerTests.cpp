/*
 * Drives UKelDM_MotionPlayer through hand-ticked worlds and checks its clock, blending, queueing,
 * events and the pose it hands to meshes. The fixture builds a begun world with one registered
 * player, and each test feeds it records from MakeFace, MakeBody and MakeWav, ticks a chosen
 * number of frames and reads back time, weight, rotations or events. Nothing moves between ticks,
 * so frame counts are worked out from the blend lengths and record durations. Where there is a
 * voice, the world's host audio device supplies the reference position that the player's time is
 * measured against.
 */
#include "Components/AudioComponent.h"
#include "Components/PoseableMeshComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Engine/World.h"
#include "Harness/HostAudioDevice.h"
#include "Harness/ScriptRegistry.h"
#include "KelDM_MotionPlayer.h"
#include "KelHuman_Skeleton.h"
#include "PlayerTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace KelPlayerTest;

// Blend lengths turn into whole frames at this step: 100 ms is 6 frames, 200 ms is 12, 300 ms is
// 18. The loops below run slightly longer than that to leave room for rounding.
constexpr float Frame = 1.0f / 60.0f;

class MotionPlayerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		World = NewObject<UWorld>();
		// The fixture's raw pointer does not keep a UObject alive, so the world is rooted until
		// TearDown.
		World->AddToRoot();
		World->BeginPlay();
		Player = AddPlayer();
	}
	void TearDown() override
	{
		for (AActor* Actor : World->GetActors())
			World->DestroyActor(Actor);
		// Unrooting has to come before the collection, otherwise the world would survive it and
		// carry over into the next test.
		World->RemoveFromRoot();
		CollectGarbage();
	}
	UKelDM_MotionPlayer* AddPlayer()
	{
		AActor* Actor = World->SpawnActor<AActor>();
		UKelDM_MotionPlayer* Made = NewObject<UKelDM_MotionPlayer>(Actor);
		// A component made with NewObject takes no part in the world's ticking until it is
		// registered.
		Made->RegisterComponent();
		return Made;
	}
	FHostAudioDevice& Device() { return World->GetHostAudioDevice(); }
	// The heard position of the player's voice (-1: none).
	double Heard(UKelDM_MotionPlayer* Of) const
	{
		const UAudioComponent* Audio = Of->GetAudioComponent();
		// The component is null when the motion has no voice, so callers test for a negative
		// result before comparing times.
		return Audio ? World->GetHostAudioDevice().GetHeardSeconds(Audio) : -1.0;
	}

	UWorld* World = nullptr;
	UKelDM_MotionPlayer* Player = nullptr;
};

struct FEvents
{
	int32 Started = 0;
	int32 Finished = 0;
};

// Subscribe before playing: OnStarted fires inside the play call itself, so a later subscription
// would miss it. Both lambdas hold the shared pointer, which keeps the counters alive as long as
// either the delegates or the test still use them.
std::shared_ptr<FEvents> Count(UKelDM_MotionPlayer* Player)
{
	auto Events = std::make_shared<FEvents>();
	Player->OnStarted.AddLambda([Events]() { ++Events->Started; });
	Player->OnFinished.AddLambda([Events]() { ++Events->Finished; });
	return Events;
}
} // namespace

// The motion's time is the voice's: under hitches, a stalled and a skipping
// device the pose stays within one device block of what is heard.
TEST_F(MotionPlayerTest, TheClockIsTheHeardAudioUnderHitchesStallsAndSkips)
{
	// Delta gives the length of a frame from its number, and Device acts on the audio device just
	// before that frame's tick.
	struct FCase
	{
		const char* What;
		std::function<float(int32)> Delta;
		std::function<void(FHostAudioDevice&, int32)> Device;
	};
	const FCase Cases[] = {
	    {"steady", [](int32) { return Frame; }, [](FHostAudioDevice&, int32) {}},
	    {"100 ms hitches", [](int32 F) { return F % 20 == 10 ? 0.1f : Frame; }, [](FHostAudioDevice&, int32) {}},
	    {"a stalled device", [](int32) { return Frame; },
	     [](FHostAudioDevice& D, int32 F) { D.SetStalled(F >= 60 && F < 90); }},
	    {"a skipping device", [](int32) { return Frame; },
	     [](FHostAudioDevice& D, int32 F)
	     {
		     if (F == 70)
			     D.Skip(0.4);
	     }},
	};
	const double Block = Device().GetBlockSeconds();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		ASSERT_TRUE(Player->Play(MakeFace(4.0), MakeBody(4.0), MakeWav(4.0)));
		double Worst = 0.0;
		double Stalled = -1.0;
		// At a steady rate 200 frames cover 3.33 s of the 4 s voice. The hitch case has ten long
		// frames, 190/60 + 10 * 0.1 = 4.17 s, so its voice can run out inside the loop; this
		// condition and the check on Voice end the comparison there.
		for (int32 F = 0; F < 200 && Player->GetAudioComponent(); ++F)
		{
			// The device changes state before the tick, so the same frame already plays under the
			// new condition.
			Case.Device(Device(), F);
			World->Tick(Case.Delta(F));
			const double Voice = Heard(Player);
			if (Voice < 0.0)
				break;
			Worst = FMath::Max(Worst, std::fabs(double(Player->GetTime()) - Voice));
			if (Device().IsStalled())
			{
				// Held: the motion waits for the voice.
				if (Stalled >= 0.0)
				{
					// The first stalled frame only records the time; later ones may lie at most
					// one block beyond it, however many frames pass.
					EXPECT_LE(double(Player->GetTime()), Stalled + Block);
				}
				else
					Stalled = Player->GetTime();
			}
		}
		// The small extra allows for rounding, since the player's time is a float and the heard
		// position a double.
		EXPECT_LE(Worst, Block + 1e-6);
		// Guards against a clock that agrees with the voice only because both stand still. The
		// stalled case loses 30 frames and still reaches about 3.33 - 0.5 = 2.83 s.
		EXPECT_GT(Player->GetTime(), 2.5f);
		// The device is shared by all the cases, so the stall is cleared, and the long tick after
		// Stop gives the fade time to finish before the next case plays.
		Device().SetStalled(false);
		Player->Stop();
		World->Tick(1.0f);
	}
}

// With no voice the time is the sum of the tick lengths: 30 frames make 0.5 s, and another 0.55 s
// would make 1.05 s but is held at the record's 1.0 s. Reaching the end does not finish the
// motion; the player keeps playing through the 100 ms fade, and only then reports the end.
TEST_F(MotionPlayerTest, WithoutAudioTheClockIsTheWorldsAndTheEndIsReported)
{
	const auto Events = Count(Player);
	Player->BlendOutMs = 100.0f;
	Player->PlayMotion(MakeFace(1.0), MakeBody(1.0));
	EXPECT_TRUE(Player->IsPlaying());
	EXPECT_EQ(Events->Started, 1);
	for (int32 F = 0; F < 30; ++F)
		World->Tick(Frame);
	EXPECT_NEAR(Player->GetTime(), 0.5f, 1e-4f);
	World->Tick(0.55f);
	EXPECT_EQ(Player->GetTime(), 1.0f) << "the last frame held";
	EXPECT_TRUE(Player->IsPlaying());
	// The fade takes 6 frames; the seventh absorbs rounding.
	for (int32 F = 0; F < 7 && Player->IsPlaying(); ++F)
		World->Tick(Frame);
	EXPECT_FALSE(Player->IsPlaying());
	EXPECT_EQ(Events->Finished, 1);
	EXPECT_EQ(Player->GetWeight(), 0.0f);
}

TEST_F(MotionPlayerTest, AudioThatDoesNotReadPlaysNothing)
{
	TArray<uint8> Wav = MakeWav(1.0);
	// In the canonical PCM WAV header, offset 34 is the low byte of the bits-per-sample field, so
	// the file stays well formed apart from its sample format.
	Wav[34] = 8; // 8 bits a sample
	EXPECT_FALSE(Player->Play(MakeFace(1.0), MakeBody(1.0), Wav));
	// Three bytes cannot even hold the four-byte RIFF tag. An empty array is a different matter:
	// Queue accepts one below as a motion without voice.
	EXPECT_FALSE(Player->Play(MakeFace(1.0), MakeBody(1.0), TArray<uint8>({1, 2, 3})));
	EXPECT_FALSE(Player->IsPlaying());
}

// Held poses make any movement the blends' own: at start, on an
// interruption and at the end no rotation moves by more in a frame than its
// blend allows.
TEST_F(MotionPlayerTest, NoPoseJumpsAtStartInterruptOrEnd)
{
	const KelHuman_Skeleton Tables;
	Player->BlendInMs = 200.0f;
	Player->CrossfadeMs = 300.0f;
	Player->BlendOutMs = 250.0f;
	FKelBodyData A = MakeBody(2.0, true);
	// B: the same bones held in other rotations.
	FKelBodyData B = A;
	// Cycling X, Y and Z while keeping W leaves the quaternion's length and angle alone and turns
	// only its axis: (x, y, z, w) becomes (y, z, x, w). B is therefore still made of valid
	// rotations.
	for (FKelQuatCurve& Curve : B.curves)
		for (FKelQuatCurveKey& Key : Curve.Keys)
			Key.Value = FQuat4d(Key.Value.Y, Key.Value.Z, Key.Value.X, Key.Value.W);
	const auto Events = Count(Player);

	std::vector<FQuat4d> Last;
	auto Rotations = [&]()
	{
		std::vector<FQuat4d> Out;
		for (const FString& Bone : Tables.ueTree)
		{
			const FKelMotionRotation R = Player->GetBoneRotation(Bone);
			Out.emplace_back(R.X, R.Y, R.Z, R.W);
		}
		return Out;
	};
	// The largest angle a bone moves in one frame against Bound(bone).
	auto Step = [&](const std::function<double(int32)>& Bound)
	{
		World->Tick(Frame);
		const std::vector<FQuat4d> Now = Rotations();
		// Bound receives the index into ueTree, which is also the index into the rotations
		// collected for this frame.
		for (int32 I = 0; I < int32(Now.size()); ++I)
			EXPECT_LE(Angle(Last[I], Now[I]), Bound(I) + 1e-6) << Tables.ueTree[I].ToUtf8();
		// Each step is measured from the frame before, so a jump shows up in the frame where it
		// happens.
		Last = Now;
	};
	// Key 0 stands for the whole curve because the poses are held. The lookup relies on the
	// record's curves being in the same order as ueTree.
	auto Held = [](const FKelBodyData& Body, int32 I) { return Body.curves[I].Keys[0].Value; };

	Player->PlayMotion(MakeFace(2.0, true), A);
	Last = Rotations();
	for (int32 I = 0; I < int32(Last.size()); ++I)
		EXPECT_NEAR(Angle(Last[I], FQuat4d::Identity), 0.0, 1e-9) << "starts at the character's own pose";
	// A 200 ms blend may cover 1/12 of the way from identity in each frame, so a bone held at 60
	// degrees may move 5 degrees. The 8 frames after the blend must stay within the same bound.
	for (int32 F = 0; F < 20; ++F)
		Step([&](int32 I) { return Angle(FQuat4d::Identity, Held(A, I)) * Frame / 0.2; });
	EXPECT_EQ(Player->GetWeight(), 1.0f);

	Player->PlayMotion(MakeFace(2.0, true), B);
	EXPECT_EQ(Events->Started, 2);
	EXPECT_EQ(Events->Finished, 0) << "an interruption is no end";
	// The crossfade is bounded by the angle between the two held poses, 1/18 of it per frame.
	// Passing through the neutral pose on the way would break the bound for bones where A and B
	// lie close together.
	for (int32 F = 0; F < 25; ++F)
		Step([&](int32 I) { return Angle(Held(A, I), Held(B, I)) * Frame / 0.3; });
	for (int32 I = 0; I < int32(Last.size()); ++I)
		EXPECT_NEAR(Angle(Last[I], Held(B, I)), 0.0, 1e-6) << "the crossfade ends on the new motion";

	// B has run 25 frames, about 0.42 s, so this tick carries it past its 2 s. It bypasses Step,
	// which is why Last is read again before the fade is measured.
	World->Tick(1.7f); // to the end of B
	Last = Rotations();
	// The 250 ms fade takes 15 frames, and the loop stops early once the player reports it is
	// done.
	for (int32 F = 0; F < 20 && Player->IsPlaying(); ++F)
		Step([&](int32 I) { return Angle(FQuat4d::Identity, Held(B, I)) * Frame / 0.25; });
	EXPECT_FALSE(Player->IsPlaying());
	EXPECT_EQ(Events->Finished, 1);
	for (const FQuat4d& Q : Rotations())
		EXPECT_NEAR(Angle(Q, FQuat4d::Identity), 0.0, 1e-9);
}

TEST_F(MotionPlayerTest, StopFadesOutAndQueuedMotionFollowsWithoutReturningToNeutral)
{
	const auto Events = Count(Player);
	Player->BlendInMs = 0.0f;
	// Queueing on an idle player starts the motion at once, which is why only the second one
	// counts as queued below.
	ASSERT_TRUE(Player->Queue(MakeFace(0.5), MakeBody(0.5), MakeWav(0.5)));
	ASSERT_TRUE(Player->Queue(MakeFace(0.5), MakeBody(0.5), TArray<uint8>()));
	EXPECT_EQ(Player->GetNumQueued(), 1);
	float LowestWeight = 1.0f;
	// 45 frames are 0.75 s: past the first motion's 0.5 s and about halfway through the second, so
	// Stop below interrupts a motion that is still running.
	for (int32 F = 0; F < 45; ++F)
	{
		World->Tick(Frame);
		LowestWeight = FMath::Min(LowestWeight, Player->GetWeight());
	}
	EXPECT_EQ(Events->Started, 2);
	EXPECT_EQ(Player->GetNumQueued(), 0);
	// With no blend in, the weight is 1 from the first frame, and any dip at the handover would
	// show here.
	EXPECT_EQ(LowestWeight, 1.0f);
	EXPECT_EQ(Player->GetAudioComponent(), nullptr) << "the second has no voice";

	Player->BlendOutMs = 100.0f;
	Player->Stop();
	EXPECT_TRUE(Player->IsPlaying());
	// Five of the fade's six frames leave some weight; the two that follow take it past the end.
	for (int32 F = 0; F < 5; ++F)
		World->Tick(Frame);
	EXPECT_TRUE(Player->IsPlaying());
	EXPECT_GT(Player->GetWeight(), 0.0f);
	World->Tick(Frame);
	World->Tick(Frame);
	EXPECT_FALSE(Player->IsPlaying());
	// Two motions started but one end is reported, so the handover from the queue does not count
	// as a finish.
	EXPECT_EQ(Events->Finished, 1);
}

// A hundred characters, each with its own voice on the world's device: each
// follows its own clock and each finishes.
TEST_F(MotionPlayerTest, AHundredPlayersInOneWorld)
{
	std::vector<UKelDM_MotionPlayer*> Players = {Player};
	while (Players.size() < 100)
		Players.push_back(AddPlayer());
	std::vector<std::shared_ptr<FEvents>> Events;
	for (size_t I = 0; I < Players.size(); ++I)
	{
		Events.push_back(Count(Players[I]));
		// Lengths run from 1.00 s to 1.99 s, so the players end at different frames.
		const double Seconds = 1.0 + 0.01 * double(I);
		ASSERT_TRUE(Players[I]->Play(MakeFace(Seconds), MakeBody(Seconds), MakeWav(Seconds)));
	}
	// No tick has run yet: Play itself starts the voice.
	EXPECT_EQ(Device().GetNumPlaying(), 100);
	const double Block = Device().GetBlockSeconds();
	for (int32 F = 0; F < 60; ++F)
	{
		World->Tick(F % 15 == 7 ? 0.1f : Frame);
		for (UKelDM_MotionPlayer* One : Players)
		{
			// These 60 frames hold four hitches and cover about 1.33 s, so the shorter voices end
			// during the loop and have no position left to compare.
			if (Heard(One) >= 0.0)
			{
				ASSERT_LE(std::fabs(double(One->GetTime()) - Heard(One)), Block + 1e-6);
			}
		}
	}
	// Another 3.33 s is well past the longest record and leaves time for the fades.
	for (int32 F = 0; F < 200; ++F)
		World->Tick(Frame);
	for (size_t I = 0; I < Players.size(); ++I)
	{
		EXPECT_FALSE(Players[I]->IsPlaying()) << I;
		EXPECT_EQ(Events[I]->Finished, 1) << I;
	}
	EXPECT_EQ(Device().GetNumPlaying(), 0);
}

// Pose out: by the character's names, on a poseable mesh (local rotations
// composed parent first) and as morph targets.
TEST_F(MotionPlayerTest, ThePoseReachesAPoseableMeshAndMorphTargets)
{
	const TArray<FName> Chain = {TEXT("pelvis"),   TEXT("spine_01"), TEXT("spine_03"),
	                             TEXT("spine_05"), TEXT("neck_01"),  TEXT("head")};
	UPoseableMeshComponent& Mesh = *NewObject<UPoseableMeshComponent>(Player->GetOwner());
	Mesh.SetBones(Chain, {INDEX_NONE, 0, 1, 2, 3, 4});
	USkeletalMeshComponent& Face = *NewObject<USkeletalMeshComponent>(Player->GetOwner());
	Player->BlendInMs = 0.0f;
	Player->Profile = UKelMotionProfile::Combine(UKelMotionProfile::MakeShipped(TEXT("Mannequin")),
	                                             UKelMotionProfile::MakeShipped(TEXT("ARKitFace")), TEXT("both"));
	const FKelMotionBindReport Report = Player->SetPoseableMesh(&Mesh);
	EXPECT_TRUE(Report.bBound);
	// The profile maps 52 bones and the mesh has six of them. The rest are reported as missing
	// without refusing the binding.
	EXPECT_EQ(Report.MissingBones.Num(), 52 - 6);
	Player->SetMorphTargetMesh(&Face);
	Player->PlayMotion(MakeFace(2.0), MakeBody(2.0));
	for (int32 F = 0; F < 20; ++F)
		World->Tick(Frame);

	// Multiplying each local rotation on the right of its parents' product gives the
	// component-space rotation. This works because Chain lists each parent before its child.
	FQuat4d Composed = FQuat4d::Identity;
	for (int32 I = 0; I < Chain.Num(); ++I)
	{
		const FKelMotionRotation R = Player->GetBoneRotation(Chain[I].ToString());
		const FQuat4d Local(R.X, R.Y, R.Z, R.W);
		EXPECT_LT(Angle(Mesh.BoneSpaceTransforms[I].GetRotation(), Local), 1e-6) << Chain[I].ToString().ToUtf8();
		Composed = Composed * Local;
	}
	EXPECT_LT(Angle(Mesh.GetBoneTransformByName(TEXT("head"), EBoneSpaces::ComponentSpace).GetRotation(), Composed),
	          1e-6);
	// The odd spelling is deliberate: curve lookup ignores case. An unknown name, further down,
	// reads as 0.
	EXPECT_GT(Player->GetCurveValue(TEXT("JAWOPEN")), 0.0f);
	EXPECT_EQ(Face.GetMorphTarget(TEXT("jawOpen")), Player->GetCurveValue(TEXT("jawOpen")));
	EXPECT_EQ(Player->GetCurveValue(TEXT("noSuchCurve")), 0.0f);
}

// The root position reaches the poseable mesh as the translation of the
// bone the service's root drives from its parent (here under a moved and
// turned root), and goes back to the mesh's own when the motion ends.
TEST_F(MotionPlayerTest, TheRootPositionReachesThePoseableMesh)
{
	UPoseableMeshComponent& Mesh = *NewObject<UPoseableMeshComponent>(Player->GetOwner());
	Mesh.SetBones({TEXT("root"), TEXT("pelvis"), TEXT("spine_01")}, {INDEX_NONE, 0, 1});
	Mesh.BoneSpaceTransforms.SetNum(3);
	// The parent is kept away from identity so that a position written in component space, not
	// relative to the parent, would fail the comparison.
	Mesh.BoneSpaceTransforms[0] = FTransform(FQuat4d(FVector(0.0, 0.0, 1.0), 1.2), FVector(10.0, -4.0, 0.0));
	const FVector Rest(0.0, 1.0, 90.0);
	Mesh.BoneSpaceTransforms[1] = FTransform(FQuat4d::Identity, Rest);
	Player->BlendInMs = 0.0f;
	Player->BlendOutMs = 0.0f;
	ASSERT_TRUE(Player->SetPoseableMesh(&Mesh).bBound);
	Player->PlayMotion(MakeFace(2.0), MakeBody(2.0));
	for (int32 F = 0; F < 20; ++F)
		World->Tick(Frame);
	const FKelMotionPosition Root = Player->GetRootPosition();
	const FVector Local = Mesh.BoneSpaceTransforms[1].GetTranslation();
	// The motion's root must be higher than the rest height of 90, otherwise the matches below
	// could come from an untouched bone.
	EXPECT_GT(Root.Z, 90.0);
	EXPECT_NEAR(Local.X, Root.X, 1e-9);
	EXPECT_NEAR(Local.Y, Root.Y, 1e-9);
	EXPECT_NEAR(Local.Z, Root.Z, 1e-9);
	EXPECT_LT((Mesh.BoneSpaceTransforms[0].GetTranslation() - FVector(10.0, -4.0, 0.0)).Size(), 1e-9);
	// With no blend out the motion ends inside Stop, so the rest translation is expected back
	// without another tick.
	Player->Stop();
	EXPECT_LT((Mesh.BoneSpaceTransforms[1].GetTranslation() - Rest).Size(), 1e-9);
}

// Script attaches the meshes through the surface: the mesh goes in as the
// engine's component, the binding's report comes back, and the pose lands.
TEST_F(MotionPlayerTest, ScriptAttachesThePoseableMeshAndTheFaceMesh)
{
	const FScriptRegistry& Registry = FScriptRegistry::Get();
	const FScriptClass* Class = Registry.FindClass(FString(TEXT("UKelDM_MotionPlayer")));
	ASSERT_NE(Class, nullptr);
	const FScriptFunction* SetMesh = Registry.FindFunction(*Class, TEXT("SetPoseableMesh"));
	const FScriptFunction* SetFace = Registry.FindFunction(*Class, TEXT("SetMorphTargetMesh"));
	ASSERT_TRUE(SetMesh && SetFace);
	// The parameter must carry the engine's component class, not a plain object type, for script
	// to pass the mesh itself.
	EXPECT_EQ(SetMesh->Params[0].Type.Class, Registry.FindClass(FString(TEXT("UPoseableMeshComponent"))));

	UPoseableMeshComponent* Mesh = NewObject<UPoseableMeshComponent>(Player->GetOwner());
	Mesh->SetBones({TEXT("pelvis"), TEXT("spine_01")}, {INDEX_NONE, 0});
	USkeletalMeshComponent* Face = NewObject<USkeletalMeshComponent>(Player->GetOwner());
	Player->BlendInMs = 0.0f;
	TArray<FScriptValue> Args = {FScriptValue(static_cast<UObject*>(Mesh))};
	FScriptValue Result;
	SetMesh->Call(Player, Args, Result);
	// The report is a reference into Result, so it has to be read before Result is handed to the
	// next call.
	const FKelMotionBindReport& Report =
	    *static_cast<const FKelMotionBindReport*>(Result.As<FScriptStructValue>().GetData());
	EXPECT_TRUE(Report.bBound);
	EXPECT_EQ(Report.MissingBones.Num(), 52 - 2);
	Args = {FScriptValue(static_cast<UObject*>(Face))};
	SetFace->Call(Player, Args, Result);

	Player->PlayMotion(MakeFace(1.0), MakeBody(1.0));
	for (int32 F = 0; F < 10; ++F)
		World->Tick(Frame);
	const FKelMotionRotation R = Player->GetBoneRotation(TEXT("spine_01"));
	EXPECT_LT(Angle(Mesh->BoneSpaceTransforms[1].GetRotation(), FQuat4d(R.X, R.Y, R.Z, R.W)), 1e-6);
	EXPECT_GT(Face->GetMorphTarget(TEXT("jawOpen")), 0.0f);
}

// kelutils play ["text"] [--profile P] [--hitch-ms N]: the motion a text
// fetches, played on a character through the motion player
// (UKelDM_MotionPlayer): an embedded development service answers, a speak
// action delivers the records and the speech, and a host world at 60 frames
// a second plays them on the exports' rig (a poseable mesh of the 52 joints
// in the mannequin's names, and a face mesh for the morph targets). Prints
// the binding report's summary, then at four moments the motion time, the
// voice's heard position, and the local rotations of a few bones and the
// values of a few face curves as the player poses the mesh, and last the
// largest offset between voice and motion. --hitch-ms makes every 60th
// frame that long (the audio device runs on through it).
#include "CommandErrors.h"
#include "DevServer.h"
#include "Harness/EngineLoop.h"
#include "Harness/HostAudioDevice.h"
#include "HttpModule.h"
#include "KelDM_Documents.h"
#include "KelDM_MotionPlayer.h"
#include "KelDM_MotionSession.h"
#include "KelDM_SpeakAction.h"
#include "KelUtilsCommand.h"

#include "Components/AudioComponent.h"
#include "Components/PoseableMeshComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Engine/World.h"
#include "HumanRig.h"
#include "UObject/StrongObjectPtr.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
const char* const Command = "play";

struct FFetched
{
	FKelFaceData Face;
	FKelBodyData Body;
	TArray<uint8> Audio;
	std::string Failure;
	bool bDone = false;
};

// The motion of Text from an embedded service; false with Out.Failure.
bool Fetch(const std::string& Text, FFetched& Out)
{
	FKelDevServer Server;
	std::string Error;
	if (!Server.Start(FKelDevServerOptions(), Error))
	{
		Out.Failure = "the embedded service did not start: " + Error;
		return false;
	}
	const FString Base = FString::FromUtf8(Server.GetService().BaseUrl());
	FKelAPIConfig Api = KelDM_Documents::MakeDefaultAPIConfig();
	Api.TokenAPI_EN_US = Base + UTF8_TO_TCHAR(FDevService::TokenPath);
	Api.TextBroadcastMotionAPI_EN_US = Base + UTF8_TO_TCHAR(FDevService::TextBroadcastPath);
	FKelMotionSessionSettings Settings;
	Settings.useCache = false;
	const TStrongObjectPtr<UKelDM_MotionSession> Session(
	    UKelDM_MotionSession::CreateMotionSession(Api, KelRegion::EN_US, Settings));
	const FDevServiceConfig Dev;
	Session->SetCredentials(FString::FromUtf8(Dev.AppId), FString::FromUtf8(Dev.AppSecret));
	const TStrongObjectPtr<UKelDM_SpeakAction> Action(
	    UKelDM_SpeakAction::Speak(Session.Get(), FString::FromUtf8(Text)));
	Action->OnSuccess.AddLambda(
	    [&Out](const FKelFaceData& Face, const FKelBodyData& Body, const TArray<uint8>& Audio, const FString&,
	           KelDM_SpeakFailure, const FString&)
	    {
		    Out.Face = Face;
		    Out.Body = Body;
		    Out.Audio = Audio;
		    Out.bDone = true;
	    });
	Action->OnFailure.AddLambda(
	    [&Out](const FKelFaceData&, const FKelBodyData&, const TArray<uint8>&, const FString&, KelDM_SpeakFailure,
	           const FString& Why)
	    {
		    Out.Failure = "no motion: " + Why.ToUtf8();
		    Out.bDone = true;
	    });
	Action->Activate();
	FEngineLoop::Get().TickUntil([&] { return Action->IsFinished(); }, 60.0);
	if (!Action->IsFinished())
	{
		Action->Cancel();
		Out.Failure = "no motion within 60 s";
	}
	return Out.Failure.empty() && Out.bDone;
}

class FPlayCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = App.add_subcommand("play", "Plays a text's motion on a character through the motion player");
		Sub->add_option("text", Text, "The text to speak")->capture_default_str();
		Sub->add_option("--profile", ProfileName, "A shipped body profile (kelutils profile list)")
		    ->capture_default_str();
		Sub->add_option("--hitch-ms", HitchMs, "The length of every 60th frame, milliseconds")->capture_default_str();
		return Sub;
	}

	int Run() override
	{
		if (!LoadKelUtilsModule(Command))
			return 1;
		FFetched Fetched;
		if (!Fetch(Text, Fetched))
		{
			FHttpModule::Get().Shutdown();
			PrintCommandError(Command, Fetched.Failure);
			return 1;
		}
		UKelMotionProfile* Body = UKelMotionProfile::MakeShipped(FString::FromUtf8(ProfileName));
		if (!Body)
		{
			FHttpModule::Get().Shutdown();
			PrintCommandError(Command, ProfileName + ": no such shipped profile");
			return 1;
		}
		const int Code = Play(Fetched, Body);
		FHttpModule::Get().Shutdown();
		return Code;
	}

private:
	int Play(const FFetched& Fetched, UKelMotionProfile* Body)
	{
		const TStrongObjectPtr<UWorld> World(NewObject<UWorld>());
		World->BeginPlay();
		AActor* Character = World->SpawnActor<AActor>();
		UKelDM_MotionPlayer* Player = NewObject<UKelDM_MotionPlayer>(Character);
		Player->RegisterComponent();
		Player->Profile =
		    UKelMotionProfile::Combine(Body, UKelMotionProfile::MakeShipped(TEXT("ARKitFace")), TEXT("play"));
		const TStrongObjectPtr<UKelMotionProfile> Profile(Player->Profile);

		// The exports' rig, in the mannequin's names.
		const KelMotionView::FHumanRig Rig(KelMotionView::EBoneNames::UE);
		UPoseableMeshComponent& Mesh = *NewObject<UPoseableMeshComponent>(Character);
		Mesh.RegisterComponent();
		for (const KelMotionView::FRigJoint& Joint : Rig.Joints)
			Mesh.AddBone(FName(FString::FromUtf8(Joint.Name)), Joint.Parent);
		USkeletalMeshComponent& Face = *NewObject<USkeletalMeshComponent>(Character);
		Face.RegisterComponent();
		// The face mesh takes every curve the profile drives; the bones are
		// the poseable mesh's.
		FKelMotionTarget Names;
		Names.CurveNames = Player->Profile->GetCurveTargets();
		for (const KelMotionView::FRigJoint& Joint : Rig.Joints)
			Names.BoneNames.Add(FString::FromUtf8(Joint.Name));
		Player->BindTarget(Names);
		const FKelMotionBindReport Report = Player->SetPoseableMesh(&Mesh);
		Player->SetMorphTargetMesh(&Face);
		std::printf("Profile %s+ARKitFace on the exports' rig: %s, %d missing and %d unmapped bones, %d missing "
		            "curves\n",
		            ProfileName.c_str(), Report.bBound ? "bound" : "not bound", Report.MissingBones.Num(),
		            Report.UnmappedBones.Num(), Report.MissingCurves.Num());
		if (!Player->Play(Fetched.Face, Fetched.Body, Fetched.Audio))
		{
			PrintCommandError(Command, "the speech did not read as 16-bit PCM");
			return 1;
		}
		const float Length = FMath::Max(Fetched.Body.totalTime, Fetched.Face.totalTime);
		std::printf("Playing %.2f s of motion with %.1f KiB of speech at 60 frames a second%s\n", double(Length),
		            double(Fetched.Audio.Num()) / 1024.0,
		            HitchMs > 0 ? (", every 60th frame " + std::to_string(HitchMs) + " ms").c_str() : "");

		const char* Bones[] = {"pelvis", "spine_03", "head", "upperarm_l", "lowerarm_r"};
		const char* FaceCurves[] = {"jawOpen", "mouthSmileLeft", "eyeBlinkRight"};
		double Worst = 0.0;
		int32 Printed = 0;
		FHostAudioDevice& Device = World->GetHostAudioDevice();
		for (int32 Frame = 0; Frame < 60 * 120 && Player->IsPlaying(); ++Frame)
		{
			World->Tick(HitchMs > 0 && Frame % 60 == 59 ? float(HitchMs) / 1000.0f : 1.0f / 60.0f);
			const UAudioComponent* Voice = Player->GetAudioComponent();
			const double Heard = Voice ? Device.GetHeardSeconds(Voice) : -1.0;
			if (Heard >= 0.0)
				Worst = std::fmax(Worst, std::fabs(double(Player->GetTime()) - Heard));
			if (Printed < 4 && Player->GetTime() >= Length * float(Printed + 1) / 5.0f)
			{
				++Printed;
				std::printf("\nat %.3f s (voice heard at %.3f s, weight %.2f)\n", double(Player->GetTime()), Heard,
				            double(Player->GetWeight()));
				for (const char* Bone : Bones)
				{
					const int32 Index = Mesh.GetBoneIndex(FName(Bone));
					const FQuat4d Q = Mesh.BoneSpaceTransforms.IsValidIndex(Index)
					                      ? Mesh.BoneSpaceTransforms[Index].GetRotation()
					                      : FQuat4d::Identity;
					std::printf("  %-12s (%6.3f, %6.3f, %6.3f, %6.3f)\n", Bone, Q.X, Q.Y, Q.Z, Q.W);
				}
				for (const char* Curve : FaceCurves)
					std::printf("  %-15s %.3f\n", Curve, double(Face.GetMorphTarget(FName(Curve))));
			}
		}
		std::printf("\nLargest offset between voice and motion: %.1f ms; finished: %s\n", Worst * 1000.0,
		            Player->IsPlaying() ? "no" : "yes");
		World->DestroyActor(Character);
		return 0;
	}

	std::string Text = "Hello! I am a digital human.";
	std::string ProfileName = "Mannequin";
	int HitchMs = 0;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakePlayCommand()
{
	return std::make_unique<FPlayCommand>();
}

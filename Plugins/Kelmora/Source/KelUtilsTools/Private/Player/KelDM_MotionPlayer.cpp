/*
 * Plays face and body motion in step with its audio and writes the result to the meshes. Play,
 * PlayMotion and Queue wrap their input in a request, and Start turns a request into the Current
 * track, moving the one before it to Outgoing for a crossfade. Each tick advances Clock, works out
 * the track's time from its voice or from Clock, samples the pose, blends in Outgoing and applies
 * it. When a motion ends, the next pending request starts; with none left, the weight runs down to
 * 0 and Finish releases the tracks.
 */
#include "KelDM_MotionPlayer.h"

#include "Components/AudioComponent.h"
#include "Components/PoseableMeshComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Engine/World.h"
#include "KelHuman_Skeleton.h"
#include "Math/UnrealMathUtility.h"
#include "Player/KelMotionWav.h"
#include "Sound/SoundWaveProcedural.h"
#include "UObject/StrongObjectPtr.h"

#include <algorithm>
#include <utility>

// What one Play or Queue asked for: the records and the audio's PCM (Pcm
// points into Audio, which never moves: requests are shared, not copied).
struct UKelDM_MotionPlayer::FRequest
{
	// The sampler is prepared with the addresses of Face and Body, so a track holds its request
	// for as long as it lives.
	FKelFaceData Face;
	FKelBodyData Body;
	TArray<uint8> Audio;
	KelMotion::Detail::FWavPcm Pcm;
	bool bHasAudio = false;
};

// One motion being played: its sampler and cursor, its voice and its clock.
struct UKelDM_MotionPlayer::FTrack
{
	std::shared_ptr<FRequest> Request;
	FKelMotionSampler Sampler;
	FKelMotionCursor Cursor;
	// Strong pointers keep the wave and its component from garbage collection, which does not look
	// inside this plain struct.
	TStrongObjectPtr<USoundWaveProcedural> Wave;
	TStrongObjectPtr<UAudioComponent> Audio;
	// World seconds at the start (the clock without audio).
	double StartWorld = 0.0;
	// The audio clock: the last rendered position reported (-1: none yet),
	// and the world seconds at which it changed.
	double Reported = -1.0;
	double ReportWorld = 0.0;
	// The voice ended or was stopped: the clock runs on the world's time
	// from Reported at ReportWorld.
	bool bVoiceEnded = false;
	// Reported changed since the last frame.
	bool bFreshReport = false;
	// The audio component said its sound ended.
	bool bVoiceFinished = false;
	// The time comes from the voice (it started).
	bool bAudioClock = false;
};

namespace
{
// Zero or negative settings give 0, which the callers take as no fade; 250 ms gives 0.25.
float Seconds(float Ms)
{
	return Ms > 0.0f ? Ms / 1000.0f : 0.0f;
}

// A into B by Alpha, element by element (rotations by slerp).
void BlendPoses(const FKelMotionPose& A, FKelMotionPose& B, float Alpha)
{
	// Entries past the shorter array keep B's value. Alpha 0 gives A's pose and 1 gives B's; the
	// weight is not blended here.
	const int32 NumBones = FMath::Min(A.BoneRotations.Num(), B.BoneRotations.Num());
	for (int32 Index = 0; Index < NumBones; ++Index)
		B.BoneRotations[Index] = FQuat4d::Slerp(A.BoneRotations[Index], B.BoneRotations[Index], double(Alpha));
	B.RootPosition = A.RootPosition + (B.RootPosition - A.RootPosition) * double(Alpha);
	const int32 NumCurves = FMath::Min(A.CurveValues.Num(), B.CurveValues.Num());
	for (int32 Index = 0; Index < NumCurves; ++Index)
		B.CurveValues[Index] = FMath::Lerp(A.CurveValues[Index], B.CurveValues[Index], Alpha);
}
} // namespace

UKelDM_MotionPlayer::UKelDM_MotionPlayer()
{
	PrimaryComponentTick.bCanEverTick = true;
	PrimaryComponentTick.bStartWithTickEnabled = true;
}

UKelDM_MotionPlayer::~UKelDM_MotionPlayer() = default;

// The fallback profile is built on first use and kept, so later calls return the same object until
// Profile is set.
const UKelMotionProfile& UKelDM_MotionPlayer::GetActiveProfile()
{
	if (Profile)
		return *Profile;
	if (!DefaultProfile)
	{
		UKelMotionProfile* Body = UKelMotionProfile::MakeShipped(TEXT("Mannequin"));
		UKelMotionProfile* Face = UKelMotionProfile::MakeShipped(TEXT("ARKitFace"));
		DefaultProfile.Reset(UKelMotionProfile::Combine(Body, Face, TEXT("Mannequin+ARKitFace")));
	}
	return *DefaultProfile;
}

// Fails only on audio that cannot be read as WAV, and then leaves Out empty. Null or empty audio
// makes a silent request.
bool UKelDM_MotionPlayer::MakeRequest(const FKelFaceData& Face, const FKelBodyData& Body, const TArray<uint8>* Audio,
                                      std::shared_ptr<FRequest>& Out)
{
	Out = std::make_shared<FRequest>();
	Out->Face = Face;
	Out->Body = Body;
	if (Audio && Audio->Num() > 0)
	{
		Out->Audio = *Audio;
		FString Error;
		// Parses the request's own copy, because Pcm will point into those bytes after the
		// caller's array is gone.
		if (!KelMotion::Detail::ReadWavPcm(Out->Audio, Out->Pcm, Error))
		{
			UE_LOG(KelDM, Warning, TEXT("Motion player: %s; nothing plays"), *Error);
			Out.reset();
			return false;
		}
		Out->bHasAudio = true;
	}
	return true;
}

// The request is made before anything is cleared, so unreadable audio leaves the current motion
// and the queue as they were.
bool UKelDM_MotionPlayer::Play(const FKelFaceData& faceData, const FKelBodyData& bodyData,
                               const TArray<uint8>& audioBytes)
{
	std::shared_ptr<FRequest> Request;
	if (!MakeRequest(faceData, bodyData, &audioBytes, Request))
		return false;
	Pending.Empty();
	Start(std::move(Request), true);
	return true;
}

void UKelDM_MotionPlayer::PlayMotion(const FKelFaceData& faceData, const FKelBodyData& bodyData)
{
	std::shared_ptr<FRequest> Request;
	// Without audio MakeRequest cannot fail, so its answer is not needed.
	MakeRequest(faceData, bodyData, nullptr, Request);
	Pending.Empty();
	Start(std::move(Request), true);
}

bool UKelDM_MotionPlayer::Queue(const FKelFaceData& faceData, const FKelBodyData& bodyData,
                                const TArray<uint8>& audioBytes)
{
	std::shared_ptr<FRequest> Request;
	if (!MakeRequest(faceData, bodyData, &audioBytes, Request))
		return false;
	// A motion already returning to rest no longer takes from the queue, so a request arriving
	// then starts at once instead of being left waiting.
	if (!Current || bFinishing)
		Start(std::move(Request), true);
	else
		Pending.Add(std::move(Request));
	return true;
}

void UKelDM_MotionPlayer::Start(std::shared_ptr<FRequest> Request, bool bCrossfade)
{
	const double Now = Clock;
	std::shared_ptr<FTrack> Track = std::make_shared<FTrack>();
	Track->Request = std::move(Request);
	const UKelMotionProfile& Active = GetActiveProfile();
	Track->Sampler.Prepare(&Track->Request->Body, &Track->Request->Face, Active);
	Track->Sampler.ResetCursor(Track->Cursor);
	Track->StartWorld = Now;
	// The names are kept as they stand at the start, so that lookups by name match the layout of
	// the poses this sampler makes.
	PoseBoneTargets = Active.GetBoneTargets();
	PoseCurveTargets = Active.GetCurveTargets();

	// Read before the tracks change and before Pose is sampled anew, so a motion that interrupts
	// another goes on from its weight instead of from 0.
	const float Weight = Current ? Pose.Weight : 0.0f;
	if (Current && bCrossfade && Pose.Weight > 0.0f)
	{
		// The motion playing fades into the new one; its voice stops now.
		if (Outgoing)
			StopAudio(*Outgoing);
		// Stopping the voice also notes its position, from which the outgoing track runs on with
		// Clock. An older outgoing track is dropped, so at most two motions blend.
		StopAudio(*Current);
		Outgoing = std::move(Current);
		OutgoingPose = Pose;
		// With no crossfade time Alpha is 1 at once and the old track is let go: a hard cut.
		CrossfadeAlpha = Seconds(CrossfadeMs) > 0.0f ? 0.0f : 1.0f;
		if (CrossfadeAlpha >= 1.0f)
			Outgoing.reset();
	}
	else
	{
		ReleaseTracks();
		CrossfadeAlpha = 1.0f;
	}
	const float BlendIn = Seconds(BlendInMs);
	// Weight gained per second: a BlendInMs of 250 gives 4. Without a blend the rate is 0 and the
	// weight is set to 1 below.
	WeightRate = BlendIn > 0.0f ? 1.0f / BlendIn : 0.0f;
	bFinishing = false;
	Current = std::move(Track);
	StartAudio(*Current);

	// Samples the first frame now, so the pose already belongs to the new motion before the next
	// tick.
	Current->Sampler.Sample(0.0f, Current->Cursor, Pose);
	if (Outgoing)
		BlendPoses(OutgoingPose, Pose, CrossfadeAlpha);
	Pose.Weight = BlendIn > 0.0f ? Weight : 1.0f;
	OnStarted.Broadcast();
}

// Returning early, for want of audio or an owner, leaves bAudioClock false, and TrackTime then
// counts from StartWorld.
void UKelDM_MotionPlayer::StartAudio(FTrack& Track)
{
	if (!Track.Request->bHasAudio)
		return;
	AActor* Owner = GetOwner();
	if (!Owner)
	{
		UE_LOG(KelDM, Warning, TEXT("Motion player: no owner actor for the voice; the motion runs on world time"));
		return;
	}
	const KelMotion::Detail::FWavPcm& Pcm = Track.Request->Pcm;
	USoundWaveProcedural* Wave = NewObject<USoundWaveProcedural>(Owner);
	Wave->SetSampleRate(uint32(Pcm.SampleRate));
	Wave->NumChannels = Pcm.Channels;
	// HandlePercent multiplies the reported fraction by this duration to get seconds, so it must
	// match the queued audio.
	Wave->Duration = float(Pcm.Duration());
	Wave->SampleByteSize = 2;
	Wave->QueueAudio(Pcm.Data, Pcm.NumBytes);
	Track.Wave = TStrongObjectPtr<USoundWaveProcedural>(Wave);

	UAudioComponent* Audio = NewObject<UAudioComponent>(Owner);
	// The component has to outlast its sound: the end is only flagged, and StopAudio destroys the
	// component on a later tick.
	Audio->bAutoDestroy = false;
	Audio->RegisterComponent();
	Audio->SetSound(Wave);
	Audio->OnAudioPlaybackPercentNative.AddUObject(this, &UKelDM_MotionPlayer::HandlePercent);
	Audio->OnAudioFinishedNative.AddUObject(this, &UKelDM_MotionPlayer::HandleFinished);
	Track.Audio = TStrongObjectPtr<UAudioComponent>(Audio);
	// Reported is still -1, so the motion holds at time 0 until the voice reports its first
	// position.
	Track.bAudioClock = true;
	Audio->Play(0.0f);
}

// Hands the track's clock over from the voice to Clock and destroys the component. A second call
// finds no component and does nothing.
void UKelDM_MotionPlayer::StopAudio(FTrack& Track)
{
	if (!Track.Audio)
		return;
	const double Now = Clock;
	// The time must be taken before bVoiceEnded is set, since that flag switches TrackTime to
	// another formula.
	Track.Reported = FMath::Max(TrackTime(Track, Now), 0.0);
	Track.ReportWorld = Now;
	Track.bVoiceEnded = true;
	UAudioComponent* Audio = Track.Audio.Get();
	// The handlers come off first, so that stopping the sound cannot call back into this player.
	Audio->OnAudioPlaybackPercentNative.RemoveAll(this);
	Audio->OnAudioFinishedNative.RemoveAll(this);
	Audio->Stop();
	Audio->DestroyComponent();
	Track.Audio.Reset();
}

void UKelDM_MotionPlayer::HandlePercent(const UAudioComponent* Component, const USoundWave* Wave, const float Percent)
{
	(void)Wave;
	for (FTrack* Track : {Current.get(), Outgoing.get()})
	{
		if (!Track || Track->Audio.Get() != Component || Track->bVoiceEnded)
			continue;
		// A Percent of 0.25 of an 8 second wave is position 2.0. A repeated position is ignored,
		// so the time since the last change keeps growing.
		const double Position = double(Percent) * double(Track->Wave->Duration);
		if (Position != Track->Reported)
		{
			// Timed at the next frame of the player's clock (the report
			// belongs to the frame being made).
			Track->Reported = Position;
			Track->bFreshReport = true;
		}
	}
}

// The component is still announcing its end here, so this only sets a flag; TickComponent does the
// teardown.
void UKelDM_MotionPlayer::HandleFinished(UAudioComponent* Component)
{
	for (FTrack* Track : {Current.get(), Outgoing.get()})
		if (Track && Track->Audio.Get() == Component)
			Track->bVoiceFinished = true;
}

double UKelDM_MotionPlayer::TrackTime(const FTrack& Track, double Now) const
{
	if (!Track.bAudioClock)
		return Now - Track.StartWorld;
	if (Track.Reported < 0.0)
		return 0.0;
	// A fresh report has no timestamp until the next tick, and ReportWorld still belongs to the
	// one before it, so no time is added yet.
	const double Since = Track.bFreshReport ? 0.0 : Now - Track.ReportWorld;
	if (Track.bVoiceEnded)
		return Track.Reported + Since;
	// What is heard lies within one block behind what was rendered; the
	// world's time moves the estimate inside that window.
	const double Estimate = Track.Reported - AudioBlockSeconds * 0.5 + Since;
	// Were the block 0.1 s and Reported 2.0, the estimate would start at 1.95, reach 2.0 after
	// 0.05 s and hold there until the next report. The motion therefore never runs ahead of the
	// rendered audio.
	return FMath::Max(FMath::Clamp(Estimate, Track.Reported - AudioBlockSeconds, Track.Reported), 0.0);
}

// Stays true while the pose returns to rest, because Current is released only at the end of that.
bool UKelDM_MotionPlayer::IsPlaying() const
{
	return Current != nullptr;
}

UAudioComponent* UKelDM_MotionPlayer::GetAudioComponent() const
{
	return Current ? Current->Audio.Get() : nullptr;
}

// The queue is emptied first, so nothing follows. The motion itself goes on, without its voice,
// while its weight blends out.
void UKelDM_MotionPlayer::Stop()
{
	Pending.Empty();
	if (!Current)
		return;
	StopAudio(*Current);
	BeginReturn();
}

// False means that Finish has already run and Current is gone, so the caller must not touch the
// track any more.
bool UKelDM_MotionPlayer::BeginReturn()
{
	bFinishing = true;
	const float BlendOut = Seconds(BlendOutMs);
	if (BlendOut <= 0.0f)
	{
		Finish();
		return false;
	}
	// A BlendOutMs of 500 gives -2 per second; from a weight of 0.5 the return then takes a
	// quarter of a second.
	WeightRate = -1.0f / BlendOut;
	return true;
}

void UKelDM_MotionPlayer::ReleaseTracks()
{
	if (Current)
		StopAudio(*Current);
	if (Outgoing)
		StopAudio(*Outgoing);
	Current.reset();
	Outgoing.reset();
}

void UKelDM_MotionPlayer::Finish()
{
	ReleaseTracks();
	bFinishing = false;
	WeightRate = 0.0f;
	// Applying the pose at weight 0 puts the driven bones back to their rest pose and the morph
	// targets to 0 before listeners hear of the end.
	Pose.Weight = 0.0f;
	ApplyToMeshes();
	OnFinished.Broadcast();
}

void UKelDM_MotionPlayer::TickComponent(float DeltaTime, ELevelTick TickType,
                                        FActorComponentTickFunction* ThisTickFunction)
{
	UActorComponent::TickComponent(DeltaTime, TickType, ThisTickFunction);
	// Clock runs on while nothing plays, so only differences between its readings mean anything.
	Clock += double(DeltaTime);
	if (!Current)
		return;
	const double Now = Clock;
	for (FTrack* Track : {Current.get(), Outgoing.get()})
	{
		if (Track && Track->bFreshReport)
		{
			// Reports that came in since the last tick get this tick's time, before any TrackTime
			// call below reads it.
			Track->ReportWorld = Now;
			Track->bFreshReport = false;
		}
	}
	// Kept in a local because Sample is given Pose to fill; it is written back after sampling and
	// blending.
	float Weight = FMath::Clamp(Pose.Weight + WeightRate * DeltaTime, 0.0f, 1.0f);
	if (Outgoing)
	{
		const float Crossfade = Seconds(CrossfadeMs);
		CrossfadeAlpha = Crossfade > 0.0f ? FMath::Min(1.0f, CrossfadeAlpha + DeltaTime / Crossfade) : 1.0f;
	}

	// A voice that reached its end: the motion runs on on the world's time.
	for (FTrack* Track : {Current.get(), Outgoing.get()})
		if (Track && Track->bVoiceFinished && Track->Audio)
			StopAudio(*Track);

	float Duration = Current->Sampler.GetDuration();
	double Time = TrackTime(*Current, Now);
	if (!bFinishing && Time >= double(Duration))
	{
		if (Pending.Num() > 0)
		{
			std::shared_ptr<FRequest> Next = Pending[0];
			Pending.RemoveAt(0);
			Start(std::move(Next), true);
			// Start has replaced Current and set the weight, so the values read from the old track
			// are taken again.
			Weight = Pose.Weight;
			Duration = Current->Sampler.GetDuration();
			Time = TrackTime(*Current, Now);
		}
		else
		{
			// The end: the last frame held while the pose returns.
			if (!BeginReturn())
				return;
		}
	}

	// The clamp holds the last frame when time runs past the end, as it does during the return.
	Current->Sampler.Sample(float(FMath::Clamp(Time, 0.0, double(Duration))), Current->Cursor, Pose);
	if (Outgoing)
	{
		const double OutTime = TrackTime(*Outgoing, Now);
		Outgoing->Sampler.Sample(float(FMath::Clamp(OutTime, 0.0, double(Outgoing->Sampler.GetDuration()))),
		                         Outgoing->Cursor, OutgoingPose);
		BlendPoses(OutgoingPose, Pose, CrossfadeAlpha);
		// Outgoing goes only after the blend at Alpha 1, which already shows the new motion alone.
		if (CrossfadeAlpha >= 1.0f)
			Outgoing.reset();
	}
	Pose.Weight = Weight;
	ApplyToMeshes();
	if (bFinishing && Weight <= 0.0f)
		Finish();
}

// Releases the voices without blending out, and OnFinished is not broadcast.
void UKelDM_MotionPlayer::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	UActorComponent::EndPlay(EndPlayReason);
	Pending.Empty();
	ReleaseTracks();
}

FKelMotionBindReport UKelDM_MotionPlayer::BindTarget(const FKelMotionTarget& target)
{
	BoundTarget = target;
	const FKelMotionBindReport Report = GetActiveProfile().BindTo(target, Binding);
	bBound = Report.bBound;
	return Report;
}

FKelMotionBindReport UKelDM_MotionPlayer::SetPoseableMesh(UPoseableMeshComponent* mesh)
{
	PoseableMesh = mesh;
	// These lists share one index, the place in MeshOrder. They are cleared before the null check,
	// so a null mesh leaves no bones to drive.
	MeshOrder.Reset();
	MeshBones.Reset();
	MeshParents.Reset();
	MeshRestRotations.Reset();
	MeshRootOrder = INDEX_NONE;
	MeshRestRoot = FVector(0.0, 0.0, 0.0);
	if (!mesh)
		return FKelMotionBindReport();
	TArray<FName> Names;
	mesh->GetBoneNames(Names);
	FKelMotionTarget Target;
	Target.CurveNames = BoundTarget.CurveNames;
	for (const FName& Name : Names)
		Target.BoneNames.Add(Name.ToString());
	const FKelMotionBindReport Report = BindTarget(Target);
	if (!bBound)
		return Report;
	for (int32 Index = 0; Index < Binding.BoneTargets.Num(); ++Index)
		if (Binding.BoneTargets[Index] != INDEX_NONE)
			MeshOrder.Add(Index);
	// The reference skeleton lists parents before children.
	std::sort(MeshOrder.GetData(), MeshOrder.GetData() + MeshOrder.Num(),
	          [this](int32 A, int32 B) { return Binding.BoneTargets[A] < Binding.BoneTargets[B]; });
	// The bone the service's root drives takes the root position.
	const KelHuman_Skeleton Tables;
	const FString& ServiceRoot = Tables.dmTree[0];
	const TArray<FKelMotionBoneMap>& Maps = GetActiveProfile().Entries.Bones;
	for (const int32 Index : MeshOrder)
	{
		const FName Bone = Names[Binding.BoneTargets[Index]];
		const FName Parent = mesh->GetParentBone(Bone);
		const FTransform BoneT = mesh->GetBoneTransformByName(Bone, EBoneSpaces::ComponentSpace);
		const FTransform ParentT =
		    Parent.IsNone() ? FTransform::Identity : mesh->GetBoneTransformByName(Parent, EBoneSpaces::ComponentSpace);
		// The mesh's pose at this call counts as its rest pose: each rotation is stored relative
		// to the parent, as the motion's are.
		const FQuat4d InvParent = ParentT.GetRotation().Inverse();
		if (MeshRootOrder == INDEX_NONE && Maps.IsValidIndex(Index) &&
		    Maps[Index].Source.Equals(ServiceRoot, ESearchCase::IgnoreCase))
		{
			// Taken before the bone is added, so it is that bone's own place in the lists.
			MeshRootOrder = MeshBones.Num();
			MeshRestRoot = ParentT.InverseTransformPosition(BoneT.GetTranslation());
		}
		MeshBones.Add(Bone);
		MeshParents.Add(Parent);
		MeshRestRotations.Add(InvParent * BoneT.GetRotation());
	}
	return Report;
}

void UKelDM_MotionPlayer::ApplyToMeshes()
{
	const double Weight = double(Pose.Weight);
	if (PoseableMesh && bBound)
	{
		// Parents come first in MeshOrder, so the parent transform read back below already has
		// this frame's motion in it.
		for (int32 Order = 0; Order < MeshOrder.Num(); ++Order)
		{
			const int32 Index = MeshOrder[Order];
			if (!Pose.BoneRotations.IsValidIndex(Index))
				continue;
			const FQuat4d Local = FQuat4d::Slerp(MeshRestRotations[Order], Pose.BoneRotations[Index], Weight);
			const FTransform ParentT =
			    MeshParents[Order].IsNone()
			        ? FTransform::Identity
			        : PoseableMesh->GetBoneTransformByName(MeshParents[Order], EBoneSpaces::ComponentSpace);
			PoseableMesh->SetBoneRotationByName(MeshBones[Order], (ParentT.GetRotation() * Local).Rotator(),
			                                    EBoneSpaces::ComponentSpace);
			// The root position is the bone's translation from its parent
			// (centimetres, the parent's frame), as the motion node sets
			// it; blended from the mesh's own with the weight.
			if (Order == MeshRootOrder)
			{
				const FVector Translation = MeshRestRoot + (Pose.RootPosition - MeshRestRoot) * Weight;
				PoseableMesh->SetBoneLocationByName(MeshBones[Order], ParentT.TransformPosition(Translation),
				                                    EBoneSpaces::ComponentSpace);
			}
		}
	}
	if (MorphMesh)
	{
		// Morph targets have no rest value here and simply scale: 0.8 at weight 0.5 is set as 0.4.
		for (int32 Index = 0; Index < PoseCurveTargets.Num() && Index < Pose.CurveValues.Num(); ++Index)
			MorphMesh->SetMorphTarget(FName(PoseCurveTargets[Index]), Pose.CurveValues[Index] * Pose.Weight);
	}
}

int32 UKelDM_MotionPlayer::FindBone(const FString& Name) const
{
	return PoseBoneTargets.Find(Name);
}

int32 UKelDM_MotionPlayer::FindCurve(const FString& Name) const
{
	return PoseCurveTargets.Find(Name);
}

FKelMotionRotation UKelDM_MotionPlayer::GetBoneRotation(const FString& bone) const
{
	FKelMotionRotation Out;
	const int32 Index = FindBone(bone);
	if (Index == INDEX_NONE || !Pose.BoneRotations.IsValidIndex(Index))
		return Out;
	// Weighted from identity, so half weight turns a 40 degree rotation into 20. An unknown bone
	// returns the default rotation above.
	const FQuat4d Q = FQuat4d::Slerp(FQuat4d::Identity, Pose.BoneRotations[Index], double(Pose.Weight));
	Out.X = Q.X;
	Out.Y = Q.Y;
	Out.Z = Q.Z;
	Out.W = Q.W;
	return Out;
}

float UKelDM_MotionPlayer::GetCurveValue(const FString& curve) const
{
	const int32 Index = FindCurve(curve);
	return Index == INDEX_NONE || !Pose.CurveValues.IsValidIndex(Index) ? 0.0f : Pose.CurveValues[Index] * Pose.Weight;
}

// Unlike the rotations and curves, the root position is returned without the weight applied.
FKelMotionPosition UKelDM_MotionPlayer::GetRootPosition() const
{
	FKelMotionPosition Out;
	const FVector& Root = Pose.RootPosition;
	Out.X = Root.X;
	Out.Y = Root.Y;
	Out.Z = Root.Z;
	return Out;
}

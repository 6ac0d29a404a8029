// UKelDM_MotionPlayer: plays motion records on a character, in step with
// their speech: an actor component that samples the records every frame
// through a profile (KelMotionProfile.h) and publishes the pose.
//
// Use: add the component to the character's actor (NewObject + Register
// Component, or the editor's component list), set Profile (null: the
// shipped "Mannequin" and "ARKitFace" combined), bind the character
// (SetPoseableMesh and SetMorphTargetMesh, or BindTarget by names), then
// Play(face, body, audio) with what a speak action delivered
// (UKelDM_SpeakAction::OnSuccess), or PlayMotion(face, body) for records
// without audio.
//
// The clock. With audio, the motion's time is the audio's playback
// position as the engine's audio component reports it
// (OnAudioPlaybackPercentNative of a USoundWaveProcedural made from the
// WAV's PCM): a frame hitch, a stalled or a skipping audio device moves
// voice and motion together. Between reports the time runs on with the
// world's time within the block the report may lag (AudioBlockSeconds:
// what is heard lies at most one device block behind what was rendered),
// so the pose is at most one block away from the voice. Without audio the
// clock is the world's time from Play (the sum of the component's tick
// DeltaTime: dilated and paused with the world).
//
// Blends (milliseconds, 0 for none): BlendInMs from the character's own
// pose at start; BlendOutMs back to it at the end (the last frame held) and
// on Stop; CrossfadeMs from the motion playing to the next when Play
// interrupts or a queued motion follows (a motion that was Queue'd starts
// when the current one ends, crossfaded, without returning to the
// character's own pose). No output moves by more in one frame than its
// blend allows on top of the motion's own movement.
//
// Events (game thread): OnStarted when a motion starts (Play, or a queued
// one), OnFinished when playing ends: the pose has returned to the
// character's own (after BlendOutMs), or Stop with no blend; not when Play
// replaces a motion.
//
// Pose out:
//  - GetPose(): FKelMotionPose by profile index (KelMotionSampler.h), the
//    raw motion values with the neutral Weight, a plain value copied whole:
//    the hand-over point for an animation node on a worker thread (the
//    game thread copies it; nothing in it points into the player).
//  - for script, by the character's names (the profile's targets):
//    GetBoneRotation and GetCurveValue with the weight applied (rotations
//    slerped from the identity, curves scaled from 0); GetRootPosition, the
//    motion's root as it is (a placement, not blended).
//  - applied each frame to a poseable mesh (local rotations composed parent
//    first into UPoseableMeshComponent::SetBoneRotationByName in component
//    space, from the mesh's own rotations at binding; the root position,
//    centimetres, as the translation from its parent of the bone the
//    service's root drives, through SetBoneLocationByName, from the mesh's
//    own) and to morph targets (USkeletalMeshComponent::SetMorphTarget),
//    when set. Both blend from the mesh's own pose with the weight.
//
// Ownership: the player owns its records, its sound wave and its audio
// component (made in the owner actor). The meshes are the owner's; the
// player only writes to them. Game thread only.
#pragma once

#include "Components/ActorComponent.h"
#include "Components/PoseableMeshComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "KelMotionProfile.h"
#include "KelMotionSampler.h"
#include "KelUtilsTools.h"
#include "UObject/StrongObjectPtr.h"

#include <memory>

#include "KelDM_MotionPlayer.generated.h"

class UAudioComponent;
class USoundWave;
class USoundWaveProcedural;

DECLARE_DYNAMIC_MULTICAST_DELEGATE(FKelMotionPlayerEvent);

// A rotation as script reads it.
USTRUCT(BlueprintType)
struct KELUTILSTOOLS_API FKelMotionRotation
{
	GENERATED_BODY()

	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	double X = 0.0;
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	double Y = 0.0;
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	double Z = 0.0;
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	double W = 1.0;
};

// A position as script reads it (centimetres, engine frame).
USTRUCT(BlueprintType)
struct KELUTILSTOOLS_API FKelMotionPosition
{
	GENERATED_BODY()

	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	double X = 0.0;
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	double Y = 0.0;
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	double Z = 0.0;
};

UCLASS(BlueprintType, Category = "Kelmora|Motion", meta = (BlueprintSpawnableComponent))
class KELUTILSTOOLS_API UKelDM_MotionPlayer : public UActorComponent
{
	GENERATED_BODY()

public:
	UKelDM_MotionPlayer();
	~UKelDM_MotionPlayer() override;

	// How long what is heard may lag what the device reports rendered: one
	// block of 1024 frames at 48 kHz, the engine's mixer default.
	static constexpr double AudioBlockSeconds = 1024.0 / 48000.0;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	UKelMotionProfile* Profile = nullptr;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	float BlendInMs = 150.0f;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	float BlendOutMs = 250.0f;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	float CrossfadeMs = 200.0f;

	UPROPERTY(BlueprintAssignable, Category = "Kelmora|Motion")
	FKelMotionPlayerEvent OnStarted;
	UPROPERTY(BlueprintAssignable, Category = "Kelmora|Motion")
	FKelMotionPlayerEvent OnFinished;

	// Plays the records with their speech (a WAV of 16-bit PCM); false, with
	// a Warning line, when the audio does not read (nothing changes then).
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	bool Play(const FKelFaceData& faceData, const FKelBodyData& bodyData, const TArray<uint8>& audioBytes);
	// Plays the records on the world's clock.
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	void PlayMotion(const FKelFaceData& faceData, const FKelBodyData& bodyData);
	// Plays after what plays now (at once when nothing does); empty audio
	// bytes: on the world's clock. False when the audio does not read.
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	bool Queue(const FKelFaceData& faceData, const FKelBodyData& bodyData, const TArray<uint8>& audioBytes);
	// Stops the voice and returns to the character's own pose over
	// BlendOutMs; drops what is queued.
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	void Stop();

	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	bool IsPlaying() const;
	// The motion time of the pose, seconds.
	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	float GetTime() const { return Pose.Time; }
	// 0 (the character's own pose) to 1.
	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	float GetWeight() const { return Pose.Weight; }
	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	int32 GetNumQueued() const { return Pending.Num(); }

	// Binds the profile to the character's names; the report also went to
	// the log. Pose getters and the meshes use the binding.
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	FKelMotionBindReport BindTarget(const FKelMotionTarget& target);
	// By the character's bone name; the identity for a name not bound.
	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	FKelMotionRotation GetBoneRotation(const FString& bone) const;
	// By the character's curve name; 0 for a name not bound.
	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	float GetCurveValue(const FString& curve) const;
	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	FKelMotionPosition GetRootPosition() const;

	// The mesh's bones become the target's (BindTarget, the report as it
	// gives it); the player writes the pose to it each frame. Null detaches.
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	FKelMotionBindReport SetPoseableMesh(UPoseableMeshComponent* mesh);
	// Profile curves are written as morph targets of the mesh. Null detaches.
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	void SetMorphTargetMesh(USkeletalMeshComponent* mesh) { MorphMesh = mesh; }

	// ---- Native ----
	const FKelMotionPose& GetPose() const { return Pose; }
	// The profile the pose is indexed by: Profile, or the built-in default
	// (Mannequin with ARKitFace) while Profile is null. Game thread.
	const UKelMotionProfile& GetActiveProfile();
	// The audio component of the voice playing now, or null.
	UAudioComponent* GetAudioComponent() const;

	void TickComponent(float DeltaTime, enum ELevelTick TickType,
	                   FActorComponentTickFunction* ThisTickFunction) override;
	void EndPlay(const EEndPlayReason::Type EndPlayReason) override;

private:
	struct FTrack;
	struct FRequest;

	bool MakeRequest(const FKelFaceData& Face, const FKelBodyData& Body, const TArray<uint8>* Audio,
	                 std::shared_ptr<FRequest>& Out);
	void Start(std::shared_ptr<FRequest> Request, bool bCrossfade);
	void StartAudio(FTrack& Track);
	void StopAudio(FTrack& Track);
	// Stops both tracks' voices and lets the tracks go.
	void ReleaseTracks();
	void HandlePercent(const UAudioComponent* Component, const USoundWave* Wave, const float Percent);
	void HandleFinished(UAudioComponent* Component);
	double TrackTime(const FTrack& Track, double Now) const;
	// Starts the return to the character's own pose over BlendOutMs; false
	// when there is no blend-out and the motion has finished already.
	bool BeginReturn();
	void Finish();
	void ApplyToMeshes();
	int32 FindBone(const FString& Name) const;
	int32 FindCurve(const FString& Name) const;

	// The profile used when Profile is null (made at first need).
	TStrongObjectPtr<UKelMotionProfile> DefaultProfile;
	UPROPERTY()
	UPoseableMeshComponent* PoseableMesh = nullptr;
	UPROPERTY()
	USkeletalMeshComponent* MorphMesh = nullptr;

	// Shared pointers: the generated code may destroy the player where FTrack
	// is incomplete.
	std::shared_ptr<FTrack> Current;
	std::shared_ptr<FTrack> Outgoing;
	TArray<std::shared_ptr<FRequest>> Pending;
	FKelMotionPose Pose;
	FKelMotionPose OutgoingPose;
	// The character's names of the pose's entries (the profile's targets
	// when the motion started).
	TArray<FString> PoseBoneTargets;
	TArray<FString> PoseCurveTargets;
	// Blend state: the neutral weight's rate (per second; negative: fading
	// out) and the crossfade's progress, 0 to 1.
	float WeightRate = 0.0f;
	// The world's time as the player's ticks add it up (DeltaTime), seconds.
	double Clock = 0.0;
	float CrossfadeAlpha = 1.0f;
	bool bFinishing = false;

	FKelMotionTarget BoundTarget;
	FKelMotionBinding Binding;
	bool bBound = false;
	// For the poseable mesh: profile bone indices in the mesh's bone order,
	// each one's parent name, and its rotation at binding.
	TArray<int32> MeshOrder;
	TArray<FName> MeshBones;
	TArray<FName> MeshParents;
	TArray<FQuat4d> MeshRestRotations;
	// The entry of MeshBones the root position goes to (INDEX_NONE: none)
	// and its translation from its parent at binding.
	int32 MeshRootOrder = INDEX_NONE;
	FVector MeshRestRoot = FVector(0.0, 0.0, 0.0);
};

// FAnimNode_KelMotion: the animation-graph node that layers a motion over
// the character's own animation. It evaluates its input (Source: the
// character's idle, locomotion, ...), then writes the motion's local bone
// rotations and face curves over it, blended by Alpha times the pose's own
// weight (the player's blends) and limited by Mask. Its editor node is
// UAnimGraphNode_KelMotion (module KelUtilsToolsEditor). In a character's
// animation blueprint it goes in the AnimGraph after the locomotion or
// state machine and before the Output Pose (and before IK or other
// skeletal controls that should see the talking pose).
//
// Where the motion comes from: a pose by profile index (FKelMotionPose,
// KelMotionSampler.h), handed over whole on the game thread: from Player
// (UKelDM_MotionPlayer) each frame in PreUpdate, or through SetPose. The
// node keeps its own copy; the update takes the latest one handed over, and
// evaluation reads only that, so the game thread may move the player on
// (or hand over the next pose) while a worker evaluates.
//
// Names: Profile (or, when it is null, the player's active profile as
// PreUpdate read it, its built-in default included) names the character's
// bones and curves per profile index. At initialisation the node binds the
// profile to the skeleton (its reference skeleton's bone names and its
// curve names, USkeleton::AnimCurveMappingName) through
// UKelMotionProfile::BindTo: every name the skeleton lacks is reported
// once, as a Warning line and in GetBindReport(), and the rest applies. A
// new skeleton or profile binds (and reports) again. Bones are cached as
// compact-pose indices in CacheBones_AnyThread (so a bone a LOD leaves out
// is skipped), curves as smart-name UIDs set through FBlendedCurve.
//
// Blending: at a weight of 0 the input pose and curves are left exactly as
// they are; at 1 each driven bone's rotation is the pose's; between, the
// rotation is blended from the input's as the engine blends poses (the
// shortest-path linear blend, normalised) and each driven curve linearly
// from the input's value (0 where the input has none).
// Translations and scales stay the input's; with Mask.bRootPosition the
// bone the service's root drives takes the pose's root position too.
//
// Threads: as the engine's graph calls a node. PreUpdate, SetPose and
// GatherDebugData (the weights, the pose's time, the bones and curves
// driven) on the game thread; Initialize_AnyThread, CacheBones_AnyThread, Update_AnyThread
// and Evaluate_AnyThread on the animation's thread of the moment (one at a
// time). GetBindReport between evaluations.
#pragma once

#include "Animation/AnimNodeBase.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreMinimal.h"
#include "KelMotionProfile.h"
#include "KelMotionSampler.h"
#include "KelUtilsTools.h"

#include <memory>

#include "AnimNode_KelMotion.generated.h"

class UKelDM_MotionPlayer;
class USkeleton;

// Which of the profile's bones and curves the node drives. A bone's part
// is that of the service bone that drives it: Fingers (KelHuman_Skeleton's
// dmHands), FaceBones (its faceBones: eyes and jaw), Body (every other).
USTRUCT(BlueprintType)
struct KELUTILSTOOLS_API FKelMotionNodeMask
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	bool bBody = true;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	bool bFaceBones = true;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	bool bFingers = true;
	// The face curves.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	bool bCurves = true;
	// The root position on the bone the service's root drives; off, so
	// the character's own locomotion keeps its place.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	bool bRootPosition = false;
	// The character's bones (target names) left to the input pose.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	TArray<FString> ExcludedBones;
};

USTRUCT(BlueprintInternalUseOnly)
struct KELUTILSTOOLS_API FAnimNode_KelMotion : public FAnimNode_Base
{
	GENERATED_BODY()

	// The character's own pose.
	UPROPERTY(EditAnywhere, Category = Links)
	FPoseLink Source;

	// 0: the input pose; 1: the motion; clamped to [0, 1].
	UPROPERTY(EditAnywhere, Category = Settings, meta = (PinShownByDefault))
	float Alpha = 1.0f;

	// The player whose pose the node layers; null: only what SetPose hands
	// over.
	UPROPERTY(EditAnywhere, Category = Settings, meta = (PinShownByDefault))
	UKelDM_MotionPlayer* Player = nullptr;

	// The profile the pose is indexed by; null: the player's.
	UPROPERTY(EditAnywhere, Category = Settings, meta = (PinHiddenByDefault))
	UKelMotionProfile* Profile = nullptr;

	UPROPERTY(EditAnywhere, Category = Settings, meta = (PinHiddenByDefault))
	FKelMotionNodeMask Mask;

	FAnimNode_KelMotion();
	FAnimNode_KelMotion(const FAnimNode_KelMotion& Other);
	FAnimNode_KelMotion& operator=(const FAnimNode_KelMotion& Other);
	~FAnimNode_KelMotion() override;

	// FAnimNode_Base interface
	void Initialize_AnyThread(const FAnimationInitializeContext& Context) override;
	void CacheBones_AnyThread(const FAnimationCacheBonesContext& Context) override;
	void Update_AnyThread(const FAnimationUpdateContext& Context) override;
	void Evaluate_AnyThread(FPoseContext& Output) override;
	void GatherDebugData(FNodeDebugData& DebugData) override;
	bool HasPreUpdate() const override { return true; }
	void PreUpdate(const UAnimInstance* InAnimInstance) override;
	// End of FAnimNode_Base interface

	// Game thread: the pose to layer from the next update on, copied whole.
	void SetPose(const FKelMotionPose& Pose);

	// What the last binding found (bBound false before any).
	const FKelMotionBindReport& GetBindReport() const { return BindReport; }

	// A skeleton as binding sees it: its bone names and curve names.
	static FKelMotionTarget MakeTarget(const USkeleton& Skeleton);

private:
	struct FHandover;
	// One driven bone: the pose's index, the compact-pose index, whether the
	// root position goes with it.
	struct FDrivenBone
	{
		int32 PoseIndex;
		FCompactPoseBoneIndex Compact;
		bool bTakesRoot;
	};
	struct FDrivenCurve
	{
		int32 PoseIndex;
		SmartName::UID_Type Uid;
	};

	const UKelMotionProfile* ActiveProfile() const;
	void Bind(FAnimInstanceProxy& Proxy);
	void CacheBones(const FBoneContainer& RequiredBones);
	void ApplyMask();

	// The game thread's hand-over slot (a fresh one per copy of the node).
	std::unique_ptr<FHandover> Handover;
	// The player's profile as PreUpdate last read it.
	const UKelMotionProfile* PlayerProfile = nullptr;
	// The pose evaluation reads, taken from the hand-over in the update.
	FKelMotionPose Pose;
	bool bHasPose = false;

	// Binding: the skeleton and profile bound, the report, and per profile
	// bone its target name (None when not bound) and part; per curve its UID.
	const USkeleton* BoundSkeleton = nullptr;
	const UKelMotionProfile* BoundProfile = nullptr;
	FKelMotionBindReport BindReport;
	TArray<FName> BoneTargets;
	TArray<FString> BoneTargetNames;
	TArray<uint8> BoneParts;
	int32 RootPoseIndex = INDEX_NONE;
	TArray<FDrivenCurve> Curves;
	// Cached bones for the required bones of SerialNumber.
	TArray<FDrivenBone> Bones;
	uint16 CachedSerial = 0;
	// Per cached bone, whether the mask lets it be driven (set each update).
	TArray<uint8> BonesOn;
};

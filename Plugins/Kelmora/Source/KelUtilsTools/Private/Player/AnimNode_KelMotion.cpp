/*
 * Lays a motion pose over the pose of the node's source, inside the animation graph. On the game
 * thread PreUpdate copies the player's pose and notes its profile; Update swaps that pose in under
 * a lock, and Evaluate blends it over the source's output. Bind resolves a profile's names against
 * the skeleton, CacheBones turns those into indices of the current bone container, and ApplyMask
 * decides which bones are driven. They must run in that order, since each reads the lists the one
 * before it filled.
 */
#include "AnimNode_KelMotion.h"

#include "Animation/AnimInstanceProxy.h"
#include "Animation/Skeleton.h"
#include "KelDM_MotionPlayer.h"
#include "KelHuman_Skeleton.h"

#include <mutex>
#include <utility>

// The game thread's side of the hand-over: the latest pose given and
// whether the update has taken it yet. The lock is held for a swap or a
// copy, never across an evaluation.
struct FAnimNode_KelMotion::FHandover
{
	// Guards Latest and bFresh, which the game thread writes and the update reads.
	std::mutex Lock;
	FKelMotionPose Latest;
	bool bFresh = false;
};

namespace
{
enum class EKelBonePart : uint8
{
	Body,
	FaceBones,
	Fingers,
};

// Source is the profile's source bone name, not the mesh's. The hand list is asked first, so a
// name in both lists counts as a finger.
EKelBonePart PartOf(const KelHuman_Skeleton& Tables, const FString& Source)
{
	if (Tables.dmHands.Contains(Source))
		return EKelBonePart::Fingers;
	if (Tables.faceBones.Contains(Source))
		return EKelBonePart::FaceBones;
	return EKelBonePart::Body;
}

bool PartDriven(const FKelMotionNodeMask& Mask, uint8 Part)
{
	switch (EKelBonePart(Part))
	{
	case EKelBonePart::Fingers:
		return Mask.bFingers;
	case EKelBonePart::FaceBones:
		return Mask.bFaceBones;
	case EKelBonePart::Body:
	default:
		return Mask.bBody;
	}
}
} // namespace

FAnimNode_KelMotion::FAnimNode_KelMotion() : Handover(std::make_unique<FHandover>()) {}

// A copy (the engine copies a class's nodes into each instance) takes the
// settings and starts unbound with a hand-over of its own.
FAnimNode_KelMotion::FAnimNode_KelMotion(const FAnimNode_KelMotion& Other)
    : FAnimNode_Base(Other), Source(Other.Source), Alpha(Other.Alpha), Player(Other.Player), Profile(Other.Profile),
      Mask(Other.Mask), Handover(std::make_unique<FHandover>()), PlayerProfile(Other.PlayerProfile)
{
}

// The mutex cannot be copied, so this node keeps its own hand-over, pose and binding. If the
// assignment changes the active profile, the next update sees that it differs from BoundProfile
// and binds again.
FAnimNode_KelMotion& FAnimNode_KelMotion::operator=(const FAnimNode_KelMotion& Other)
{
	if (this != &Other)
	{
		FAnimNode_Base::operator=(Other);
		Source = Other.Source;
		Alpha = Other.Alpha;
		Player = Other.Player;
		Profile = Other.Profile;
		Mask = Other.Mask;
		PlayerProfile = Other.PlayerProfile;
	}
	return *this;
}

// Defined here because unique_ptr needs the complete FHandover to destroy it.
FAnimNode_KelMotion::~FAnimNode_KelMotion() = default;

// Bone names go in by reference skeleton index, so a bone's place in the target is its skeleton
// index. A skeleton without a curve mapping gives no curve names.
FKelMotionTarget FAnimNode_KelMotion::MakeTarget(const USkeleton& Skeleton)
{
	FKelMotionTarget Target;
	const FReferenceSkeleton& RefSkeleton = Skeleton.GetReferenceSkeleton();
	for (int32 Index = 0; Index < RefSkeleton.GetNum(); ++Index)
		Target.BoneNames.Add(RefSkeleton.GetBoneName(Index).ToString());
	if (const FSmartNameMapping* Mapping = Skeleton.GetSmartNameContainer(USkeleton::AnimCurveMappingName))
	{
		TArray<FName> Names;
		Mapping->FillNameArray(Names);
		for (const FName& Name : Names)
			Target.CurveNames.Add(Name.ToString());
	}
	return Target;
}

// The node's own profile wins over the player's.
const UKelMotionProfile* FAnimNode_KelMotion::ActiveProfile() const
{
	return Profile ? Profile : PlayerProfile;
}

// A pose the update has not taken yet is overwritten, so the worker gets the latest one and never
// a backlog.
void FAnimNode_KelMotion::SetPose(const FKelMotionPose& InPose)
{
	std::lock_guard<std::mutex> Guard(Handover->Lock);
	Handover->Latest = InPose;
	Handover->bFresh = true;
}

void FAnimNode_KelMotion::PreUpdate(const UAnimInstance* InAnimInstance)
{
	(void)InAnimInstance;
	// The player is the game thread's: what the worker needs of it is
	// copied here, its profile with its pose.
	PlayerProfile = Player ? &Player->GetActiveProfile() : nullptr;
	if (Player)
		SetPose(Player->GetPose());
}

// Does nothing while skeleton and profile are the same objects as last time. Otherwise it empties
// the lists before looking at the new pair, so a missing skeleton or profile leaves nothing
// driven.
void FAnimNode_KelMotion::Bind(FAnimInstanceProxy& Proxy)
{
	const USkeleton* Skeleton = Proxy.GetSkeleton();
	const UKelMotionProfile* ToBind = ActiveProfile();
	if (Skeleton == BoundSkeleton && ToBind == BoundProfile)
		return;
	BoundSkeleton = Skeleton;
	BoundProfile = ToBind;
	BoneTargets.Reset();
	BoneTargetNames.Reset();
	BoneParts.Reset();
	Curves.Reset();
	RootPoseIndex = INDEX_NONE;
	Bones.Reset();
	CachedSerial = 0;
	BindReport = FKelMotionBindReport();
	if (!Skeleton || !ToBind)
		return;

	FKelMotionBinding Binding;
	BindReport = ToBind->BindTo(MakeTarget(*Skeleton), Binding);
	const KelHuman_Skeleton Tables;
	for (int32 Index = 0; Index < ToBind->Entries.Bones.Num(); ++Index)
	{
		// Unbound entries are added too, with empty names, so that these three lists keep the
		// index of the profile's bone entries, which is also the index into the pose's rotations.
		const FKelMotionBoneMap& Map = ToBind->Entries.Bones[Index];
		const bool bBound = Binding.BoneTargets.IsValidIndex(Index) && Binding.BoneTargets[Index] != INDEX_NONE;
		BoneTargets.Add(bBound ? FName(*Map.Target) : FName());
		BoneTargetNames.Add(bBound ? Map.Target : FString());
		BoneParts.Add(uint8(PartOf(Tables, Map.Source)));
		// The first bound entry fed by the root of the source tree will also take the root
		// position.
		if (bBound && RootPoseIndex == INDEX_NONE && Map.Source.Equals(Tables.dmTree[0], ESearchCase::IgnoreCase))
			RootPoseIndex = Index;
	}
	for (int32 Index = 0; Index < ToBind->Entries.Curves.Num(); ++Index)
	{
		// Unbound curves are left out here, so each kept curve carries its own index into the
		// pose's values.
		if (!Binding.CurveTargets.IsValidIndex(Index) || Binding.CurveTargets[Index] == INDEX_NONE)
			continue;
		const SmartName::UID_Type Uid =
		    Skeleton->GetUIDByName(USkeleton::AnimCurveMappingName, FName(*ToBind->Entries.Curves[Index].Target));
		if (Uid != SmartName::MaxUID)
			Curves.Add({Index, Uid});
	}
}

// Compact indices hold for one state of the bone container, whose serial number is kept so that
// Update can tell when they are stale. Bones the container leaves out are not driven.
void FAnimNode_KelMotion::CacheBones(const FBoneContainer& RequiredBones)
{
	Bones.Reset();
	CachedSerial = RequiredBones.GetSerialNumber();
	for (int32 Index = 0; Index < BoneTargets.Num(); ++Index)
	{
		if (BoneTargets[Index].IsNone())
			continue;
		const int32 MeshIndex = RequiredBones.GetPoseBoneIndexForBoneName(BoneTargets[Index]);
		if (MeshIndex == INDEX_NONE)
			continue;
		const FCompactPoseBoneIndex Compact = RequiredBones.MakeCompactPoseIndex(FMeshPoseBoneIndex(MeshIndex));
		if (Compact.IsValid())
			Bones.Add({Index, Compact, Index == RootPoseIndex});
	}
	ApplyMask();
}

// BonesOn runs parallel to Bones, so this must run again whenever Bones is rebuilt; Evaluate
// indexes both with one counter.
void FAnimNode_KelMotion::ApplyMask()
{
	BonesOn.Reset();
	for (const FDrivenBone& Bone : Bones)
		BonesOn.Add(
		    uint8(PartDriven(Mask, BoneParts[Bone.PoseIndex]) &&
		          !(Mask.ExcludedBones.Num() > 0 && Mask.ExcludedBones.Contains(BoneTargetNames[Bone.PoseIndex]))));
}

void FAnimNode_KelMotion::Initialize_AnyThread(const FAnimationInitializeContext& Context)
{
	FAnimNode_Base::Initialize_AnyThread(Context);
	Source.Initialize(Context);
	Bind(*Context.AnimInstanceProxy);
}

void FAnimNode_KelMotion::CacheBones_AnyThread(const FAnimationCacheBonesContext& Context)
{
	Source.CacheBones(Context);
	CacheBones(Context.AnimInstanceProxy->GetRequiredBones());
}

void FAnimNode_KelMotion::Update_AnyThread(const FAnimationUpdateContext& Context)
{
	GetEvaluateGraphExposedInputs().Execute(Context);
	{
		std::lock_guard<std::mutex> Guard(Handover->Lock);
		if (Handover->bFresh)
		{
			// Swapping keeps the lock short. The old pose lands in Latest, where the next SetPose
			// overwrites it.
			std::swap(Pose, Handover->Latest);
			Handover->bFresh = false;
			bHasPose = true;
		}
	}
	// A profile the player changed since binding binds now, with its bones.
	FAnimInstanceProxy& Proxy = *Context.AnimInstanceProxy;
	// Bind empties Bones, so CacheBones has to follow in the same update or nothing would be
	// driven.
	if (ActiveProfile() != BoundProfile)
	{
		Bind(Proxy);
		CacheBones(Proxy.GetRequiredBones());
	}
	else if (CachedSerial != Proxy.GetRequiredBones().GetSerialNumber())
		CacheBones(Proxy.GetRequiredBones());
	// The mask, as the pins give it this frame.
	ApplyMask();
	Source.Update(Context);
}

void FAnimNode_KelMotion::GatherDebugData(FNodeDebugData& DebugData)
{
	FString DebugLine = DebugData.GetNodeName(this);
	DebugLine += FString::Printf(TEXT("(Alpha: %.1f%%, pose weight: %.1f%%, time: %.2f s, bones: %d, curves: %d)"),
	                             double(Alpha * 100.f), double(Pose.Weight * 100.f), double(Pose.Time), Bones.Num(),
	                             Curves.Num());
	DebugData.AddDebugItem(DebugLine);
	Source.GatherDebugData(DebugData);
}

void FAnimNode_KelMotion::Evaluate_AnyThread(FPoseContext& Output)
{
	Source.Evaluate(Output);
	if (!bHasPose)
		return;
	// The two weights multiply: an Alpha of 0.5 with a pose weight of 0.5 moves the source a
	// quarter of the way.
	const float Weight = FMath::Clamp(Alpha, 0.0f, 1.0f) * FMath::Clamp(Pose.Weight, 0.0f, 1.0f);
	if (!FAnimWeight::IsRelevant(Weight))
		return;
	const bool bFull = FAnimWeight::IsFullWeight(Weight);

	const int32 NumRotations = Pose.BoneRotations.Num();
	for (int32 Index = 0; Index < Bones.Num(); ++Index)
	{
		const FDrivenBone& Bone = Bones[Index];
		// The pose may hold fewer rotations than the binding has entries, for instance when it was
		// made with another profile.
		if (!BonesOn[Index] || Bone.PoseIndex >= NumRotations)
			continue;
		FTransform& Local = Output.Pose[Bone.Compact];
		const FQuat& Motion = Pose.BoneRotations[Bone.PoseIndex];
		// FastLerp does not return a unit quaternion, hence the normalisation. At full weight the
		// motion's rotation is written as it is.
		Local.SetRotation(bFull ? Motion
		                        : FQuat::FastLerp(Local.GetRotation(), Motion, double(Weight)).GetNormalized());
		if (Bone.bTakesRoot && Mask.bRootPosition)
			Local.SetTranslation(bFull ? Pose.RootPosition
			                           : Local.GetTranslation() +
			                                 (Pose.RootPosition - Local.GetTranslation()) * double(Weight));
	}

	if (!Mask.bCurves)
		return;
	const int32 NumValues = Pose.CurveValues.Num();
	for (const FDrivenCurve& Curve : Curves)
	{
		if (Curve.PoseIndex >= NumValues)
			continue;
		const float Motion = Pose.CurveValues[Curve.PoseIndex];
		if (bFull)
			Output.Curve.Set(Curve.Uid, Motion);
		else
		{
			// With an own value of 0.2, a motion value of 1.0 and a weight of 0.25, the curve
			// becomes 0.4.
			const float Own = Output.Curve.Get(Curve.Uid);
			Output.Curve.Set(Curve.Uid, Own + (Motion - Own) * Weight);
		}
	}
}

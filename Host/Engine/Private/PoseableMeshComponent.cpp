#include "Components/PoseableMeshComponent.h"

namespace
{
// B's transform relative to Parent (both in one space, unit scale).
FTransform RelativeTo(const FTransform& B, const FTransform& Parent)
{
	const FQuat4d InvParent = Parent.GetRotation().Inverse();
	return FTransform(InvParent * B.GetRotation(),
	                  InvParent.RotateVector(B.GetTranslation() - Parent.GetTranslation()));
}
} // namespace

FTransform UPoseableMeshComponent::ComponentTransform(int32 BoneIndex)
{
	if (BoneSpaceTransforms.Num() != GetNumBones())
		BoneSpaceTransforms.SetNum(GetNumBones());
	FTransform Out = FTransform::Identity;
	for (int32 Index = BoneIndex; Index != INDEX_NONE; Index = GetParentIndex(Index))
		Out = Out * BoneSpaceTransforms[Index];
	return Out;
}

void UPoseableMeshComponent::SetBoneTransformByName(FName BoneName, const FTransform& InTransform,
                                                    EBoneSpaces::Type BoneSpace)
{
	(void)BoneSpace;
	const int32 Index = GetBoneIndex(BoneName);
	if (Index == INDEX_NONE)
		return;
	const int32 Parent = GetParentIndex(Index);
	const FTransform ParentTransform = Parent == INDEX_NONE ? FTransform::Identity : ComponentTransform(Parent);
	BoneSpaceTransforms[Index] = RelativeTo(InTransform, ParentTransform);
}

void UPoseableMeshComponent::SetBoneLocationByName(FName BoneName, FVector InLocation, EBoneSpaces::Type BoneSpace)
{
	FTransform Current = GetBoneTransformByName(BoneName, BoneSpace);
	Current.SetLocation(InLocation);
	SetBoneTransformByName(BoneName, Current, BoneSpace);
}

void UPoseableMeshComponent::SetBoneRotationByName(FName BoneName, FRotator InRotation, EBoneSpaces::Type BoneSpace)
{
	FTransform Current = GetBoneTransformByName(BoneName, BoneSpace);
	Current.SetRotation(InRotation.Quaternion());
	SetBoneTransformByName(BoneName, Current, BoneSpace);
}

FTransform UPoseableMeshComponent::GetBoneTransformByName(FName BoneName, EBoneSpaces::Type BoneSpace)
{
	(void)BoneSpace;
	const int32 Index = GetBoneIndex(BoneName);
	return Index == INDEX_NONE ? FTransform::Identity : ComponentTransform(Index);
}

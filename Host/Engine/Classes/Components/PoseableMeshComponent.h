// UPoseableMeshComponent: a skinned mesh whose bones are posed by calls, not
// by an animation: every bone keeps a local transform (relative to its
// parent; BoneSpaceTransforms, identity until set), and the calls read and
// write bones by name in component space, which is the local transforms
// composed from the root down (the host places the component at the
// origin, so world space is component space).
//
// Set...ByName in component space keeps every other bone's local transform,
// so children follow: setting bones parent first poses a chain. SetBone
// RotationByName and SetBoneLocationByName change only that part of the
// bone's component-space transform. A name the mesh lacks is ignored
// (reads answer the identity). Scale is taken as 1. A component made with
// NewObject, as USkinnedMeshComponent (Components/SkinnedMeshComponent.h).
// Game thread.
#pragma once

#include "Components/SkinnedMeshComponent.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/Vector.h"

class HOST_API UPoseableMeshComponent : public USkinnedMeshComponent
{
public:
	/** Local-space (relative to parent bone) transform of each bone, by bone index. */
	TArray<FTransform> BoneSpaceTransforms;

	void SetBoneTransformByName(FName BoneName, const FTransform& InTransform, EBoneSpaces::Type BoneSpace);
	void SetBoneLocationByName(FName BoneName, FVector InLocation, EBoneSpaces::Type BoneSpace);
	void SetBoneRotationByName(FName BoneName, FRotator InRotation, EBoneSpaces::Type BoneSpace);
	FTransform GetBoneTransformByName(FName BoneName, EBoneSpaces::Type BoneSpace);

private:
	FTransform ComponentTransform(int32 BoneIndex);
};

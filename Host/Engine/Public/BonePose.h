// Local-space poses of the engine's animation runtime: one FTransform per
// bone, indexed by a bone index type (BoneIndices.h). FCompactPose holds the
// bones of a bone container (BoneContainer.h) in its compact order; the
// container is not owned and must outlive the pose. A pose is a value,
// owned by its evaluation context (FPoseContext) and used by one thread at
// a time.
//
// Host differences: the allocator parameter is a tag the host's arrays
// ignore; FCompactHeapPose, FMeshPose and FCSPose are not mirrored.
#pragma once

#include "Animation/AnimTypes.h"
#include "BoneContainer.h"
#include "BoneIndices.h"
#include "CoreMinimal.h"

template <class BoneIndexType, typename InAllocator> struct FBasePose
{
public:
	FORCEINLINE void InitBones(int32 NumBones)
	{
		Bones.Reset();
		Bones.SetNumUninitialized(NumBones);
	}

	FORCEINLINE int32 GetNumBones() const { return Bones.Num(); }
	FORCEINLINE bool IsValidIndex(const BoneIndexType& BoneIndex) const
	{
		return Bones.IsValidIndex(BoneIndex.GetInt());
	}
	FORCEINLINE FTransform& operator[](const BoneIndexType& BoneIndex) { return Bones[BoneIndex.GetInt()]; }
	FORCEINLINE const FTransform& operator[](const BoneIndexType& BoneIndex) const { return Bones[BoneIndex.GetInt()]; }

	const TArray<FTransform>& GetBones() const { return Bones; }

protected:
	TArray<FTransform> Bones;
};

template <typename InAllocator> struct FBaseCompactPose : FBasePose<FCompactPoseBoneIndex, InAllocator>
{
public:
	FBaseCompactPose() {}

	using BoneIndexType = FCompactPoseBoneIndex;
	using Allocator = InAllocator;

	const FBoneContainer& GetBoneContainer() const { return *BoneContainer; }
	FBoneContainer& GetBoneContainer() { return *const_cast<FBoneContainer*>(BoneContainer); }

	// Points the pose at InBoneContainer (valid) and sizes it to its bones,
	// their transforms not set.
	void SetBoneContainer(const FBoneContainer* InBoneContainer)
	{
		check(InBoneContainer && InBoneContainer->IsValid());
		BoneContainer = InBoneContainer;
		this->InitBones(BoneContainer->GetBoneIndicesArray().Num());
	}

	void InitFrom(const FBaseCompactPose& SrcPose)
	{
		SetBoneContainer(SrcPose.BoneContainer);
		this->Bones = SrcPose.Bones;
	}

	void Empty()
	{
		BoneContainer = nullptr;
		this->Bones.Empty();
	}

	void ResetToRefPose() { ResetToRefPose(GetBoneContainer()); }
	void ResetToRefPose(const FBoneContainer& RequiredBones)
	{
		RequiredBones.FillWithCompactRefPose(this->Bones);
		this->BoneContainer = &RequiredBones;
	}

	bool IsNormalized() const
	{
		for (const FTransform& Bone : this->Bones)
			if (!Bone.GetRotation().IsNormalized())
				return false;
		return true;
	}

	bool IsValid() const { return (BoneContainer && BoneContainer->IsValid()); }

	BoneIndexType GetParentBoneIndex(const BoneIndexType& BoneIndex) const
	{
		return GetBoneContainer().GetParentBoneIndex(BoneIndex);
	}

protected:
	const FBoneContainer* BoneContainer{nullptr};
};

struct HOST_API FCompactPose : public FBaseCompactPose<FAnimStackAllocator>
{
};

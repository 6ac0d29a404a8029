// FBoneContainer: the bones an animation evaluates (the "required bones" of
// one LOD of a skeletal mesh or of a skeleton), in compact-pose order, with
// the maps between compact, mesh and skeleton indices and the curve table
// of the skeleton (UID to curve-array index). Built on the game thread when
// the required bones change (InitializeTo), then read from the evaluating
// thread; every pose (BonePose.h) and curve set (FBlendedCurve) of an
// evaluation points at it, so it outlives them.
//
// Host differences: the asset is a USkeleton (the host has no skeletal mesh
// assets), so mesh-pose indices are skeleton indices; there is no
// retargeting, reference-pose override or virtual bone data.
// FCurveEvaluationOption's disallowed names leave a curve out of the table,
// as the engine's do.
#pragma once

#include "Animation/AnimTypes.h"
#include "Animation/Skeleton.h"
#include "BoneIndices.h"
#include "CoreMinimal.h"
#include "ReferenceSkeleton.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtr.h"

struct FBlendedCurve;

// Which curves an evaluation carries: none when !bAllowCurveEvaluation, else
// every curve of the skeleton but those in DisallowedList.
struct FCurveEvaluationOption
{
	bool bAllowCurveEvaluation;
	const TArray<FName>* DisallowedList;
	int32 LODIndex;

	FCurveEvaluationOption(bool bInAllowCurveEvaluation = true, const TArray<FName>* InDisallowedList = nullptr,
	                       int32 InLODIndex = 0)
	    : bAllowCurveEvaluation(bInAllowCurveEvaluation), DisallowedList(InDisallowedList), LODIndex(InLODIndex)
	{
	}
};

struct HOST_API FBoneContainer
{
private:
	// Mesh-pose index of each compact-pose bone, parents before children.
	TArray<FBoneIndexType> BoneIndicesArray;
	TWeakObjectPtr<UObject> Asset;
	TWeakObjectPtr<USkeleton> AssetSkeleton;
	const FReferenceSkeleton* RefSkeleton;
	TArray<FCompactPoseBoneIndex> SkeletonToCompactPose;
	TArray<FCompactPoseBoneIndex> CompactPoseParentBones;
	TArray<uint16> UIDToArrayIndexLUT;
	int32 UIDToArrayIndexLUTValidCount;
	uint16 SerialNumber;

public:
	FBoneContainer();
	FBoneContainer(const TArray<FBoneIndexType>& InRequiredBoneIndexArray,
	               const FCurveEvaluationOption& CurveEvalOption, UObject& InAsset);

	// The bones of InAsset (a USkeleton) listed in InRequiredBoneIndexArray
	// (ascending reference-skeleton indices, each bone's parent among them),
	// and the skeleton's curves as CurveEvalOption allows.
	void InitializeTo(const TArray<FBoneIndexType>& InRequiredBoneIndexArray,
	                  const FCurveEvaluationOption& CurveEvalOption, UObject& InAsset);

	bool IsValid() const { return (Asset.IsValid() && (RefSkeleton != nullptr) && (BoneIndicesArray.Num() > 0)); }

	const TArray<FBoneIndexType>& GetBoneIndicesArray() const { return BoneIndicesArray; }

	template <typename ArrayType> void FillWithCompactRefPose(ArrayType& OutTransforms) const
	{
		const int32 CompactPoseBoneCount = GetCompactPoseNumBones();
		OutTransforms.Reset();
		OutTransforms.SetNumUninitialized(CompactPoseBoneCount);
		const TArray<FTransform>& RefPoseTransforms = RefSkeleton->GetRefBonePose();
		for (int32 CompactBoneIndex = 0; CompactBoneIndex < CompactPoseBoneCount; ++CompactBoneIndex)
			OutTransforms[CompactBoneIndex] = RefPoseTransforms[BoneIndicesArray[CompactBoneIndex]];
	}

	const FTransform& GetRefPoseTransform(const FCompactPoseBoneIndex& BoneIndex) const
	{
		return RefSkeleton->GetRefBonePose()[BoneIndicesArray[BoneIndex.GetInt()]];
	}

	const FReferenceSkeleton& GetReferenceSkeleton() const { return *RefSkeleton; }
	int32 GetNumBones() const { return RefSkeleton->GetNum(); }
	int32 GetCompactPoseNumBones() const { return BoneIndicesArray.Num(); }

	// Mesh-pose index of the bone, INDEX_NONE when the mesh has none of
	// that name (a bone of the mesh that this LOD leaves out has one).
	int32 GetPoseBoneIndexForBoneName(const FName& BoneName) const;
	int32 GetParentBoneIndex(const int32 BoneIndex) const;
	FCompactPoseBoneIndex GetParentBoneIndex(const FCompactPoseBoneIndex& BoneIndex) const;

	// Curve-array index of each UID (MAX_uint16 where the UID is not
	// evaluated), and how many UIDs are.
	TArray<uint16> const& GetUIDToArrayLookupTable() const { return UIDToArrayIndexLUT; }
	int32 GetUIDToArrayIndexLookupTableValidCount() const { return UIDToArrayIndexLUTValidCount; }

	FCompactPoseBoneIndex GetCompactPoseIndexFromSkeletonIndex(const int32 SkeletonIndex) const
	{
		if (SkeletonToCompactPose.IsValidIndex(SkeletonIndex))
			return SkeletonToCompactPose[SkeletonIndex];
		return FCompactPoseBoneIndex(INDEX_NONE);
	}
	// The compact index of a mesh bone; INDEX_NONE when this LOD leaves it out.
	FCompactPoseBoneIndex MakeCompactPoseIndex(const FMeshPoseBoneIndex& BoneIndex) const
	{
		return GetCompactPoseIndexFromSkeletonIndex(BoneIndex.GetInt());
	}

	// Builds the curve table from the skeleton's curve names.
	void CacheRequiredAnimCurveUids(const FCurveEvaluationOption& CurveEvalOption);

	// Incremented by each InitializeTo; 0: never initialised.
	uint16 GetSerialNumber() const { return SerialNumber; }
};

// FReferenceSkeleton: a skeleton's bones in their reference pose, each bone a
// name and a parent index below its own (INDEX_NONE for the root), with its
// local reference transform. Built through FReferenceSkeletonModifier, read
// through the const accessors. A value owned by its skeleton (USkeleton) or
// mesh; read from any thread once built, built on one.
//
// Host difference: the engine keeps raw bones and final bones (raw plus the
// skeleton's virtual bones); the host has no virtual bones, so both views
// are the same list.
#pragma once

#include "BoneIndices.h"
#include "CoreMinimal.h"

class USkeleton;
struct FReferenceSkeleton;

// One bone: its name and its parent's index (INDEX_NONE for a root).
struct FMeshBoneInfo
{
	FName Name;
	int32 ParentIndex;

	FMeshBoneInfo() : Name(NAME_None), ParentIndex(INDEX_NONE) {}
	FMeshBoneInfo(const FName& InName, const FString& InExportName, int32 InParentIndex)
	    : Name(InName), ParentIndex(InParentIndex)
	{
		(void)InExportName;
	}

	bool operator==(const FMeshBoneInfo& B) const { return Name == B.Name; }
};

// Adds bones to a reference skeleton. A bone's parent must already be in
// it (or be INDEX_NONE, for the one root); a name already there is refused
// (checked).
struct HOST_API FReferenceSkeletonModifier
{
private:
	FReferenceSkeleton& RefSkeleton;
	const USkeleton* Skeleton;

public:
	FReferenceSkeletonModifier(FReferenceSkeleton& InRefSkel, const USkeleton* InSkeleton)
	    : RefSkeleton(InRefSkel), Skeleton(InSkeleton)
	{
	}
	FReferenceSkeletonModifier(USkeleton* InSkeleton);
	~FReferenceSkeletonModifier() = default;

	void Add(const FMeshBoneInfo& BoneInfo, const FTransform& BonePose);
	int32 FindBoneIndex(const FName& BoneName) const;
	const TArray<FMeshBoneInfo>& GetRefBoneInfo() const;
	const FReferenceSkeleton& GetReferenceSkeleton() const { return RefSkeleton; }
};

struct FReferenceSkeleton
{
	FReferenceSkeleton(bool bInOnlyOneRootAllowed = true) : bOnlyOneRootAllowed(bInOnlyOneRootAllowed) {}

private:
	TArray<FMeshBoneInfo> FinalRefBoneInfo;
	TArray<FTransform> FinalRefBonePose;
	TMap<FName, int32> FinalNameToIndexMap;
	bool bOnlyOneRootAllowed;

	friend struct FReferenceSkeletonModifier;

public:
	int32 GetNum() const { return FinalRefBoneInfo.Num(); }
	const TArray<FMeshBoneInfo>& GetRefBoneInfo() const { return FinalRefBoneInfo; }
	const TArray<FTransform>& GetRefBonePose() const { return FinalRefBonePose; }

	void Empty(int32 Size = 0)
	{
		FinalRefBoneInfo.Empty(Size);
		FinalRefBonePose.Empty(Size);
		FinalNameToIndexMap.Empty();
	}

	// Index of the bone, INDEX_NONE when there is none.
	int32 FindBoneIndex(const FName& BoneName) const
	{
		int32 BoneIndex = INDEX_NONE;
		if (BoneName != NAME_None)
		{
			if (const int32* IndexPtr = FinalNameToIndexMap.Find(BoneName))
				BoneIndex = *IndexPtr;
		}
		return BoneIndex;
	}

	FName GetBoneName(const int32 BoneIndex) const { return FinalRefBoneInfo[BoneIndex].Name; }
	// The parent of a valid bone; INDEX_NONE for the root.
	int32 GetParentIndex(const int32 BoneIndex) const
	{
		return BoneIndex > 0 ? FinalRefBoneInfo[BoneIndex].ParentIndex : int32(INDEX_NONE);
	}
	bool IsValidIndex(int32 Index) const { return FinalRefBoneInfo.IsValidIndex(Index); }
};

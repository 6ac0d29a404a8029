// USkinnedMeshComponent: the bone hierarchy of a skinned mesh, as far as the
// module's diagnostics read it: bone names by index and each bone's parent.
// USkeletalMeshComponent (Components/SkeletalMeshComponent.h) derives from it.
//
// A scene component (a UObject): made with NewObject<T>(Outer), in an actor
// (then RegisterComponent, as any component) or on its own; the collector
// takes it as any object (Object.h), so a user that keeps one holds it
// strongly.
//
// Bones are numbered from 0 in the order they are added. A bone's parent is
// given by index and must already exist (an index below the new bone's), or
// be INDEX_NONE for a root; a parent index outside that range is a checked
// error. Names compare case-insensitively, as FName does; when two bones
// share a name, lookups by name find the lower index. Lookups of a missing
// name or index answer INDEX_NONE or NAME_None; they never fail.
#pragma once

#include "Components/SceneComponent.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"

/** Values for specifying bone space. */
namespace EBoneSpaces
{
enum Type
{
	/** Set absolute position of bone in world space. */
	WorldSpace,
	/** Set position of bone in components reference frame. */
	ComponentSpace,
};
}

class HOST_API USkinnedMeshComponent : public USceneComponent
{
public:
	// Appends a bone; returns its index.
	int32 AddBone(const FName& BoneName, int32 ParentIndex)
	{
		check(ParentIndex == INDEX_NONE || (ParentIndex >= 0 && ParentIndex < BoneNames.Num()));
		ParentIndices.Add(ParentIndex);
		return BoneNames.Add(BoneName);
	}
	// Replaces every bone: Names[i] with parent ParentIndex[i].
	void SetBones(const TArray<FName>& Names, const TArray<int32>& Parents)
	{
		check(Names.Num() == Parents.Num());
		ClearBones();
		for (int32 i = 0; i < Names.Num(); ++i)
			AddBone(Names[i], Parents[i]);
	}
	void ClearBones()
	{
		BoneNames.Empty();
		ParentIndices.Empty();
	}

	int32 GetNumBones() const { return BoneNames.Num(); }
	// Every bone name, in index order; replaces OutNames' content. Not
	// const, as in the engine.
	void GetBoneNames(TArray<FName>& OutNames) { OutNames = BoneNames; }
	// Index of the bone, or INDEX_NONE.
	int32 GetBoneIndex(FName BoneName) const
	{
		if (BoneName.IsNone())
			return INDEX_NONE;
		return BoneNames.Find(BoneName);
	}
	// Name of the bone at BoneIndex, or NAME_None when there is none.
	FName GetBoneName(int32 BoneIndex) const
	{
		return BoneNames.IsValidIndex(BoneIndex) ? BoneNames[BoneIndex] : NAME_None;
	}
	// Name of the bone's parent; NAME_None for a root or a missing bone.
	FName GetParentBone(FName BoneName) const
	{
		const int32 Index = GetBoneIndex(BoneName);
		return Index == INDEX_NONE ? NAME_None : GetBoneName(ParentIndices[Index]);
	}
	// Parent index of the bone at BoneIndex; INDEX_NONE for a root or a
	// missing bone.
	int32 GetParentIndex(int32 BoneIndex) const
	{
		return ParentIndices.IsValidIndex(BoneIndex) ? ParentIndices[BoneIndex] : INDEX_NONE;
	}

private:
	TArray<FName> BoneNames;
	TArray<int32> ParentIndices;
};

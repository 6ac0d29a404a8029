// Bone index types of the engine's animation runtime (the AnimationCore
// module): one int32 wrapped per index space, so an index of one space is
// not passed where another is expected.
//  - FCompactPoseBoneIndex: a bone of a compact pose, the bones one LOD of a
//    mesh needs, in the order of the bone container (BoneContainer.h);
//  - FMeshPoseBoneIndex: a bone of the mesh's reference skeleton.
// A default or INDEX_NONE index is invalid (IsValid false). Plain values,
// any thread.
#pragma once

#include "CoreMinimal.h"

using FBoneIndexType = uint16;

struct FBoneIndexBase
{
	FBoneIndexBase() {}

	FORCEINLINE int32 GetInt() const { return BoneIndex; }
	FORCEINLINE bool IsValid() const { return BoneIndex != INDEX_NONE; }

	friend FORCEINLINE uint32 GetTypeHash(const FBoneIndexBase& Index) { return uint32(Index.BoneIndex); }

protected:
	int32 BoneIndex{INDEX_NONE};
};

FORCEINLINE int32 GetIntFromComp(const int32 InComp)
{
	return InComp;
}

FORCEINLINE int32 GetIntFromComp(const FBoneIndexBase& InComp)
{
	return InComp.GetInt();
}

template <class RealBoneIndexType> struct FBoneIndexWithOperators : public FBoneIndexBase
{
	FORCEINLINE bool operator==(const RealBoneIndexType& Rhs) const { return BoneIndex == GetIntFromComp(Rhs); }
	FORCEINLINE bool operator!=(const RealBoneIndexType& Rhs) const { return BoneIndex != GetIntFromComp(Rhs); }
	FORCEINLINE bool operator>(const RealBoneIndexType& Rhs) const { return BoneIndex > GetIntFromComp(Rhs); }
	FORCEINLINE bool operator>=(const RealBoneIndexType& Rhs) const { return BoneIndex >= GetIntFromComp(Rhs); }
	FORCEINLINE bool operator<(const RealBoneIndexType& Rhs) const { return BoneIndex < GetIntFromComp(Rhs); }
	FORCEINLINE bool operator<=(const RealBoneIndexType& Rhs) const { return BoneIndex <= GetIntFromComp(Rhs); }

	FORCEINLINE bool operator==(const int32 Rhs) const { return BoneIndex == GetIntFromComp(Rhs); }
	FORCEINLINE bool operator!=(const int32 Rhs) const { return BoneIndex != GetIntFromComp(Rhs); }
	FORCEINLINE bool operator>(const int32 Rhs) const { return BoneIndex > GetIntFromComp(Rhs); }
	FORCEINLINE bool operator>=(const int32 Rhs) const { return BoneIndex >= GetIntFromComp(Rhs); }
	FORCEINLINE bool operator<(const int32 Rhs) const { return BoneIndex < GetIntFromComp(Rhs); }
	FORCEINLINE bool operator<=(const int32 Rhs) const { return BoneIndex <= GetIntFromComp(Rhs); }

	RealBoneIndexType& operator++()
	{
		++BoneIndex;
		return *static_cast<RealBoneIndexType*>(this);
	}
	RealBoneIndexType& operator--()
	{
		--BoneIndex;
		return *static_cast<RealBoneIndexType*>(this);
	}
};

struct FCompactPoseBoneIndex : public FBoneIndexWithOperators<FCompactPoseBoneIndex>
{
public:
	explicit FCompactPoseBoneIndex(int32 InBoneIndex) { BoneIndex = InBoneIndex; }
};

struct FMeshPoseBoneIndex : public FBoneIndexWithOperators<FMeshPoseBoneIndex>
{
public:
	explicit FMeshPoseBoneIndex(int32 InBoneIndex) { BoneIndex = InBoneIndex; }
};

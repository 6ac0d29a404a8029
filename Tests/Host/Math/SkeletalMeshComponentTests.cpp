#include "Components/SkeletalMeshComponent.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// pelvis -> spine_01 -> head; pelvis -> thigh_l.
// Components are objects, made with NewObject.
USkeletalMeshComponent& MakeComponent()
{
	USkeletalMeshComponent& C = *NewObject<USkeletalMeshComponent>();
	C.SetBones({FName("pelvis"), FName("spine_01"), FName("thigh_l"), FName("head")}, {INDEX_NONE, 0, 0, 1});
	return C;
}

TEST(SkeletalMeshComponent, NamesIndicesAndParents)
{
	USkeletalMeshComponent& C = MakeComponent();
	TArray<FName> Names{FName("stale")};
	C.GetBoneNames(Names);
	ASSERT_EQ(Names.Num(), 4);
	EXPECT_EQ(Names[0].ToString(), FString(TEXT("pelvis")));
	EXPECT_EQ(Names[3].ToString(), FString(TEXT("head")));

	EXPECT_EQ(C.GetBoneIndex(FName("thigh_l")), 2);
	EXPECT_EQ(C.GetBoneIndex(FName("THIGH_L")), 2);
	EXPECT_EQ(C.GetBoneIndex(FName("tail")), INDEX_NONE);
	EXPECT_EQ(C.GetBoneIndex(NAME_None), INDEX_NONE);
	EXPECT_EQ(C.GetBoneName(1).ToString(), FString(TEXT("spine_01")));
	EXPECT_TRUE(C.GetBoneName(4).IsNone());
	EXPECT_TRUE(C.GetBoneName(-1).IsNone());

	EXPECT_EQ(C.GetParentBone(FName("head")), FName("spine_01"));
	EXPECT_EQ(C.GetParentBone(FName("thigh_l")), FName("pelvis"));
	// The root's parent is the empty name, printed as None.
	EXPECT_TRUE(C.GetParentBone(FName("pelvis")).IsNone());
	EXPECT_EQ(C.GetParentBone(FName("pelvis")).ToString(), FString(TEXT("None")));
	EXPECT_TRUE(C.GetParentBone(FName("tail")).IsNone());
	EXPECT_EQ(C.GetParentIndex(3), 1);
}

TEST(SkeletalMeshComponent, EmptyComponentAnswersNothing)
{
	USkeletalMeshComponent& C = *NewObject<USkeletalMeshComponent>();
	TArray<FName> Names;
	C.GetBoneNames(Names);
	EXPECT_TRUE(Names.IsEmpty());
	EXPECT_EQ(C.GetNumBones(), 0);
	EXPECT_EQ(C.GetBoneIndex(FName("pelvis")), INDEX_NONE);
}

TEST(SkeletalMeshComponentDeathTest, ParentMustComeFirst)
{
	USkeletalMeshComponent& C = *NewObject<USkeletalMeshComponent>();
	C.AddBone(FName("pelvis"), INDEX_NONE);
	EXPECT_DEATH(C.AddBone(FName("head"), 1), "ParentIndex");
}
} // namespace

// The host's animation runtime as the engine's behaves: required bones
// (a LOD's subset) in compact order with their parents, the skeleton's
// curves numbered by smart name and left out by the evaluation option, and
// an unlinked pose link giving the reference pose.
#include "Animation/AnimNodeBase.h"
#include "Animation/Skeleton.h"
#include "UObject/StrongObjectPtr.h"

#include <gtest/gtest.h>

namespace
{
// root -> spine -> head, root -> leg; curves a, b, c.
TStrongObjectPtr<USkeleton> MakeSkeleton()
{
	// The strong pointer holds the skeleton through a garbage collection for as long as the caller
	// keeps it.
	TStrongObjectPtr<USkeleton> Skeleton(NewObject<USkeleton>());
	{
		// The inner block ends the modifier's life before the curves are added, since the
		// modifier's destructor finishes the edited bone list.
		FReferenceSkeletonModifier Modifier(Skeleton.Get());
		// Parents are given by index in the order of these calls: root 0, spine 1, leg 2, head 3.
		// The leg comes before the head so that leaving it out shifts the head's compact index,
		// which the first test depends on.
		Modifier.Add(FMeshBoneInfo(TEXT("root"), TEXT("root"), INDEX_NONE), FTransform(FVector(0.0, 0.0, 1.0)));
		Modifier.Add(FMeshBoneInfo(TEXT("spine"), TEXT("spine"), 0), FTransform(FVector(0.0, 0.0, 2.0)));
		Modifier.Add(FMeshBoneInfo(TEXT("leg"), TEXT("leg"), 0), FTransform(FVector(0.0, 1.0, 0.0)));
		Modifier.Add(FMeshBoneInfo(TEXT("head"), TEXT("head"), 1), FTransform(FVector(0.0, 0.0, 3.0)));
	}
	// UIDs follow the order of adding, so a is 0, b is 1 and c is 2; the curve test uses these
	// numbers directly.
	for (const TCHAR* Curve : {TEXT("a"), TEXT("b"), TEXT("c")})
	{
		FSmartName Name;
		EXPECT_TRUE(Skeleton->AddSmartNameAndModify(USkeleton::AnimCurveMappingName, Curve, Name));
	}
	return Skeleton;
}
} // namespace

TEST(AnimationRuntimeTest, RequiredBonesMapBetweenCompactAndSkeletonIndices)
{
	TStrongObjectPtr<USkeleton> Skeleton = MakeSkeleton();
	// A LOD without the leg.
	const FBoneContainer Bones(TArray<FBoneIndexType>{0, 1, 3}, FCurveEvaluationOption(), *Skeleton.Get());
	ASSERT_TRUE(Bones.IsValid());
	EXPECT_EQ(Bones.GetCompactPoseNumBones(), 3);
	// Counts the skeleton's bones, not the three required ones.
	EXPECT_EQ(Bones.GetNumBones(), 4);
	EXPECT_EQ(Bones.GetPoseBoneIndexForBoneName(TEXT("HEAD")), 3) << "names ignore case, as FName";
	// The required list 0, 1, 3 puts the head at position 2.
	EXPECT_EQ(Bones.MakeCompactPoseIndex(FMeshPoseBoneIndex(3)).GetInt(), 2);
	EXPECT_FALSE(Bones.MakeCompactPoseIndex(FMeshPoseBoneIndex(2)).IsValid()) << "the LOD leaves the leg out";
	EXPECT_EQ(Bones.GetParentBoneIndex(FCompactPoseBoneIndex(2)).GetInt(), 1);
	// The root has no parent, which shows as an invalid index.
	EXPECT_FALSE(Bones.GetParentBoneIndex(FCompactPoseBoneIndex(0)).IsValid());
	// Compact index 2 must give the head's z of 3, not the transform of the leg, which has
	// skeleton index 2.
	EXPECT_EQ(Bones.GetRefPoseTransform(FCompactPoseBoneIndex(2)).GetTranslation(), FVector(0.0, 0.0, 3.0));
}

TEST(AnimationRuntimeTest, CurvesAreAddressedBySmartNameAndTheOptionLeavesSomeOut)
{
	TStrongObjectPtr<USkeleton> Skeleton = MakeSkeleton();
	const SmartName::UID_Type B = Skeleton->GetUIDByName(USkeleton::AnimCurveMappingName, TEXT("b"));
	EXPECT_EQ(B, 1);
	EXPECT_EQ(Skeleton->GetUIDByName(USkeleton::AnimCurveMappingName, TEXT("none")), SmartName::MaxUID);
	FSmartName Again;
	// Differs from b only in case, so nothing is added and Again receives the existing UID.
	EXPECT_FALSE(Skeleton->AddSmartNameAndModify(USkeleton::AnimCurveMappingName, TEXT("B"), Again));
	EXPECT_EQ(Again.UID, B);

	const TArray<FName> Disallowed = {TEXT("a")};
	const FBoneContainer Bones(TArray<FBoneIndexType>{0, 1, 2, 3}, FCurveEvaluationOption(true, &Disallowed),
	                           *Skeleton.Get());
	FBlendedCurve Curve;
	Curve.InitFrom(Bones);
	// Three curves less the disallowed a. The UIDs are not renumbered: b is still addressed as 1
	// and c as 2.
	EXPECT_EQ(Curve.Num(), 2);
	EXPECT_FALSE(Curve.IsEnabled(0));
	Curve.Set(0, 5.0f); // not evaluated: left out
	Curve.Set(B, 0.5f);
	bool bValid = true;
	EXPECT_EQ(Curve.Get(0, bValid), 0.0f);
	EXPECT_FALSE(bValid);
	EXPECT_EQ(Curve.Get(B, bValid), 0.5f);
	EXPECT_TRUE(bValid);
	EXPECT_EQ(Curve.Get(2, bValid), 0.0f);
	EXPECT_FALSE(bValid) << "an evaluated curve not set is not valid";

	const FBoneContainer NoCurves(TArray<FBoneIndexType>{0}, FCurveEvaluationOption(false), *Skeleton.Get());
	Curve.InitFrom(NoCurves);
	EXPECT_EQ(Curve.Num(), 0);
}

TEST(AnimationRuntimeTest, AnUnlinkedPoseLinkGivesTheReferencePose)
{
	TStrongObjectPtr<USkeleton> Skeleton = MakeSkeleton();
	FAnimInstanceProxy Proxy;
	// With all four bones required, compact and skeleton indices agree, so the loop below can use
	// one Index for both.
	Proxy.HostInitialize(*Skeleton.Get(), {0, 1, 2, 3});
	FPoseLink Link;
	FPoseContext Output(&Proxy);
	Link.Evaluate(Output);
	for (int32 Index = 0; Index < 4; ++Index)
		EXPECT_EQ(Output.Pose[FCompactPoseBoneIndex(Index)].GetTranslation(),
		          Skeleton->GetReferenceSkeleton().GetRefBonePose()[Index].GetTranslation());
}

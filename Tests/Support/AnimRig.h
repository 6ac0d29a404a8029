// A character for the motion node's tests and benchmark: a skeleton of the
// exports' rig (Tools/MotionView/HumanRig.h) under the mannequin's names,
// reference translations in the engine's frame and centimetres, rotations
// the identity, with the profile's curve names, and the proxy the graph
// runs against. Header only; users link KelMotionView and KelUtilsTools.
// Game thread, before any evaluation.
#pragma once

#include "Animation/AnimInstanceProxy.h"
#include "Animation/Skeleton.h"
#include "HumanRig.h"
#include "KelMotionProfile.h"
#include "UObject/StrongObjectPtr.h"

#include <set>

namespace KelTest
{
struct FAnimCharacter
{
	TStrongObjectPtr<USkeleton> Skeleton;
	FAnimInstanceProxy Proxy;
};

// The rig's 52 joints but those in LackBones (and their children), and
// Profile's curve targets but those in LackCurves; every bone required.
inline void MakeAnimCharacter(FAnimCharacter& Out, const UKelMotionProfile& Profile,
                              const std::set<FString>& LackBones = {}, const std::set<FString>& LackCurves = {})
{
	Out.Skeleton.Reset(NewObject<USkeleton>());
	const KelMotionView::FHumanRig Rig(KelMotionView::EBoneNames::UE);
	TArray<int32> SkeletonIndex;
	{
		FReferenceSkeletonModifier Modifier(Out.Skeleton.Get());
		for (const KelMotionView::FRigJoint& Joint : Rig.Joints)
		{
			const FString Name(Joint.Name.c_str());
			const int32 Parent = Joint.Parent < 0 ? int32(INDEX_NONE) : SkeletonIndex[Joint.Parent];
			if (LackBones.count(Name) || (Joint.Parent >= 0 && Parent == INDEX_NONE))
			{
				SkeletonIndex.Add(INDEX_NONE);
				continue;
			}
			// The rig's (x, y, z) in metres is the engine's (z, -x, y) in centimetres.
			const FVector Offset(Joint.Offset[2] * 100.0, -Joint.Offset[0] * 100.0, Joint.Offset[1] * 100.0);
			Modifier.Add(FMeshBoneInfo(FName(Name), Name, Parent), FTransform(FQuat::Identity, Offset));
			SkeletonIndex.Add(Modifier.GetRefBoneInfo().Num() - 1);
		}
	}
	for (const FKelMotionCurveMap& Curve : Profile.Entries.Curves)
	{
		FSmartName Added;
		if (!LackCurves.count(Curve.Target))
			Out.Skeleton->AddSmartNameAndModify(USkeleton::AnimCurveMappingName, FName(Curve.Target), Added);
	}
	TArray<FBoneIndexType> Required;
	for (int32 Index = 0; Index < Out.Skeleton->GetReferenceSkeleton().GetNum(); ++Index)
		Required.Add(FBoneIndexType(Index));
	Out.Proxy.HostInitialize(*Out.Skeleton.Get(), Required);
}

// The shipped mannequin body and face profiles in one.
inline UKelMotionProfile* MakeMannequinProfile()
{
	return UKelMotionProfile::Combine(UKelMotionProfile::MakeShipped(TEXT("Mannequin")),
	                                  UKelMotionProfile::MakeShipped(TEXT("ARKitFace")), TEXT("Test"));
}
} // namespace KelTest

// FAnimInstanceProxy: the part of an animation instance its graph runs
// against on the evaluating thread: the skeleton and the required bones
// (BoneContainer.h) of the mesh's current LOD.
// Owned by its animation instance; the game thread sets it up between
// evaluations, the evaluating thread reads it during one.
//
// Host extension (KEL_HOST_EXTENSIONS): HostInitialize stands for what the
// engine's animation instance does when its mesh or LOD change (the host
// has no animation instance or skeletal mesh).
#pragma once

#include "Animation/Skeleton.h"
#include "BoneContainer.h"
#include "CoreMinimal.h"

struct HOST_API FAnimInstanceProxy
{
public:
	FAnimInstanceProxy();
	virtual ~FAnimInstanceProxy();

	const FBoneContainer& GetRequiredBones() const { return RequiredBones; }
	FBoneContainer& GetRequiredBones() { return RequiredBones; }

	// The skeleton; null outside an update or evaluation.
	USkeleton* GetSkeleton() { return Skeleton; }

#if defined(KEL_HOST_EXTENSIONS)
	// Required bones: InRequiredBones of InSkeleton (ascending indices, each
	// bone's parent among them), curves as CurveEvalOption allows.
	void HostInitialize(USkeleton& InSkeleton, const TArray<FBoneIndexType>& InRequiredBones,
	                    const FCurveEvaluationOption& CurveEvalOption = FCurveEvaluationOption())
	{
		Skeleton = &InSkeleton;
		RequiredBones.InitializeTo(InRequiredBones, CurveEvalOption, InSkeleton);
	}
#endif

private:
	USkeleton* Skeleton{nullptr};
	FBoneContainer RequiredBones;
};

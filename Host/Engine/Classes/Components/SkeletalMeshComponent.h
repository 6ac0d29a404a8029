// USkeletalMeshComponent: a skinned mesh component driven by a skeleton. Its
// bone queries are those of USkinnedMeshComponent
// (Components/SkinnedMeshComponent.h), a component made with NewObject.
//
// Morph targets: SetMorphTarget sets a named weight the mesh renders with
// (names compare as FName: ignoring case); with bRemoveZeroWeight a weight
// of 0 removes the entry. GetMorphTarget answers 0 for a name never set.
// The host keeps the weights only; it has no mesh to check the names
// against.
#pragma once

#include "Components/SkinnedMeshComponent.h"
#include "Containers/Map.h"

class HOST_API USkeletalMeshComponent : public USkinnedMeshComponent
{
public:
	void SetMorphTarget(FName MorphTargetName, float Value, bool bRemoveZeroWeight = true)
	{
		if (bRemoveZeroWeight && Value == 0.0f)
			MorphTargetCurves.Remove(MorphTargetName);
		else
			MorphTargetCurves.Add(MorphTargetName, Value);
	}
	float GetMorphTarget(FName MorphTargetName) const
	{
		const float* Value = MorphTargetCurves.Find(MorphTargetName);
		return Value ? *Value : 0.0f;
	}

	/** Morph target curve weights set on this component. */
	TMap<FName, float> MorphTargetCurves;
};

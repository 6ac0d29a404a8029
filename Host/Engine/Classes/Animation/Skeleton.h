// USkeleton: the skeleton asset an animation blueprint is made for: its
// reference skeleton (bones, parents, reference pose; ReferenceSkeleton.h)
// and its smart-name containers, of which the curve names
// (AnimCurveMappingName) number the curves every pose of it carries
// (Animation/SmartName.h). Made with NewObject<USkeleton>(); bones are added
// through FReferenceSkeletonModifier(Skeleton), curve names through
// AddSmartNameAndModify, on the game thread before any animation evaluates
// it; then read-only, from any thread.
//
// Host difference: the engine declares AddSmartNameAndModify only in editor
// builds (a cooked skeleton's names come from its asset); the host, which
// loads no assets, declares it with KEL_HOST_EXTENSIONS too.
#pragma once

#include "Animation/SmartName.h"
#include "CoreMinimal.h"
#include "ReferenceSkeleton.h"
#include "UObject/Object.h"

class HOST_API USkeleton : public UObject
{
public:
	USkeleton();

	const FReferenceSkeleton& GetReferenceSkeleton() const { return ReferenceSkeleton; }

	using AnimCurveUID = SmartName::UID_Type;

	// The container of the skeleton's curve names.
	static const FName AnimCurveMappingName;

#if defined(KEL_HOST_EXTENSIONS)
	// Adds NewDisplayName to the container; false when it was already there
	// (NewName is its smart name either way).
	bool AddSmartNameAndModify(FName ContainerName, FName NewDisplayName, FSmartName& NewName);
#endif

	// UID of Name in the container, SmartName::MaxUID when it has none.
	SmartName::UID_Type GetUIDByName(const FName& ContainerName, const FName& Name) const;
	// The container, or null when the skeleton has none of that name.
	const FSmartNameMapping* GetSmartNameContainer(const FName& ContainerName) const;

private:
	FReferenceSkeleton ReferenceSkeleton;
	TMap<FName, FSmartNameMapping> SmartNames;

	friend struct FReferenceSkeletonModifier;
};

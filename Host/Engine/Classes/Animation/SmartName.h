// Smart names: the engine's numbering of curve names within a skeleton.
// FSmartNameMapping holds one container's names (USkeleton's curve names
// are the container USkeleton::AnimCurveMappingName); each name's UID is
// its position in the mapping, stable once added, so a pose's curves
// (FBlendedCurve, Animation/AnimCurveTypes.h) are addressed by UID rather
// than by name. FSmartName pairs a name with its UID (MaxUID: not mapped).
//
// The mapping is owned by its skeleton. Names are added on the game thread
// while nothing evaluates; lookups are const and safe from any thread.
// Names compare case-insensitively, as FName does.
//
// Host difference: curve meta data (material and morph-target flags,
// linked bones) is not kept.
#pragma once

#include "Animation/AnimTypes.h"
#include "CoreMinimal.h"

struct FSmartName
{
	FName DisplayName;
	SmartName::UID_Type UID;

	FSmartName() : DisplayName(NAME_None), UID(SmartName::MaxUID) {}
	FSmartName(const FName& InDisplayName, SmartName::UID_Type InUID) : DisplayName(InDisplayName), UID(InUID) {}

	bool operator==(FSmartName const& Other) const { return (DisplayName == Other.DisplayName && UID == Other.UID); }
	bool operator!=(const FSmartName& Other) const { return !(*this == Other); }
	bool IsValid() const { return UID != SmartName::MaxUID; }
};

struct HOST_API FSmartNameMapping
{
	FSmartNameMapping();

	// Adds InName (or finds it when already there); its smart name.
	FSmartName AddName(FName InName);
	// The name of Uid; false when Uid maps none.
	bool GetName(const SmartName::UID_Type& Uid, FName& OutName) const;
	void FillNameArray(TArray<FName>& Array) const;

	// The UID of Name; SmartName::MaxUID when it is not mapped.
	SmartName::UID_Type FindUID(const FName& Name) const;
	bool Exists(const SmartName::UID_Type& Uid) const;
	bool Exists(const FName& Name) const;

	// The largest UID in use (MaxUID when the mapping is empty).
	SmartName::UID_Type GetMaxUID() const { return (SmartName::UID_Type)(CurveNameList.Num() - 1); }

private:
	TArray<FName> CurveNameList;
	TMap<FName, SmartName::UID_Type> NameToUid;
};

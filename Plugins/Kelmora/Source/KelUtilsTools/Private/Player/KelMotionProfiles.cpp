// The shipped profiles, built from the naming tables (KelHuman_Skeleton):
// the one place they are defined.
#include "KelHuman_Skeleton.h"
#include "KelMotionProfile.h"

namespace
{
const TCHAR* const Mannequin = TEXT("Mannequin");
const TCHAR* const Mannequin5 = TEXT("Mannequin5");
const TCHAR* const ARKitFace = TEXT("ARKitFace");

void AddTree(UKelMotionProfile& Profile, const KelHuman_Skeleton& Tables)
{
	for (int32 Index = 0; Index < Tables.dmTree.Num(); ++Index)
		Profile.AddBone(Tables.dmTree[Index], Tables.ueTree[Index]);
}

// The ARKit name of a face curve: blendShapeNames' entry of the same name
// (by name: the two lists differ in order at JawLeft and JawRight), without
// its "blendShape." prefix.
FString ARKitName(const KelHuman_Skeleton& Tables, const FString& Curve)
{
	static const FString Prefix = TEXT("blendShape.");
	for (const FString& Shape : Tables.blendShapeNames)
	{
		const FString Bare = Shape.RightChop(Prefix.Len());
		if (Bare.Equals(Curve, ESearchCase::IgnoreCase))
			return Bare;
	}
	return Curve;
}
} // namespace

TArray<FString> UKelMotionProfile::GetShippedNames()
{
	return {Mannequin, Mannequin5, ARKitFace};
}

UKelMotionProfile* UKelMotionProfile::MakeShipped(const FString& name)
{
	const KelHuman_Skeleton Tables;
	UKelMotionProfile* Profile = nullptr;
	if (name.Equals(Mannequin, ESearchCase::CaseSensitive) || name.Equals(Mannequin5, ESearchCase::CaseSensitive))
	{
		// The engine 5 mannequin has every bone of the tables' mannequin;
		// its extra spine_02, spine_04 and neck_02 keep their own pose.
		Profile = NewObject<UKelMotionProfile>();
		AddTree(*Profile, Tables);
	}
	else if (name.Equals(ARKitFace, ESearchCase::CaseSensitive))
	{
		Profile = NewObject<UKelMotionProfile>();
		for (const FString& Curve : Tables.faceCurveNames)
			Profile->AddCurve(Curve, ARKitName(Tables, Curve), 1.0f, 0.0f);
	}
	if (!Profile)
	{
		UE_LOG(KelDM, Warning, TEXT("No shipped motion profile is named '%s'"), *name);
		return nullptr;
	}
	Profile->ProfileName = name;
	return Profile;
}

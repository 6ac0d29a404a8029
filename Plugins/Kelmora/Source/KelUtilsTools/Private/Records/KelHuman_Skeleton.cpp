/*
 * Fills the skeleton's name lists from constant tables at construction, so each instance owns its
 * strings.
 */
#include "KelHuman_Skeleton.h"

namespace
{
// N is deduced from the array, so a table can grow without a count to update here.
template <size_t N> TArray<FString> ListOf(const ANSICHAR* const (&Names)[N])
{
	TArray<FString> List;
	List.Reserve(int32(N));
	for (const ANSICHAR* Name : Names)
		List.Add(FString(Name));
	return List;
}
} // namespace

KelHuman_Skeleton::KelHuman_Skeleton()
    : dmBody(ListOf(KelHumanNames::DmBody)), dmBodyForeArm1(ListOf(KelHumanNames::DmBodyForeArm1)),
      dmHands(ListOf(KelHumanNames::DmHands)), ueBody(ListOf(KelHumanNames::UeBody)),
      ueHands(ListOf(KelHumanNames::UeHands)), dmTree(ListOf(KelHumanNames::DmTree)),
      ueTree(ListOf(KelHumanNames::UeTree)), faceBones(ListOf(KelHumanNames::FaceBones)),
      blendShapeNames(ListOf(KelHumanNames::BlendShapeNames)), faceCurveNames(ListOf(KelHumanNames::FaceCurveNames))
{
	// Body names come first, so ueHands[j] sits at ueBody.Num() + j in ueAll; swapping these steps
	// would shift every index.
	ueAll = ueBody;
	ueAll.Append(ueHands);
}

KelHuman_Skeleton::KelHuman_Skeleton(const KelHuman_Skeleton& Other) = default;
KelHuman_Skeleton& KelHuman_Skeleton::operator=(const KelHuman_Skeleton& Other) = default;
KelHuman_Skeleton::~KelHuman_Skeleton() = default;

/*
 * Gives a face record matching weight and curve slots with room reserved for its frames, and keeps
 * one shared copy of the facial curve names.
 */
#include "Motion/KelMotionFace.h"

#include "KelHuman_Skeleton.h"

namespace KelMotion::Detail
{
void MakeFaceSlots(FKelFaceData& R, int32 Slots, int32 ReserveHint)
{
	R.frameValues.SetNum(Slots);
	R.curves.SetNum(Slots);
	for (int32 I = 0; I < Slots; ++I)
	{
		R.frameValues[I].Reserve(ReserveHint);
		R.curves[I].FloatCurve.Keys.Reserve(ReserveHint);
	}
}

const TArray<FString>& FaceCurveNames()
{
	static const TArray<FString> Names = KelHuman_Skeleton().faceCurveNames;
	return Names;
}
} // namespace KelMotion::Detail

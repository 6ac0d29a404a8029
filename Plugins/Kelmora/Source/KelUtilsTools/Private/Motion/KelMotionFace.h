// KelMotionFace: what the face readers share (KelMotionFaceWhole,
// KelMotionFaceFrames, KelMotionFaceRig): the slot counts of face records,
// taken from the facial curve names (KelHuman_Skeleton.h), an empty record
// of slots, and the curve names whole-motion records carry.
//
// Stateless apart from the names, made once on first use and read-only
// afterwards (any thread).
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "KelFaceData.h"
#include "KelHuman_Skeleton.h"
#include "Motion/KelMotionStage.h"

namespace KelMotion::Detail
{
// Slots of the face records: the whole-motion and array forms (one per
// facial curve), the stream (one per value a frame document carries).
constexpr int32 FaceSlots = KelHumanNames::NumFaceCurves;
constexpr int32 FaceStreamSlots = FaceFrameValues;

// A record of Slots empty slots (no names), each reserved for ReserveHint
// frames.
void MakeFaceSlots(FKelFaceData& R, int32 Slots, int32 ReserveHint);

// The facial curve names, in slot order.
const TArray<FString>& FaceCurveNames();
} // namespace KelMotion::Detail

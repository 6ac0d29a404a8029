// KelMotionFaceRig: the control-rig face document ({"curve_names",
// "curve_data": [[values], ...]}) read into a face record.
//
// Values are taken as they are (a value that is not finite as a float
// reads 0); values beyond the named curves are ignored. The text must
// already be admitted and padded.
#pragma once

#include "KelFaceData.h"
#include "Motion/KelMotionStage.h"
#include "Motion/KelMotionText.h"

namespace KelMotion::Detail
{
// True when the text parsed; only then is faceData written.
bool FaceControlRig(FParserState& S, const FPaddedText& Text, FKelFaceData& faceData);
} // namespace KelMotion::Detail

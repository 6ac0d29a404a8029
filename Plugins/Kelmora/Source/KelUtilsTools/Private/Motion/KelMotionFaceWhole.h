// KelMotionFaceWhole: the whole face motion ([[51 percent values], ...],
// one array per frame) read into a face record.
//
// Percent values become weights clamped to [0, 1] in single precision;
// values beyond the last slot are ignored. From a caller's UTF-8 bytes the
// common spelling is read in place; from engine text through a moving
// window of its UTF-8, WindowUnits characters more at a time; anything
// else from a whole padded copy. The text must already be admitted.
#pragma once

#include "Containers/UnrealString.h"
#include "KelFaceData.h"
#include "Motion/KelMotionStage.h"

#include <cstddef>
#include <string_view>

namespace KelMotion::Detail
{
// With bNames the record's names are the facial curve names. True when
// the text parsed; only then are faceData (and *totalTime) written.
bool FaceWholeUtf8(FParserState& S, std::string_view Utf8, FKelFaceData& faceData, float* totalTime, bool bNames);
bool FaceWholeUtf16(FParserState& S, const FString& Utf16, size_t WindowUnits, FKelFaceData& faceData, float* totalTime,
                    bool bNames);
} // namespace KelMotion::Detail

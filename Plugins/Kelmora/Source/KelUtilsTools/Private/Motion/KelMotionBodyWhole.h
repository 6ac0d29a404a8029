// KelMotionBodyWhole: the whole-body document ({"totalTime", "curves",
// "Hips"}) read into a body record.
//
// Documents in the compact spelling are read bone by bone straight from
// the text; others through On-Demand. Documents of at least the parser's
// piece threshold are read one piece (a bone, a root member) at a time, so
// the On-Demand buffers (about 5.7 bytes per byte of what they index) stay
// the size of a bone; the result is that of reading the whole document at
// once. UTF-8 bytes are read in place, engine text from its transcoded
// copy in the parser's text buffer. The text must already be admitted
// (not empty, within the parser's length bound).
#pragma once

#include "Containers/UnrealString.h"
#include "KelBodyData.h"
#include "Motion/KelMotionStage.h"

#include <string_view>

namespace KelMotion::Detail
{
// True when the text parsed; only then are bodyData (and *totalTime, when
// given) written. bInitPos sets the record's hipsInitPos from the first
// position.
bool BodyWholeUtf8(FParserState& S, const FPieceSettings& Settings, std::string_view Utf8, FKelBodyData& bodyData,
                   float* totalTime, bool bInitPos);
bool BodyWholeUtf16(FParserState& S, const FPieceSettings& Settings, const FString& Utf16, FKelBodyData& bodyData,
                    float* totalTime, bool bInitPos);
} // namespace KelMotion::Detail

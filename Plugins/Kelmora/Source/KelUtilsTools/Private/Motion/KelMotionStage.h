// KelMotionStage: what the entry points (KelMotionParse.cpp) hand the form
// readers (KelMotionBodyWhole, KelMotionBodyFrames, KelMotionFaceWhole,
// KelMotionFaceFrames, KelMotionFaceRig) besides the text: the parser's
// state (KelMotionParserState.h, owned by the caller's FKelMotionParser and
// used by one thread at a time), the parser's piece settings, and the frame
// records the streamed forms read into (KelMotionFrames.h).
#pragma once

#include "CoreTypes.h"
#include "KelMotionFrames.h"

#include <cstddef>

namespace KelMotion::Detail
{
struct FParserState;

// The parser's settings the readers follow (FKelMotionParser's members of
// the same names).
struct FPieceSettings
{
	// Whole-body documents of at least this many bytes are read piece by
	// piece.
	size_t PieceThreshold = size_t(1) << 20;
	// Engine text read piece by piece is transcoded a window at a time, at
	// least this many characters more each time.
	size_t WindowUnits = size_t(1) << 20;
};
} // namespace KelMotion::Detail

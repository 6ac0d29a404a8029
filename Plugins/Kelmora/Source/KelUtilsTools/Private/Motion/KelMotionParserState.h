// KelMotionParserState: what an FKelMotionParser owns: the padded text
// buffer, the On-Demand parser (its buffers grow to the largest piece
// read), the copy buffer for pieces read from a caller's unpadded bytes,
// and the bone lookup of frame documents read apart from a stream. All of
// it outlives calls only as storage; no call's result depends on an
// earlier call.
#pragma once

#include "Motion/KelMotionBoneLookup.h"
#include "Motion/KelMotionText.h"
#include "Motion/KelMotionWalk.h"

#include <vector>

namespace KelMotion::Detail
{
struct FParserState
{
	FParserState() { bReady = PrepareParser(OnDemand); }

	FTextBuffer Text;
	od::parser OnDemand;
	// False when the parser's first buffers could not be had; its iterate
	// then fails, refusing every document.
	bool bReady = false;
	std::vector<char> Piece;
	FBoneLookup FrameBones;
};
} // namespace KelMotion::Detail

// KelMotionFaceFrames: face frame documents ({"frameIndex", "bs":
// [values]}) read, and their accumulation into a face record: the
// streamed form (FFaceStream) and the frame-array form.
//
// Percent values become weights scaled and clamped to [0, 1] in double;
// values beyond the last slot are ignored. A frame document without a
// usable frameIndex (missing, not a number, 0) adds nothing. The text must
// already be admitted and padded.
#pragma once

#include "Containers/Array.h"
#include "KelFaceData.h"
#include "Motion/KelMotionPending.h"
#include "Motion/KelMotionStage.h"
#include "Motion/KelMotionText.h"

namespace KelMotion::Detail
{
// The frame-array form: true when the text parsed; the record (empty
// slots of every facial curve when it did not) is written either way.
bool FaceV2Response(FParserState& S, const FPaddedText& Text, FKelFaceData& outBodyData, float& outTotalTime);
// One frame document read apart from any stream (its first
// FaceFrameValues values).
bool ReadFaceFrameDocument(FParserState& S, const FPaddedText& Text, FKelFaceV2Frame& Frame);

// A streamed face motion: per slot the values in order of arrival and the
// curve keyed by frame time, the largest frame time, and the frames handed
// to workers that wait to be applied. No slots until the first Begin. The
// module's instance (ModuleFaceStream) is the library's Begin/V2/End
// stream: it lives from library load to unload and is used on the game
// thread only.
class FFaceStream
{
public:
	// FaceFrameValues empty slots, total time 0, a new generation.
	void Begin();
	// Reads one frame document and adds it; false when it did not parse.
	bool Add(FParserState& S, const FPaddedText& Text);
	// Adds a frame read apart; answers the total time afterwards.
	float Apply(const FKelFaceV2Frame& Frame);
	// The record of what was added so far (a copy; the stream goes on).
	void End(FKelFaceData& outBodyData, float& outTotalTime) const;
	// Frames handed to workers, waiting to be applied in call order.
	TPendingFrames<FKelFaceV2Frame> Pending;

	// Changes at every Begin.
	uint64 Generation() const { return Stream; }

private:
	TArray<TArray<float>> FrameValues;
	TArray<FFloatCurve> Curves;
	double TotalTime = 0.0;
	uint64 Stream = 0;
};

FFaceStream& ModuleFaceStream();
} // namespace KelMotion::Detail

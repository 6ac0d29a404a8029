// KelMotionFace: the face documents read into face records: the whole
// motion ([[51 percent values], ...]), frame documents ({"frameIndex",
// "bs": [values]}) streamed (FFaceStream) or in an array, and the
// control-rig document ({"curve_names", "curve_data"}).
//
// Percent values become weights clamped to [0, 1] (the whole form in
// single precision, frame documents in double); control-rig values are
// taken as they are (a value that is not finite as a float reads 0).
// Values beyond the last slot are ignored. A frame document without a
// usable frameIndex (missing, not a number, 0) adds nothing. The text must
// already be admitted.
#pragma once

#include "KelFaceData.h"
#include "KelMotionParse.h"
#include "Motion/KelMotionPending.h"
#include "Motion/KelMotionText.h"

#include <string_view>

namespace KelMotion::Detail
{
struct FParserState;

// Slots of the face records: the whole-motion and array forms, the stream.
constexpr int32 FaceSlots = 51;
constexpr int32 FaceStreamSlots = 52;

// A record of Slots empty slots (no names), each reserved for ReserveHint
// frames.
void MakeFaceSlots(FKelFaceData& R, int32 Slots, int32 ReserveHint);

// Whole motion; with bNames the record's names are the facial curve names.
// True when the text parsed; only then are faceData (and *totalTime) written.
// From a caller's UTF-8 bytes the common spelling is read in place; from
// engine text through a moving window of its UTF-8, WindowUnits characters
// more at a time; anything else from a whole padded copy.
bool FaceWholeUtf8(FParserState& S, std::string_view Utf8, FKelFaceData& faceData, float* totalTime, bool bNames);
bool FaceWholeUtf16(FParserState& S, const FString& Utf16, size_t WindowUnits, FKelFaceData& faceData, float* totalTime,
                    bool bNames);
// The frame-array form: true when the text parsed; the record (51 empty
// slots when it did not) is written either way.
bool FaceV2Response(FParserState& S, const FPaddedText& Text, FKelFaceData& outBodyData, float& outTotalTime);
// The control-rig form: true when the text parsed; only then is faceData
// written.
bool FaceControlRig(FParserState& S, const FPaddedText& Text, FKelFaceData& faceData);
// One frame document read apart from any stream (its first 52 values).
bool ReadFaceFrameDocument(FParserState& S, const FPaddedText& Text, FKelFaceV2Frame& Frame);

// A streamed face motion: per slot the values in order of arrival and the
// curve keyed by frame time, the largest frame time, and the frames handed
// to workers that wait to be applied. No slots until
// the first Begin. The module's instance (ModuleFaceStream) is the
// library's Begin/V2/End stream: it lives from library load to unload and
// is used on the game thread only.
class FFaceStream
{
public:
	// 52 empty slots, total time 0, a new generation.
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

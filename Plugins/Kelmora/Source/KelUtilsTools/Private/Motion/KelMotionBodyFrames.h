// KelMotionBodyFrames: body frame documents ({"frameIndex", "pos":
// {"Hips": [x, y, z]}, "rot": {bone: [x, y, z, w], ...}}) read for a list
// of bones, and their accumulation into a body record: the streamed form
// (FBodyStream) and the frame-array form.
//
// A frame adds, for each listed bone it holds a rotation of at least four
// numbers for, that rotation to the bone's list and a key at the frame's
// time (frameIndex - 1 frames) to its curve, and raises the total time; a
// position of at least three numbers adds a key to the hips curve. A frame
// without a usable frameIndex (missing, not a number, 0) adds nothing.
// Bones are kept in order of first appearance, names compared ignoring
// letter case. Frame documents read alone, in the usual spelling (members
// of those three kinds, number arrays the fast reader takes), are read
// straight from the text, others through On-Demand, with the same result.
// The text must already be admitted.
#pragma once

#include "Containers/Map.h"
#include "KelBodyData.h"
#include "Motion/KelMotionBoneLookup.h"
#include "Motion/KelMotionPending.h"
#include "Motion/KelMotionStage.h"
#include "Motion/KelMotionText.h"

namespace KelMotion::Detail
{
// The accumulation of frame documents (module-wide for the stream, private
// for the array form): per bone in order of first appearance, its
// rotations and curve; names compare ignoring case.
struct FBodyAccumulation
{
	double TotalTime = 0.0;
	TArray<FString> Names;
	TArray<TArray<FQuat4d>> Rotations;
	TArray<FKelQuatCurve> Curves;
	FVectorCurve HipsPosCurve;
	TMap<FString, int32> Index;
	uint64 Generation = 0;
	// Frames expected, for reserving each bone's arrays.
	int32 ReserveHint = 0;

	// Empties the accumulation for the next one, which is expected to be as
	// long as this one: its bones' arrays are reserved at the most frames a
	// bone held here (so an accumulation never holds more than the larger
	// of its own arrays and those of the one before, which were held until
	// now).
	void Reset()
	{
		int32 Most = 0;
		for (const TArray<FQuat4d>& BoneRotations : Rotations)
			Most = BoneRotations.Num() > Most ? BoneRotations.Num() : Most;
		ReserveHint = Most;
		TotalTime = 0.0;
		Names.Empty();
		Rotations.Empty();
		Curves.Empty();
		HipsPosCurve = FVectorCurve();
		Index.Empty();
		++Generation;
	}

	int32 FindOrAdd(const FString& Name)
	{
		if (const int32* Found = Index.Find(Name))
			return *Found;
		const int32 Slot = Names.Add(Name);
		Rotations.Emplace_GetRef().Reserve(ReserveHint);
		Curves.Emplace_GetRef().Keys.Reserve(ReserveHint);
		Index.Add(Name, Slot);
		return Slot;
	}
};

// A streamed body motion: its accumulation, the lookup of the bones its
// frames are read for, and the frames handed to workers that wait to be
// applied. The module's instance (ModuleBodyStream) is the
// library's Begin/V2/End stream: it lives from library load to unload and
// is used on the game thread only.
class FBodyStream
{
public:
	// Empties the accumulation and starts a new generation.
	void Begin() { A.Reset(); }
	// Reads one frame document for BoneList and adds it; a text that does
	// not parse adds nothing. False when it did not parse.
	bool Add(FParserState& S, const FPaddedText& Text, const TArray<FString>& BoneList);
	// Adds a frame read apart (ReadBodyFrameDocument); answers the total
	// time afterwards.
	float Apply(const FKelBodyV2Frame& Frame);
	// The record of what was added so far (a copy; the stream goes on).
	void End(FKelBodyData& outBodyData, float& outTotalTime) const;
	// Frames handed to workers, waiting to be applied in call order.
	TPendingFrames<FKelBodyV2Frame> Pending;

	// Changes at every Begin.
	uint64 Generation() const { return A.Generation; }

private:
	FBodyAccumulation A;
	FBoneLookup Bones;
};

FBodyStream& ModuleBodyStream();

// The frame-array form: every object element a frame, in array order.
// True when the text parsed; the record (empty when it did not) is written
// either way.
bool BodyV2Response(FParserState& S, const FPaddedText& Text, const TArray<FString>& Bones, FKelBodyData& outBodyData,
                    float& outTotalTime);

// One frame document read apart from any stream, into Frame (its bone list
// and what it holds for each). False when it did not parse.
bool ReadBodyFrameDocument(FParserState& S, const FPaddedText& Text, const TArray<FString>& BoneList,
                           FKelBodyV2Frame& Frame);
} // namespace KelMotion::Detail

/*
 * Turns face frame documents into per-slot weights and curve keys. ReadFaceFrame parses one object
 * into a plain frame and ApplyFaceFrame adds that frame to the slots, so parsing never touches the
 * accumulated record. FaceV2Response runs both over an array of frames, while FFaceStream applies
 * frames one at a time after Begin and copies out the result in End. In both forms the total time
 * is the latest frame time seen, not a frame count.
 */
#include "Motion/KelMotionFaceFrames.h"

#include "Motion/KelMotionFace.h"
#include "Motion/KelMotionParserState.h"
#include "Motion/KelMotionValues.h"
#include "Motion/KelMotionWalk.h"

#include <iterator>
#include <utility>

namespace KelMotion::Detail
{
namespace
{
// Frame-document weight: scaled and clamped in double, then narrowed.
inline float FrameWeight(double V)
{
	// 150 becomes 1.5 and then 1, -20 becomes 0, and NaN fails the first comparison and so also
	// gives 0.
	const double D = V * 0.01;
	const double W = D >= 0.0 ? (D < 1.0 ? D : 1.0) : 0.0;
	return float(W);
}

bool ReadFaceFrame(od::value& Value, int32 Depth, int32 MaxSlots, FKelFaceV2Frame& Frame)
{
	// FaceV2Response reuses one Frame for all elements, so an index or count left from the element
	// before must not show through.
	Frame.bHasIndex = false;
	Frame.NumValues = 0;
	return ForEachMember(
	    Value, Depth,
	    [&](std::string_view Key, od::value& Member)
	    {
		    if (KeyIs(Key, "frameindex"))
			    return ReadFrameIndex(Member, Depth + 1, Frame.bHasIndex, Frame.Index);
		    if (KeyIs(Key, "bs"))
		    {
			    if (Depth + 1 < MaxDepth &&
			        ReadCompactNumbers(Member.raw_json_token().data(), Frame.Values, MaxSlots, Frame.NumValues))
				    return true;
			    // The refused compact attempt may have left a count behind, and the element loop
			    // numbers its values from here.
			    Frame.NumValues = 0;
			    return ForEachElementOfArray(Member, Depth + 1,
			                                 [&](od::value& Element)
			                                 {
				                                 // Surplus elements are passed over without being
				                                 // stored, which keeps writes inside Values.
				                                 if (Frame.NumValues >= MaxSlots)
					                                 return SkipValue(Element, Depth + 2);
				                                 return ReadNumber(Element, Depth + 2, Frame.Values[Frame.NumValues++]);
			                                 });
		    }
		    return SkipValue(Member, Depth + 1);
	    });
}

// Adds a frame to slots; returns false when the frame is ignored.
bool ApplyFaceFrame(const FKelFaceV2Frame& Frame, TArray<TArray<float>>& Values, TArray<FFloatCurve>& Curves, double& T)
{
	if (!Frame.bHasIndex || Frame.Index == 0)
		return false;
	// Indices start at 1: index 1 lands at 0 s and index 31 at 30 frame lengths.
	T = double(Frame.Index - 1) * FrameSeconds;
	const float Tf = float(T);
	const int32 Num = FMath::Min(Frame.NumValues, Values.Num());
	for (int32 I = 0; I < Num; ++I)
	{
		const float W = FrameWeight(Frame.Values[I]);
		Values[I].Add(W);
		// A repeated frame index appends another weight above but updates the key at that time, so
		// a slot can hold more weights than keys.
		Curves[I].UpdateOrAddKey(W, Tf);
	}
	return true;
}

} // namespace

bool FaceV2Response(FParserState& S, const FPaddedText& Text, FKelFaceData& outBodyData, float& outTotalTime)
{
	FKelFaceData R;
	float F = 0.0f;
	FKelFaceV2Frame Frame;
	// One element: an object is a frame, anything else is checked and passed
	// over.
	auto ReadElement = [&](od::value& Element)
	{
		od::json_type Type;
		if (!KindOf(Element, Type))
			return false;
		if (Type != od::json_type::object)
			return SkipValue(Element, 1);
		if (!ReadFaceFrame(Element, 1, FaceSlots, Frame))
			return false;
		double T = 0.0;
		// Frames may come out of order: index 31 followed by index 11 keeps the time of 31.
		if (ApplyFaceFrame(Frame, R.frameValues, R.curves, T))
			F = float(FMath::Max(double(F), T));
		return true;
	};
	auto ReadFrames = [&](od::value& Root)
	{
		size_t Count = 0;
		if (Root.count_elements().get(Count) != simdjson::SUCCESS)
			return false;
		MakeFaceSlots(R, FaceSlots, int32(Count));
		return ForEachElement(Root, 0, ReadElement);
	};
	const bool bOk = WalkDocument(S.OnDemand, Text, ERoot::Array, ReadFrames);
	if (!bOk)
	{
		// Frames read before the failure are already in R, so it is replaced rather than delivered
		// half filled.
		R = FKelFaceData();
		MakeFaceSlots(R, FaceSlots, 0);
		F = 0.0f;
	}
	R.totalTime = F;
	outTotalTime = F;
	outBodyData = std::move(R);
	return bOk;
}

bool ReadFaceFrameDocument(FParserState& S, const FPaddedText& Text, FKelFaceV2Frame& Frame)
{
	return WalkDocument(S.OnDemand, Text, ERoot::Object,
	                    [&](od::value& Root) { return ReadFaceFrame(Root, 0, FaceStreamSlots, Frame); });
}

void FFaceStream::Begin()
{
	// Sizing alone would keep the slots of the last motion together with their frames.
	FrameValues.Empty();
	Curves.Empty();
	FrameValues.SetNum(FaceStreamSlots);
	Curves.SetNum(FaceStreamSlots);
	TotalTime = 0.0;
	++Stream;
}

bool FFaceStream::Add(FParserState& S, const FPaddedText& Text)
{
	FKelFaceV2Frame Frame;
	if (!ReadFaceFrameDocument(S, Text, Frame))
		return false;
	Apply(Frame);
	return true;
}

float FFaceStream::Apply(const FKelFaceV2Frame& Frame)
{
	double T = 0.0;
	if (ApplyFaceFrame(Frame, FrameValues, Curves, T) && T > TotalTime)
		TotalTime = T;
	return float(TotalTime);
}

void FFaceStream::End(FKelFaceData& outBodyData, float& outTotalTime) const
{
	FKelFaceData R;
	R.curves = Curves;
	R.frameValues = FrameValues;
	R.totalTime = float(TotalTime);
	outTotalTime = R.totalTime;
	outBodyData = std::move(R);
}

FFaceStream& ModuleFaceStream()
{
	// Made empty (no slots) when the library loads, destroyed when it
	// unloads.
	static FFaceStream Stream;
	return Stream;
}

// ReadFaceFrameDocument passes FaceStreamSlots as the write limit for Values, so a smaller array
// would be overrun.
static_assert(FaceStreamSlots == int32(std::size(FKelFaceV2Frame{}.Values)),
              "a face frame holds the values of every stream slot");
} // namespace KelMotion::Detail

/*
 * Turns the JSON texts of a motion into body and face records, either from one whole document or
 * from a stream of single frame documents. An entry point first lets Admit refuse an empty or too
 * long text, then has the text read into a local record or frame, and hands the result over only
 * after the reading is done. The array forms keep their accumulation local, while the streamed
 * forms add to module-wide ones between a Begin and an End call. Parsing state belongs to an
 * FKelMotionParser, one per thread by default use of ForThisThread, but the stream accumulations
 * are shared and have no lock. Reading a frame and applying it are also offered as separate steps,
 * so that reading need not touch the stream.
 */
#include "KelMotionParse.h"

#include "Containers/Map.h"
#include "KelBodyData.h"
#include "KelDM_TextLimits.h"
#include "KelFaceData.h"
#include "KelHuman_Skeleton.h"
#include "KelMotionBodyWhole.h"
#include "KelMotionBoneLookup.h"
#include "KelMotionParserState.h"
#include "KelMotionScan.h"
#include "KelMotionValues.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

namespace
{
using namespace KelMotion::Detail;

// ---------------------------------------------------------------------------
// Body, frame form.

// What one frame document says, before it is applied.
struct FBodyFrame
{
	// Index means something only while this is set; ApplyBodyFrame ignores a frame without an
	// index altogether, position and rotations included.
	bool bHasIndex = false;
	uint64 Index = 0;
	bool bHasPos = false;
	// The numbers as they stand in the document; ApplyBodyFrame passes them through PositionOf,
	// and only when bHasPos is set.
	double Pos[3] = {0.0, 0.0, 0.0};
};

// The accumulation of frame documents (module-wide for the stream, private
// for the array form): per bone in order of first appearance, its
// rotations and curve; names compare ignoring case.
struct FBodyAccumulation
{
	// The latest time at which some bone got a rotation. A frame that brings only a hips position
	// does not move it.
	double TotalTime = 0.0;
	// Names, Rotations and Curves run in parallel: one slot number addresses the same bone in all
	// three, so they may only grow together, as FindOrAdd does.
	TArray<FString> Names;
	TArray<TArray<TQuat<double>>> Rotations;
	TArray<FKelQuatCurve> Curves;
	FVectorCurve HipsPosCurve;
	TMap<FString, int32> Index;
	// Tells which filling of the arrays a slot number belongs to. FBoneLookup remembers the value
	// its slots were resolved under, and GetBodydataV2Stream gives it out as the stream's number.
	uint64 Generation = 0;
	// Frames expected, for reserving each bone's arrays.
	int32 ReserveHint = 0;

	void Reset()
	{
		TotalTime = 0.0;
		Names.Empty();
		Rotations.Empty();
		Curves.Empty();
		HipsPosCurve = FVectorCurve();
		Index.Empty();
		// Slots remembered by a lookup point into the arrays just emptied. Raising the number
		// makes ApplyBodyFrame resolve them again; without it the next frame would index arrays
		// that have no such slot.
		++Generation;
	}

	int32 FindOrAdd(const FString& Name)
	{
		if (const int32* Found = Index.Find(Name))
			return *Found;
		const int32 Slot = Names.Add(Name);
		// The hint is 0 for the stream, whose length is not known ahead, and the element count for
		// the array form.
		Rotations.Emplace_GetRef().Reserve(ReserveHint);
		Curves.Emplace_GetRef().Keys.Reserve(ReserveHint);
		Index.Add(Name, Slot);
		return Slot;
	}
};

// Reads one frame document (an object value) into Frame and Bones' per-frame
// rotations.
bool ReadBodyFrame(od::value& Value, int32 Depth, FBoneLookup& Bones, FBodyFrame& Frame)
{
	// The array form passes the same Frame for every element, so an index or position left from
	// the element before must be cleared here.
	Frame = FBodyFrame();
	// Per-frame rotations carry the stamp of the "rot" they came from; a new
	// stamp for the frame and for each "rot" leaves only the last "rot"'s
	// bones current (a later "rot" replaces an earlier one as a whole).
	++Bones.Stamp;
	return ForEachMember(Value, Depth,
	                     [&](std::string_view Key, od::value& Member)
	                     {
		                     if (KeyIs(Key, "frameindex"))
			                     return ReadFrameIndex(Member, Depth + 1, Frame.bHasIndex, Frame.Index);
		                     if (KeyIs(Key, "pos"))
		                     {
			                     // A later "pos" replaces an earlier one as a whole, so the flag
			                     // falls before the kind is checked: a second "pos" that is null
			                     // or has no "hips" leaves the frame without a position.
			                     Frame.bHasPos = false;
			                     od::json_type Type;
			                     if (!KindOf(Member, Type))
				                     return false;
			                     if (Type != od::json_type::object)
				                     return SkipValue(Member, Depth + 1);
			                     return ForEachMember(Member, Depth + 1,
			                                          [&](std::string_view PosKey, od::value& PosMember)
			                                          {
				                                          if (!KeyIs(PosKey, "hips"))
					                                          return SkipValue(PosMember, Depth + 2);
				                                          int32 Num = 0;
				                                          if (!ReadNumberArray(PosMember, Depth + 2, Frame.Pos, Num))
					                                          return false;
				                                          // Fewer than three numbers are no position: [1, 2]
				                                          // clears the flag, even when an earlier "hips" in
				                                          // the same object had set it.
				                                          Frame.bHasPos = Num >= 3;
				                                          return true;
			                                          });
		                     }
		                     if (KeyIs(Key, "rot"))
		                     {
			                     // Taken before the kind is checked, so a later "rot" that is not
			                     // an object also withdraws the earlier one. With the frame's
			                     // stamp at 7, a first "rot" marks its bones 8 and a second one 9;
			                     // ApplyBodyFrame then accepts only bones marked 9.
			                     const uint64 RotStamp = ++Bones.Stamp;
			                     od::json_type Type;
			                     if (!KindOf(Member, Type))
				                     return false;
			                     if (Type != od::json_type::object)
				                     return SkipValue(Member, Depth + 1);
			                     return ForEachMember(Member, Depth + 1,
			                                          [&](std::string_view Bone, od::value& RotMember)
			                                          {
				                                          const int32 Id = Bones.Find(Bone);
				                                          // Bones that are not in the caller's list are passed
				                                          // over without reading their numbers.
				                                          if (Id < 0)
					                                          return SkipValue(RotMember, Depth + 2);
				                                          double Q[4];
				                                          int32 Num = 0;
				                                          if (!ReadNumberArray(RotMember, Depth + 2, Q, Num))
					                                          return false;
				                                          // When a bone occurs twice in one "rot" the last one
				                                          // counts. A short array such as [0, 0, 1] therefore
				                                          // sets the stamp to 0, which takes back a rotation
				                                          // the same bone got just before.
				                                          if (Num >= 4)
				                                          {
					                                          Bones.Stamps[size_t(Id)] = RotStamp;
					                                          Bones.Rotations[size_t(Id)] =
					                                              RotationOf(Q[0], Q[1], Q[2], Q[3]);
				                                          }
				                                          else
					                                          Bones.Stamps[size_t(Id)] = 0;
				                                          return true;
			                                          });
		                     }
		                     return SkipValue(Member, Depth + 1);
	                     });
}

// Adds a frame that has been read completely. Bones must be the lookup the frame was read with and
// must not have been used for another frame since, because the rotations are in the lookup and not
// in Frame.
void ApplyBodyFrame(const FBodyFrame& Frame, FBoneLookup& Bones, FBodyAccumulation& A)
{
	// Indices count from 1. Index is unsigned, so 0 must be turned away before the subtraction
	// below, where it would wrap to a huge number.
	if (!Frame.bHasIndex || Frame.Index == 0)
		return;
	// The time follows from the index and not from the order of arrival: index 1 lies at 0 and
	// index 31 at 30 * FrameSeconds. The double is kept for the total, the curves get the narrowed
	// value.
	const double T = double(Frame.Index - 1) * FrameSeconds;
	const float Tf = float(T);
	if (Frame.bHasPos)
		A.HipsPosCurve.UpdateOrAddKey(PositionOf(Frame.Pos[0], Frame.Pos[1], Frame.Pos[2]), Tf);
	// Names are resolved to slots once per generation, and later frames go by number. This gives
	// every listed bone a slot, in list order, even if no rotation ever arrives for it.
	if (Bones.SlotsGeneration != A.Generation)
	{
		Bones.Slots.resize(size_t(Bones.NumBones()));
		for (int32 I = 0; I < Bones.NumBones(); ++I)
			Bones.Slots[size_t(I)] = A.FindOrAdd(Bones.Name(I));
		Bones.SlotsGeneration = A.Generation;
	}
	const uint64 Stamp = Bones.Stamp;
	for (int32 I = 0; I < Bones.NumBones(); ++I)
	{
		const int32 Id = Bones.DistinctOf(I);
		// A bone without a current rotation gets neither a key nor an entry, so the rotation
		// arrays of different bones can differ in length and their positions are not frame
		// numbers.
		if (Id < 0 || Bones.Stamps[size_t(Id)] != Stamp)
			continue;
		const TQuat<double>& Q = Bones.Rotations[size_t(Id)];
		const int32 Slot = Bones.Slots[size_t(I)];
		A.Curves[Slot].UpdateOrAddKey(Tf, Q, KeyTolerance);
		if (T > A.TotalTime)
			A.TotalTime = T;
		// Appended in order of arrival, whereas the curve is keyed by time: a frame that is sent
		// twice adds a second entry here.
		A.Rotations[Slot].Add(Q);
	}
}

// Empties A by moving its arrays, so this is only for an accumulation that is not used afterwards,
// as in the array form.
void BuildBodyRecord(FBodyAccumulation&& A, FKelBodyData& R)
{
	R.names = std::move(A.Names);
	R.frameRotations = std::move(A.Rotations);
	R.curves = std::move(A.Curves);
	R.hipsPosCurve = std::move(A.HipsPosCurve);
	R.totalTime = float(A.TotalTime);
}

// Copies, so that the stream's accumulation stays whole and can take further frames or be ended
// again.
void BuildBodyRecordCopy(const FBodyAccumulation& A, FKelBodyData& R)
{
	R.names = A.Names;
	R.frameRotations = A.Rotations;
	R.curves = A.Curves;
	R.hipsPosCurve = A.HipsPosCurve;
	R.totalTime = float(A.TotalTime);
}

// ---------------------------------------------------------------------------
// Face forms.

const TArray<FString>& FaceCurveNames()
{
	// Built at the first call and kept from then on. The language lets only one thread build it,
	// so parsers on several threads may ask for it.
	static const TArray<FString> Names = KelHuman_Skeleton().faceCurveNames;
	return Names;
}

// Gives both arrays the same number of slots, which the frame-adding code relies on when it uses
// one slot number for values and curves.
void MakeFaceSlots(FKelFaceData& R, int32 Slots, int32 ReserveHint)
{
	R.frameValues.SetNum(Slots);
	R.curves.SetNum(Slots);
	for (int32 I = 0; I < Slots; ++I)
	{
		R.frameValues[I].Reserve(ReserveHint);
		R.curves[I].FloatCurve.Keys.Reserve(ReserveHint);
	}
}

// Whole-motion weight: the percent value narrowed, times 0.01 in single
// precision, clamped to [0, 1] (NaN gives 0).
inline float WholeWeight(double V)
{
	// Narrowing comes before the scaling, so the product is rounded in single precision: 50 gives
	// 0.5, 250 is cut to 1 and -3 to 0.
	float W = float(V) * 0.01f;
	// Written as a negated comparison because any comparison with NaN is false; W < 0 would let
	// NaN through.
	if (!(W >= 0.0f))
		W = 0.0f;
	else if (W >= 1.0f)
		W = 1.0f;
	return W;
}

// Frame-document weight: scaled and clamped in double, then narrowed.
inline float FrameWeight(double V)
{
	const double D = V * 0.01;
	// NaN fails the first comparison and ends as 0. Scaling in double and narrowing last can round
	// differently from WholeWeight, so the two functions are not interchangeable.
	const double W = D >= 0.0 ? (D < 1.0 ? D : 1.0) : 0.0;
	return float(W);
}

// The first Num percent values of one whole-motion frame at time T.
inline void AddWholeFrame(FKelFaceData& R, const double* Values, int32 Num, float T)
{
	// Slots from Num on get nothing for this frame; no zero is filled in, so their arrays fall
	// behind those of the lower slots.
	for (int32 Slot = 0; Slot < Num; ++Slot)
	{
		const float W = WholeWeight(Values[Slot]);
		R.frameValues[Slot].Add(W);
		R.curves[Slot].UpdateOrAddKey(W, T);
	}
}

// The common spelling of a whole face document, read straight from the
// text: an array of compact number arrays (see ReadCompactNumbers) without
// blanks inside, blanks around it allowed. Such text is well-formed and
// plain ASCII, so the parser's checks have nothing to add. True when the
// text is exactly that and R then holds what ReadFaceWhole gives; false
// leaves the document to ReadFaceWhole.
bool ReadCompactFaceWhole(const FPaddedText& Text, FKelFaceData& R, bool bNames)
{
	// The number reading may look past the last character, which needs padding behind the text. A
	// buffer without that room is left to ReadFaceWhole.
	if (Text.Readable < Text.Length + Padding)
		return false;
	const char* const End = Text.Data + Text.Length;
	const char* P = SkipBlanks(Text.Data, End);
	if (P >= End || *P++ != '[')
		return false;
	// Every other opening bracket opens a frame.
	int32 Count = 0;
	// Used only to reserve memory: "[[1,2],[3]]" gives 2. Text with brackets elsewhere merely
	// gives a number that does not fit, and does not change what is accepted.
	for (const char* C = P; C < End; ++C)
		Count += *C == '[';
	if (bNames)
		R.names = FaceCurveNames();
	MakeFaceSlots(R, FaceSlots, Count);
	int32 Frame = 0;
	P = SkipSpace(P, End);
	// An empty outer array is accepted: all slots exist, none holds a value, and the total time is
	// 0.
	if (P < End && *P == ']')
		++P;
	else
		for (;;)
		{
			const float T = FrameTime(Frame++);
			// Left without initial values; only the first Num entries are filled, and
			// AddWholeFrame reads no further.
			double Values[FaceSlots];
			int32 Num = 0;
			// On success P is moved past the frame's closing bracket. A failure at a later frame
			// leaves the earlier ones in R, so the caller has to discard R after false.
			if (P >= End || !ReadCompactNumbers(P, Values, FaceSlots, Num, nullptr, &P, End))
				return false;
			AddWholeFrame(R, Values, Num, T);
			P = SkipSpace(P, End);
			if (P >= End)
				return false;
			// A comma leads back to the top of the loop, where another number array has to follow.
			if (*P == ',')
				P = SkipSpace(P + 1, End);
			else if (*P == ']')
			{
				++P;
				break;
			}
			else
				return false;
		}
	// Anything but blanks behind the closing bracket, as in "[[1]] x", sends the text to the
	// parser, which then decides whether it is refused.
	if (SkipBlanks(P, End) != End)
		return false;
	// The number of frames times the frame length: three frames give 3 * FrameSeconds. The
	// frame-document forms instead report the time of the latest frame, (Index - 1) *
	// FrameSeconds.
	R.totalTime = float(double(Frame) * FrameSeconds);
	return true;
}

// Reads any spelling of the document through the parser. R is only good after true; a failure
// midway leaves the frames read so far in it.
bool ReadFaceWhole(FParserState& S, const FPaddedText& Text, FKelFaceData& R, bool bNames)
{
	return WalkDocument(S.OnDemand, Text, ERoot::Array,
	                    [&](od::value& Root)
	                    {
		                    // The count comes first so that the slots can reserve their memory.
		                    // Counting returns to the start of the array, so the walk below still
		                    // meets every element.
		                    size_t Count = 0;
		                    if (Root.count_elements().get(Count) != simdjson::SUCCESS)
			                    return false;
		                    if (bNames)
			                    R.names = FaceCurveNames();
		                    MakeFaceSlots(R, FaceSlots, int32(Count));
		                    int32 Frame = 0;
		                    const bool bOk =
		                        ForEachElement(Root, 0,
		                                       [&](od::value& Values)
		                                       {
			                                       // The frame number rises before the element's kind
			                                       // is known, so an element that is not an array still
			                                       // takes up a frame. In [[1], null, [2]] the 2 is
			                                       // keyed at FrameTime(2), and the total covers three
			                                       // frames.
			                                       const float T = FrameTime(Frame++);
			                                       double Compact[FaceSlots];
			                                       int32 NumCompact = 0;
			                                       // Tried frame by frame, so one unusual frame costs
			                                       // the short way for itself only. The numbers go to a
			                                       // local array first, because a try that fails
			                                       // halfway must not have added anything to R.
			                                       if (ReadCompactNumbers(Values.raw_json_token().data(), Compact,
			                                                              FaceSlots, NumCompact))
			                                       {
				                                       AddWholeFrame(R, Compact, NumCompact, T);
				                                       return true;
			                                       }
			                                       od::json_type Type;
			                                       if (!KindOf(Values, Type))
				                                       return false;
			                                       if (Type != od::json_type::array)
				                                       return SkipValue(Values, 1);
			                                       int32 J = 0;
			                                       return ForEachElement(Values, 1,
			                                                             [&](od::value& Element)
			                                                             {
				                                                             // The slot is the element's position in its array.
				                                                             // Elements from FaceSlots on are walked over but not
				                                                             // stored, which keeps the index inside the arrays.
				                                                             const int32 Slot = J++;
				                                                             if (Slot >= FaceSlots)
					                                                             return SkipValue(Element, 2);
				                                                             double V = 0.0;
				                                                             if (!ReadNumber(Element, 2, V))
					                                                             return false;
				                                                             const float W = WholeWeight(V);
				                                                             R.frameValues[Slot].Add(W);
				                                                             R.curves[Slot].UpdateOrAddKey(W, T);
				                                                             return true;
			                                                             });
		                                       });
		                    R.totalTime = float(double(Frame) * FrameSeconds);
		                    return bOk;
	                    });
}

// Tries the direct reading first and the parser second. When neither accepts the text, the
// caller's record and total time are not touched.
bool FaceWhole(FParserState& S, const FPaddedText& Text, FKelFaceData& faceData, float* totalTime, bool bNames)
{
	FKelFaceData R;
	if (!ReadCompactFaceWhole(Text, R, bNames))
	{
		// The failed try may have created slots and added frames, and reading on top of them would
		// store those frames twice.
		R = FKelFaceData();
		if (!ReadFaceWhole(S, Text, R, bNames))
			return false;
	}
	return Deliver(R, faceData, totalTime);
}

// One face frame document: its index and its first MaxSlots "bs" values.
struct FFaceFrame
{
	bool bHasIndex = false;
	uint64 Index = 0;
	int32 NumValues = 0;
	// Sized for the stream, which makes FaceStreamSlots the upper bound for the MaxSlots given to
	// ReadFaceFrame. Entries from NumValues on carry no meaning.
	double Values[FaceStreamSlots] = {};
};

bool ReadFaceFrame(od::value& Value, int32 Depth, int32 MaxSlots, FFaceFrame& Frame)
{
	// Only the flag and the count are reset. When Frame is reused, Index and Values may still hold
	// the previous document's numbers, so both must be read only as far as these two allow.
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
			    // The compact reading goes around the parser's walk and its nesting limit, so the
			    // limit is checked here; at the limit the ordinary way below decides.
			    if (Depth + 1 < MaxDepth &&
			        ReadCompactNumbers(Member.raw_json_token().data(), Frame.Values, MaxSlots, Frame.NumValues))
				    return true;
			    // A failed compact try may have left a count behind, and an earlier "bs" in the
			    // same frame may have filled some values. Starting from 0 makes the last "bs"
			    // replace them.
			    Frame.NumValues = 0;
			    od::json_type Type;
			    if (!KindOf(Member, Type))
				    return false;
			    if (Type != od::json_type::array)
				    return SkipValue(Member, Depth + 1);
			    return ForEachElement(Member, Depth + 1,
			                          [&](od::value& Element)
			                          {
				                          // Values beyond MaxSlots are still walked, so that
				                          // malformed JSON among them is noticed, but they are not
				                          // stored.
				                          if (Frame.NumValues >= MaxSlots)
					                          return SkipValue(Element, Depth + 2);
				                          return ReadNumber(Element, Depth + 2, Frame.Values[Frame.NumValues++]);
			                          });
		    }
		    return SkipValue(Member, Depth + 1);
	    });
}

// Adds a frame to slots; returns false when the frame is ignored.
bool ApplyFaceFrame(const FFaceFrame& Frame, TArray<TArray<float>>& Values, TArray<FFloatCurve>& Curves, double& T)
{
	// T is written only when the answer is true, so callers must test the answer before they use
	// T.
	if (!Frame.bHasIndex || Frame.Index == 0)
		return false;
	T = double(Frame.Index - 1) * FrameSeconds;
	const float Tf = float(T);
	// Bounded by the slots that exist as well as by the values read. Before
	// BeginParseJsonToFacedataV2 has made the stream's slots this is 0, and the frame's weights
	// are not stored.
	const int32 Num = FMath::Min(Frame.NumValues, Values.Num());
	for (int32 I = 0; I < Num; ++I)
	{
		const float W = FrameWeight(Frame.Values[I]);
		Values[I].Add(W);
		Curves[I].UpdateOrAddKey(W, Tf);
	}
	return true;
}

// Reads named curves whose values are kept as given, without the percent scaling of the other face
// forms. It drives the document itself because a second pass may have to start over on it.
bool ReadFaceControlRig(FParserState& S, const FPaddedText& Text, FKelFaceData& R)
{
	// "curve_data" is read against the names of the last "curve_names"; when
	// a "curve_names" follows a "curve_data", a second pass reads the data.
	od::document Document;
	if (S.OnDemand.iterate(Text.Data, Text.Length, Text.Length + Padding).get(Document) != simdjson::SUCCESS)
		return false;
	od::json_type Type;
	// Type is scratch space that the lambdas below write again; it must not be relied on after a
	// call to one of them.
	if (Document.type().get(Type) != simdjson::SUCCESS || Type != od::json_type::object)
		return false;
	bool bNamesAfterData = false;
	bool bSeenData = false;
	int32 NumFrames = 0;
	auto ReadData = [&](od::value& Member, bool bStore)
	{
		// A repeated "curve_data" replaces the one before, and the second pass replaces the first,
		// so count, values and keys all restart. The slots themselves stay, since they belong to
		// the names.
		NumFrames = 0;
		for (TArray<float>& Values : R.frameValues)
			Values.Reset();
		for (FFloatCurve& Curve : R.curves)
			Curve.FloatCurve.Keys.Reset();
		if (!KindOf(Member, Type))
			return false;
		if (Type != od::json_type::array)
			return SkipValue(Member, 1);
		return ForEachElement(Member, 1,
		                      [&](od::value& Values)
		                      {
			                      const float T = FrameTime(NumFrames++);
			                      od::json_type FrameType;
			                      if (!KindOf(Values, FrameType))
				                      return false;
			                      if (FrameType != od::json_type::array)
				                      return SkipValue(Values, 2);
			                      int32 J = 0;
			                      return ForEachElement(Values, 2,
			                                            [&](od::value& Element)
			                                            {
				                                            const int32 Slot = J++;
				                                            // Values without a name are dropped. When the data
				                                            // stands before the first "curve_names" there are no
				                                            // names yet, so the first pass stores nothing and
				                                            // the second pass fills the slots.
				                                            if (!bStore || Slot >= R.names.Num())
					                                            return SkipValue(Element, 3);
				                                            double V = 0.0;
				                                            if (!ReadNumber(Element, 3, V))
					                                            return false;
				                                            const float F = float(V);
				                                            // A finite double can still be too large for a
				                                            // float: 1e39 becomes infinity when narrowed and is
				                                            // stored as 0.
				                                            const float Value = std::isfinite(F) ? F : 0.0f;
				                                            R.frameValues[Slot].Add(Value);
				                                            R.curves[Slot].UpdateOrAddKey(Value, T);
				                                            return true;
			                                            });
		                      });
	};
	auto Walk = [&](bool bSecondPass)
	{
		od::value Root;
		if (Document.get_value().get(Root) != simdjson::SUCCESS)
			return false;
		return ForEachMember(Root, 0,
		                     [&](std::string_view Key, od::value& Member)
		                     {
			                     // The second pass skips the names, because the first has already
			                     // settled on the last list; reading them again would change the
			                     // slots in mid-pass once more.
			                     if (KeyIs(Key, "curve_names") && !bSecondPass)
			                     {
				                     // Names, then data gives false and one pass is enough; data,
				                     // then names gives true. The flag is set anew at each list,
				                     // but bSeenData never falls back, so once true it stays true.
				                     bNamesAfterData = bSeenData;
				                     R.names.Reset();
				                     if (!KindOf(Member, Type))
					                     return false;
				                     const bool bOk =
				                         Type != od::json_type::array
				                             ? SkipValue(Member, 1)
				                             : ForEachElement(Member, 1,
				                                              [&](od::value& Name) {
					                                              return ReadString(Name, 2, R.names.Emplace_GetRef());
				                                              });
				                     // Keeps one slot per name. Slots that remain may still hold
				                     // values read under an older list; ReadData clears them in
				                     // the second pass.
				                     R.frameValues.SetNum(R.names.Num());
				                     R.curves.SetNum(R.names.Num());
				                     return bOk;
			                     }
			                     if (KeyIs(Key, "curve_data"))
			                     {
				                     bSeenData = true;
				                     return ReadData(Member, true);
			                     }
			                     return SkipValue(Member, 1);
		                     });
	};
	if (!Walk(false))
		return false;
	const char* Location = nullptr;
	// At the end of the text the parser reports OUT_OF_BOUNDS, so any other answer means that
	// something follows the object, as in "{} 1". This has to be asked before the rewind, which
	// moves the position back to the start.
	if (Document.current_location().get(Location) != simdjson::OUT_OF_BOUNDS)
		return false;
	if (bNamesAfterData)
	{
		// Slots changed after the data was read: read it again.
		Document.rewind();
		if (!Walk(true))
			return false;
	}
	// NumFrames is that of the last "curve_data" read; without any, the total is 0.
	R.totalTime = float(double(NumFrames) * FrameSeconds);
	return true;
}

// ---------------------------------------------------------------------------
// Module-wide accumulations of the streamed forms: made empty when the
// library loads, destroyed when it unloads; game thread only.

FBodyAccumulation GBodyV2;
// Outlives every Reset of GBodyV2. The generation numbers of the two tell ApplyBodyFrame when the
// slots kept here are out of date.
FBoneLookup GBodyV2Bones;

// Both arrays have no slots until the face stream's Begin call sizes them.
TArray<TArray<float>> GFaceV2FrameValues;
TArray<FFloatCurve> GFaceV2Curves;
double GFaceV2TotalTime = 0.0;
// Counts the face stream's Begin calls.
uint64 GFaceV2Stream = 0;

// ---------------------------------------------------------------------------
// The entry points on padded text.

void BodyV2(FParserState& S, const FPaddedText& Text, const TArray<FString>& Bones)
{
	// Has to come before the reading, which looks up each bone name in this table and leaves the
	// rotations in it.
	GBodyV2Bones.Prepare(Bones);
	FBodyFrame Frame;
	// The document is read to its end before anything is applied, so a text that breaks off
	// halfway adds nothing to the stream.
	if (!WalkDocument(S.OnDemand, Text, ERoot::Object,
	                  [&](od::value& Root) { return ReadBodyFrame(Root, 0, GBodyV2Bones, Frame); }))
		return;
	ApplyBodyFrame(Frame, GBodyV2Bones, GBodyV2);
}

// Unlike the whole-motion face form, this writes both outputs in either case: a text that fails
// gives an empty record, not the caller's old one.
bool BodyV2Response(FParserState& S, const FPaddedText& Text, const TArray<FString>& Bones, FKelBodyData& outBodyData,
                    float& outTotalTime)
{
	bool bParsed = false;
	FKelBodyData R;
	{
		// A lookup and an accumulation of its own, so that a running stream is not disturbed.
		FBoneLookup Lookup;
		Lookup.Prepare(Bones);
		FBodyAccumulation A;
		FBodyFrame Frame;
		const bool bOk = WalkDocument(S.OnDemand, Text, ERoot::Array,
		                              [&](od::value& Root)
		                              {
			                              size_t Count = 0;
			                              if (Root.count_elements().get(Count) != simdjson::SUCCESS)
				                              return false;
			                              // Must be set before the first frame is applied, since
			                              // FindOrAdd reserves a bone's arrays when it creates the
			                              // slot.
			                              A.ReserveHint = int32(Count);
			                              return ForEachElement(Root, 0,
			                                                    [&](od::value& Element)
			                                                    {
				                                                    od::json_type Type;
				                                                    if (!KindOf(Element, Type))
					                                                    return false;
				                                                    // Elements that are not objects are passed over and
				                                                    // take up no time, because times come from
				                                                    // "frameindex" here and not from the position in the
				                                                    // array.
				                                                    if (Type != od::json_type::object)
					                                                    return SkipValue(Element, 1);
				                                                    if (!ReadBodyFrame(Element, 1, Lookup, Frame))
					                                                    return false;
				                                                    // Frames are added as they are read. If a later
				                                                    // element fails, the whole accumulation is thrown
				                                                    // away with them.
				                                                    ApplyBodyFrame(Frame, Lookup, A);
				                                                    return true;
			                                                    });
		                              });
		if (bOk)
			BuildBodyRecord(std::move(A), R);
		bParsed = bOk;
	}
	// Taken before the move below, which gives R's contents away.
	outTotalTime = R.totalTime;
	outBodyData = std::move(R);
	return bParsed;
}

void FaceV2(FParserState& S, const FPaddedText& Text)
{
	FFaceFrame Frame;
	if (!WalkDocument(S.OnDemand, Text, ERoot::Object,
	                  [&](od::value& Root) { return ReadFaceFrame(Root, 0, FaceStreamSlots, Frame); }))
		return;
	double T = 0.0;
	// Frames may come out of order, so the total only grows: indices 5, 9, 7 leave it at 8 *
	// FrameSeconds. The order of the two tests matters, as T is set only by a frame that was
	// applied.
	if (ApplyFaceFrame(Frame, GFaceV2FrameValues, GFaceV2Curves, T) && T > GFaceV2TotalTime)
		GFaceV2TotalTime = T;
}

bool FaceV2Response(FParserState& S, const FPaddedText& Text, FKelFaceData& outBodyData, float& outTotalTime)
{
	FKelFaceData R;
	float F = 0.0f;
	FFaceFrame Frame;
	const bool bOk = WalkDocument(S.OnDemand, Text, ERoot::Array,
	                              [&](od::value& Root)
	                              {
		                              size_t Count = 0;
		                              if (Root.count_elements().get(Count) != simdjson::SUCCESS)
			                              return false;
		                              MakeFaceSlots(R, FaceSlots, int32(Count));
		                              return ForEachElement(Root, 0,
		                                                    [&](od::value& Element)
		                                                    {
			                                                    od::json_type Type;
			                                                    if (!KindOf(Element, Type))
				                                                    return false;
			                                                    if (Type != od::json_type::object)
				                                                    return SkipValue(Element, 1);
			                                                    if (!ReadFaceFrame(Element, 1, FaceSlots, Frame))
				                                                    return false;
			                                                    double T = 0.0;
			                                                    // An index is enough to extend the time, even when
			                                                    // the frame has no "bs". The body form differs:
			                                                    // there some bone must have a rotation.
			                                                    if (ApplyFaceFrame(Frame, R.frameValues, R.curves, T))
				                                                    F = float(FMath::Max(double(F), T));
			                                                    return true;
		                                                    });
	                              });
	// Frames read before the failure are dropped. The record gets its FaceSlots empty slots back,
	// so it has the same shape as a successful one.
	if (!bOk)
	{
		R = FKelFaceData();
		MakeFaceSlots(R, FaceSlots, 0);
		F = 0.0f;
	}
	R.totalTime = F;
	outTotalTime = F;
	outBodyData = std::move(R);
	return bOk;
}

// Keeps the caller's record unless the whole document was read.
bool FaceControlRig(FParserState& S, const FPaddedText& Text, FKelFaceData& faceData)
{
	FKelFaceData R;
	if (!ReadFaceControlRig(S, Text, R))
		return false;
	faceData = std::move(R);
	return true;
}

// ---------------------------------------------------------------------------
// The status forms: the text padded from either kind, and the reasons.

bool IsEmpty(const KelMotion::FKelMotionText& Text)
{
	// A set Text pointer takes precedence over Utf8. IsTooLong and Pad choose in the same way, and
	// the three must agree on which kind is read.
	return Text.Text ? Text.Text->IsEmpty() : Text.Utf8.empty();
}

// Longer as UTF-8 than the engine's 32-bit counts hold (or than the
// parser's bound): refused like a text that does not parse.
bool IsTooLong(const KelMotion::FKelMotionText& Text, size_t MaxBytes)
{
	// The limit applies to the UTF-8 form, which can be longer than the UTF-16 one: ten characters
	// of U+4E00 are ten UTF-16 units but 30 bytes.
	return Text.Text ? !KelDM_Text::FitsUtf8(*Text.Text, MaxBytes) : Text.Utf8.size() > MaxBytes;
}

// Works with the parser's own text buffer, so the result should be used up before the same parser
// pads another text.
FPaddedText Pad(FParserState& S, const KelMotion::FKelMotionText& Text)
{
	return Text.Text ? PadUtf16(S.Text, *Text.Text) : PadUtf8(S.Text, Text.Utf8);
}

// False with the reason an empty or too long text is refused; nothing
// else is checked. Answers true for a text to read.
bool Admit(const KelMotion::FKelMotionParser& Parser, const KelMotion::FKelMotionText& Text, FString& Error)
{
	if (IsEmpty(Text))
	{
		Error = TEXT("the text is empty");
		return false;
	}
	// The stricter of the parser's own setting and the general bound; the message below names the
	// one that applied.
	const size_t MaxBytes = std::min(Parser.MaxTextBytes, KelDM_Text::MaxUtf8Bytes);
	if (IsTooLong(Text, MaxBytes))
	{
		Error = FString::Printf(TEXT("the text is longer than %llu bytes of UTF-8"), (unsigned long long)MaxBytes);
		return false;
	}
	return true;
}

// Sets the reason a text was refused, and answers bParsed.
bool Refused(bool bParsed, ERoot Root, FString& Error)
{
	// Error is written only on refusal. After a success it keeps what the caller had in it.
	if (!bParsed)
		Error = Root == ERoot::Object ? TEXT("the text does not parse as a JSON object")
		                              : TEXT("the text does not parse as a JSON array");
	return bParsed;
}

// What the frame-array forms write for a text they refuse.
void EmptyBodyArrayRecord(FKelBodyData& outBodyData, float& outTotalTime)
{
	outTotalTime = 0.0f;
	outBodyData = FKelBodyData();
}
void EmptyFaceArrayRecord(FKelFaceData& outBodyData, float& outTotalTime)
{
	// The same shape that FaceV2Response leaves after a failure: every slot present, none with a
	// value.
	FKelFaceData R;
	MakeFaceSlots(R, FaceSlots, 0);
	outTotalTime = 0.0f;
	outBodyData = std::move(R);
}

// ReadFacedataV2Frame and ApplyFacedataV2Frame copy the whole array with memcpy, sized by one
// side; with different counts the copy would run over the end of the shorter array or leave part
// of the longer one unset.
static_assert(FaceStreamSlots == int32(std::size(KelMotion::FKelFaceV2Frame{}.Values)),
              "a face frame holds the values of every stream slot");
} // namespace

// ---------------------------------------------------------------------------

namespace KelMotion
{
FKelMotionParser::FKelMotionParser() : Impl(std::make_unique<Detail::FParserState>()) {}
// Defaulted here, where FParserState is a complete type, as the owning pointer needs that to
// delete it.
FKelMotionParser::~FKelMotionParser() = default;

FKelMotionParser& FKelMotionParser::ForThisThread()
{
	// Made at a thread's first call and kept until the thread ends. The reference should stay on
	// its thread, because the parser's state has no lock.
	thread_local FKelMotionParser Parser;
	return Parser;
}

void SetPieceThreshold(size_t Bytes)
{
	// Changes the calling thread's parser only; other threads and parsers made separately keep
	// their threshold.
	FKelMotionParser::ForThisThread().PieceThreshold = Bytes;
}

// ---- Forms that tell whether the text parsed; the plain forms below
// forward to them ----

bool TryParseJsonToBodydata(const FKelMotionText& Text, FKelBodyData& bodyData, FString& Error,
                            FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
		return false;
	// The whole-body readers take the text in its own encoding and without Pad, unlike the other
	// forms in this group.
	const bool bParsed = Text.Text ? BodyWholeUtf16(Parser, *Text.Text, bodyData, nullptr, true)
	                               : BodyWholeUtf8(Parser, Text.Utf8, bodyData, nullptr, true);
	return Refused(bParsed, ERoot::Object, Error);
}
bool TryParseJsonToBodydataRecommend(const FKelMotionText& Text, FKelBodyData& bodyData, float& totalTime,
                                     FString& Error, FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
		return false;
	const bool bParsed = Text.Text ? BodyWholeUtf16(Parser, *Text.Text, bodyData, &totalTime, false)
	                               : BodyWholeUtf8(Parser, Text.Utf8, bodyData, &totalTime, false);
	return Refused(bParsed, ERoot::Object, Error);
}
bool TryParseJsonToBodydataV2Response(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand,
                                      FKelBodyData& outBodyData, float& outTotalTime, FString& Error,
                                      FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
	{
		// An empty text leaves the outputs; any other refusal writes the
		// empty record, as a text that does not parse does.
		if (!IsEmpty(Text))
			EmptyBodyArrayRecord(outBodyData, outTotalTime);
		return false;
	}
	// One parser gives both the padded text and the state that reads it, so two calls with the
	// same parser must not overlap.
	return Refused(BodyV2Response(Parser.State(), Pad(Parser.State(), Text), SkeletonNoHand, outBodyData, outTotalTime),
	               ERoot::Array, Error);
}
bool TryParseJsonToFacedata(const FKelMotionText& Text, FKelFaceData& faceData, FString& Error,
                            FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
		return false;
	// This form fills in the curve names and hands out no separate total time; the Recommend form
	// does the opposite.
	return Refused(FaceWhole(Parser.State(), Pad(Parser.State(), Text), faceData, nullptr, true), ERoot::Array, Error);
}
bool TryParseJsonToFacedataRecommend(const FKelMotionText& Text, FKelFaceData& faceData, float& totalTime,
                                     FString& Error, FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
		return false;
	return Refused(FaceWhole(Parser.State(), Pad(Parser.State(), Text), faceData, &totalTime, false), ERoot::Array,
	               Error);
}
bool TryParseJsonToFacedataV2Response(const FKelMotionText& Text, FKelFaceData& outBodyData, float& outTotalTime,
                                      FString& Error, FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
	{
		// The same rule as in the body's array form: an empty text leaves the outputs alone, a too
		// long one writes the empty record.
		if (!IsEmpty(Text))
			EmptyFaceArrayRecord(outBodyData, outTotalTime);
		return false;
	}
	return Refused(FaceV2Response(Parser.State(), Pad(Parser.State(), Text), outBodyData, outTotalTime), ERoot::Array,
	               Error);
}
bool TryParseJsonToFaceControlRigData(const FKelMotionText& Text, FKelFaceData& faceData, FString& Error,
                                      FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
		return false;
	return Refused(FaceControlRig(Parser.State(), Pad(Parser.State(), Text), faceData), ERoot::Object, Error);
}

// ---- The plain forms ----

void ParseJsonToBodydata(const FKelMotionText& Text, FKelBodyData& bodyData)
{
	// The reason is dropped, and the plain forms return nothing; a caller who must know whether
	// the text was accepted needs the Try form.
	FString Error;
	TryParseJsonToBodydata(Text, bodyData, Error);
}
void ParseJsonToBodydataRecommend(const FKelMotionText& Text, FKelBodyData& bodyData, float& totalTime)
{
	FString Error;
	TryParseJsonToBodydataRecommend(Text, bodyData, totalTime, Error);
}

// Starts a new body stream. Without this call, frames are added to whatever the previous motion
// left behind.
void BeginParseJsonToBodydataV2()
{
	GBodyV2.Reset();
}
void ParseJsonToBodydataV2(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand)
{
	FString Error;
	FKelMotionParser& Parser = FKelMotionParser::ForThisThread();
	// A refused frame is dropped without notice, and the stream goes on with the next one.
	if (Admit(Parser, Text, Error))
		BodyV2(Parser.State(), Pad(Parser.State(), Text), SkeletonNoHand);
}
void EndParseJsonToBodydataV2(FKelBodyData& outBodyData, float& outTotalTime)
{
	FKelBodyData R;
	// The accumulation is copied and not cleared: ending twice gives the same record, and the
	// memory is held until the next Begin.
	BuildBodyRecordCopy(GBodyV2, R);
	outTotalTime = R.totalTime;
	outBodyData = std::move(R);
}
void ParseJsonToBodydataV2Response(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand,
                                   FKelBodyData& outBodyData, float& outTotalTime)
{
	FString Error;
	TryParseJsonToBodydataV2Response(Text, SkeletonNoHand, outBodyData, outTotalTime, Error);
}

void ParseJsonToFacedata(const FKelMotionText& Text, FKelFaceData& faceData)
{
	FString Error;
	TryParseJsonToFacedata(Text, faceData, Error);
}
void ParseJsonToFacedataRecommend(const FKelMotionText& Text, FKelFaceData& faceData, float& totalTime)
{
	FString Error;
	TryParseJsonToFacedataRecommend(Text, faceData, totalTime, Error);
}

void BeginParseJsonToFacedataV2()
{
	// Emptied before they are sized, since SetNum alone would keep the existing slots along with
	// the last motion's values and keys.
	GFaceV2FrameValues.Empty();
	GFaceV2Curves.Empty();
	GFaceV2FrameValues.SetNum(FaceStreamSlots);
	GFaceV2Curves.SetNum(FaceStreamSlots);
	GFaceV2TotalTime = 0.0;
	++GFaceV2Stream;
}
void ParseJsonToFacedataV2(const FKelMotionText& Text)
{
	FString Error;
	FKelMotionParser& Parser = FKelMotionParser::ForThisThread();
	if (Admit(Parser, Text, Error))
		FaceV2(Parser.State(), Pad(Parser.State(), Text));
}
void EndParseJsonToFacedataV2(FKelFaceData& outBodyData, float& outTotalTime)
{
	// The names stay unset here; a value's slot number alone tells which curve it belongs to.
	FKelFaceData R;
	R.curves = GFaceV2Curves;
	R.frameValues = GFaceV2FrameValues;
	R.totalTime = float(GFaceV2TotalTime);
	outTotalTime = R.totalTime;
	outBodyData = std::move(R);
}
void ParseJsonToFacedataV2Response(const FKelMotionText& Text, FKelFaceData& outBodyData, float& outTotalTime)
{
	FString Error;
	TryParseJsonToFacedataV2Response(Text, outBodyData, outTotalTime, Error);
}
void ParseJsonToFaceControlRigData(const FKelMotionText& Text, FKelFaceData& faceData)
{
	FString Error;
	TryParseJsonToFaceControlRigData(Text, faceData, Error);
}

// ---- Frame documents apart from the accumulation ----

bool ReadBodydataV2Frame(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand, FKelBodyV2Frame& Frame,
                         FString& Error, FKelMotionParser& Parser)
{
	// Cleared before any check, so a refused text leaves an empty frame and not the one read
	// before.
	Frame = FKelBodyV2Frame();
	if (!Admit(Parser, Text, Error))
		return false;
	// The parser keeps a lookup, as the stream keeps GBodyV2Bones.
	FBoneLookup& Lookup = Parser.State().FrameBones;
	Lookup.Prepare(SkeletonNoHand);
	FBodyFrame Read;
	// Touches only the parser and the output, not the stream, so a frame can be read with another
	// thread's parser and handed to ApplyBodydataV2Frame on the game thread.
	if (!WalkDocument(Parser.State().OnDemand, Pad(Parser.State(), Text), ERoot::Object,
	                  [&](od::value& Root) { return ReadBodyFrame(Root, 0, Lookup, Read); }))
		return Refused(false, ERoot::Object, Error);
	Frame.bHasIndex = Read.bHasIndex;
	Frame.Index = Read.Index;
	Frame.bHasPos = Read.bHasPos;
	std::memcpy(Frame.Pos, Read.Pos, sizeof(Frame.Pos));
	// The list travels with the frame because applying it has to prepare the stream's lookup for
	// the same bones in the same order.
	Frame.Bones = SkeletonNoHand;
	const int32 Num = SkeletonNoHand.Num();
	// The flags start at 0, while the rotations get no meaningful start value. Rotations[I] may be
	// read only where HasRotation[I] is 1.
	Frame.HasRotation.SetNumZeroed(Num);
	Frame.Rotations.SetNum(Num);
	for (int32 I = 0; I < Num; ++I)
	{
		const int32 Id = Lookup.DistinctOf(I);
		// The test that ApplyBodyFrame makes: only bones set by the frame's last "rot" count, not
		// rotations left in the lookup from earlier frames.
		if (Id < 0 || Lookup.Stamps[size_t(Id)] != Lookup.Stamp)
			continue;
		Frame.HasRotation[I] = 1;
		Frame.Rotations[I] = Lookup.Rotations[size_t(Id)];
	}
	return true;
}

bool ReadFacedataV2Frame(const FKelMotionText& Text, FKelFaceV2Frame& Frame, FString& Error, FKelMotionParser& Parser)
{
	Frame = FKelFaceV2Frame();
	if (!Admit(Parser, Text, Error))
		return false;
	FFaceFrame Read;
	if (!WalkDocument(Parser.State().OnDemand, Pad(Parser.State(), Text), ERoot::Object,
	                  [&](od::value& Root) { return ReadFaceFrame(Root, 0, FaceStreamSlots, Read); }))
		return Refused(false, ERoot::Object, Error);
	Frame.bHasIndex = Read.bHasIndex;
	Frame.Index = Read.Index;
	Frame.NumValues = Read.NumValues;
	// Copies the full array; only the first NumValues entries count.
	std::memcpy(Frame.Values, Read.Values, sizeof(Frame.Values));
	return true;
}

// Adds a frame read earlier to the running body stream and returns the stream's total time so far.
// HasRotation and Rotations must be at least as long as Bones. Game thread only, as it changes the
// module-wide accumulation.
float ApplyBodydataV2Frame(const FKelBodyV2Frame& Frame)
{
	// The frame's rotations go back into the stream's lookup as if its own
	// read had just filled them.
	GBodyV2Bones.Prepare(Frame.Bones);
	// The new stamp makes all rotations of earlier frames stale at once. The loop marks this
	// frame's bones with the same value, which is what ApplyBodyFrame compares against.
	const uint64 Stamp = ++GBodyV2Bones.Stamp;
	for (int32 I = 0; I < Frame.Bones.Num(); ++I)
	{
		const int32 Id = GBodyV2Bones.DistinctOf(I);
		if (Id < 0 || !Frame.HasRotation[I])
			continue;
		GBodyV2Bones.Stamps[size_t(Id)] = Stamp;
		GBodyV2Bones.Rotations[size_t(Id)] = Frame.Rotations[I];
	}
	FBodyFrame Read;
	Read.bHasIndex = Frame.bHasIndex;
	Read.Index = Frame.Index;
	Read.bHasPos = Frame.bHasPos;
	std::memcpy(Read.Pos, Frame.Pos, sizeof(Read.Pos));
	ApplyBodyFrame(Read, GBodyV2Bones, GBodyV2);
	return float(GBodyV2.TotalTime);
}

// The counterpart for the face stream, which must have been begun so that there are slots to add
// to. It returns the total time so far, unchanged when the frame has no usable index.
float ApplyFacedataV2Frame(const FKelFaceV2Frame& Frame)
{
	FFaceFrame Read;
	Read.bHasIndex = Frame.bHasIndex;
	Read.Index = Frame.Index;
	Read.NumValues = Frame.NumValues;
	std::memcpy(Read.Values, Frame.Values, sizeof(Read.Values));
	double T = 0.0;
	if (ApplyFaceFrame(Read, GFaceV2FrameValues, GFaceV2Curves, T) && T > GFaceV2TotalTime)
		GFaceV2TotalTime = T;
	return float(GFaceV2TotalTime);
}

uint64 GetBodydataV2Stream()
{
	// Rises with each Begin. A caller can note it when reading a frame and compare it before
	// applying, to see whether a new stream has started in between.
	return GBodyV2.Generation;
}
uint64 GetFacedataV2Stream()
{
	return GFaceV2Stream;
}
} // namespace KelMotion

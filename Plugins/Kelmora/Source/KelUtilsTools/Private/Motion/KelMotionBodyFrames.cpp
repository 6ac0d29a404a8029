#include "Motion/KelMotionBodyFrames.h"

#include "Motion/KelMotionParserState.h"
#include "Motion/KelMotionScan.h"
#include "Motion/KelMotionStrings.h"
#include "Motion/KelMotionValues.h"
#include "Motion/KelMotionWalk.h"

#include <cmath>
#include <string>
#include <utility>

namespace KelMotion::Detail
{
namespace
{
// "pos": {"Hips": [x, y, z]} of a frame (Depth: the "pos" value's).
bool ReadFramePosition(od::value& Member, int32 Depth, FKelBodyV2Frame& Frame)
{
	Frame.bHasPos = false;
	return ForEachMemberOfObject(Member, Depth,
	                             [&](std::string_view Key, od::value& Hips)
	                             {
		                             if (!KeyIs(Key, "hips"))
			                             return SkipValue(Hips, Depth + 1);
		                             int32 Num = 0;
		                             if (!ReadNumberArray(Hips, Depth + 1, Frame.Pos, Num))
			                             return false;
		                             Frame.bHasPos = Num >= 3;
		                             return true;
	                             });
}

// One bone's rotation of a "rot" object, stamped RotStamp when usable.
bool ReadBoneRotation(std::string_view Bone, od::value& Member, int32 Depth, FBoneLookup& Bones, uint64 RotStamp)
{
	const int32 Id = Bones.Find(Bone);
	if (Id < 0)
		return SkipValue(Member, Depth);
	double Q[4];
	int32 Num = 0;
	if (!ReadNumberArray(Member, Depth, Q, Num))
		return false;
	if (Num >= 4)
	{
		Bones.Stamps[size_t(Id)] = RotStamp;
		Bones.Rotations[size_t(Id)] = RotationOf(Q[0], Q[1], Q[2], Q[3]);
	}
	else
		Bones.Stamps[size_t(Id)] = 0;
	return true;
}

// "rot": {bone: [x, y, z, w], ...} of a frame (Depth: the "rot" value's).
bool ReadFrameRotations(od::value& Member, int32 Depth, FBoneLookup& Bones)
{
	// Per-frame rotations carry the stamp of the "rot" they came from; a new
	// stamp for each "rot" leaves only the last "rot"'s bones current (a
	// later "rot" replaces an earlier one as a whole).
	const uint64 RotStamp = ++Bones.Stamp;
	return ForEachMemberOfObject(Member, Depth,
	                             [&](std::string_view Bone, od::value& Rotation)
	                             { return ReadBoneRotation(Bone, Rotation, Depth + 1, Bones, RotStamp); });
}

// Reads one frame document (an object value) into Frame and Bones' per-frame
// rotations.
bool ReadBodyFrame(od::value& Value, int32 Depth, FBoneLookup& Bones, FKelBodyV2Frame& Frame)
{
	Frame.bHasIndex = false;
	Frame.Index = 0;
	Frame.bHasPos = false;
	// A new stamp for the frame: nothing read for an earlier frame is
	// current.
	++Bones.Stamp;
	return ForEachMember(Value, Depth,
	                     [&](std::string_view Key, od::value& Member)
	                     {
		                     if (KeyIs(Key, "frameindex"))
			                     return ReadFrameIndex(Member, Depth + 1, Frame.bHasIndex, Frame.Index);
		                     if (KeyIs(Key, "pos"))
			                     return ReadFramePosition(Member, Depth + 1, Frame);
		                     if (KeyIs(Key, "rot"))
			                     return ReadFrameRotations(Member, Depth + 1, Bones);
		                     return SkipValue(Member, Depth + 1);
	                     });
}

// ---------------------------------------------------------------------------
// The usual spelling of a frame document, read straight from the text:
// {"frameIndex": <number>, "pos": {"Hips": [<numbers>]}, "rot": {<bone>:
// [<numbers>], ...}}, members in any order and number, blanks allowed
// between tokens, keys plain or escaped (decoded and checked as the parser
// would), numbers the fast reader takes. Such text is well-formed, so it
// reads as the parser reads it; anything else (another member, a value of
// another kind, a number the fast reader leaves) declines, and the frame
// is read again through On-Demand, which starts afresh (new stamps, the
// frame's fields reset).

// A frame document's text and the state its straight reading shares.
struct FFrameText
{
	const char* End = nullptr;
	// Keys with escapes, decoded.
	std::string Scratch;
};

// "key" : at P; P ends at the value.
inline bool ReadFrameKey(const char*& P, FFrameText& T, std::string_view& Key)
{
	if (P >= T.End || *P != '"' || ReadStringToken(P, T.End, T.Scratch, Key) != EStringToken::Read)
		return false;
	P = SkipBlankBytes(P, T.End);
	if (P >= T.End || *P != ':')
		return false;
	P = SkipBlankBytes(P + 1, T.End);
	return P < T.End;
}

// Past the blanks after a member: true with P past a ',' (and its blanks)
// while members follow, with bLast when the object closes (P past '}').
inline bool NextMember(const char*& P, FFrameText& T, bool& bLast)
{
	P = SkipBlankBytes(P, T.End);
	if (P >= T.End)
		return false;
	bLast = *P == '}';
	if (bLast)
	{
		++P;
		return true;
	}
	if (*P != ',')
		return false;
	P = SkipBlankBytes(P + 1, T.End);
	return true;
}

// The members of an object at P (its '{'), each read by Member(Key, P).
template <typename FMember> bool ReadTextObject(const char*& P, FFrameText& T, FMember&& Member)
{
	if (P >= T.End || *P != '{')
		return false;
	P = SkipBlankBytes(P + 1, T.End);
	if (P >= T.End)
		return false;
	if (*P == '}')
	{
		++P;
		return true;
	}
	for (;;)
	{
		std::string_view Key;
		bool bLast = false;
		if (!ReadFrameKey(P, T, Key) || !Member(Key, P) || !NextMember(P, T, bLast))
			return false;
		if (bLast)
			return true;
	}
}

// A number array at P into Out[0, Count), its element count to Num.
template <int32 Count> inline bool ReadTextNumbers(const char*& P, FFrameText& T, double (&Out)[Count], int32& Num)
{
	int32 Stored = 0;
	return *P == '[' && ReadCompactNumbers(P, Out, Count, Stored, &Num, &P, T.End);
}

// "frameIndex": a number, kept as ReadFrameIndex keeps it.
inline bool ReadTextFrameIndex(const char*& P, FKelBodyV2Frame& Frame)
{
	if (*P != '-' && !IsDigit(*P))
		return false;
	double Number = 0.0;
	if (!FastNumber(P, Number, &P))
		return false;
	Frame.bHasIndex = false;
	const double Truncated = std::trunc(Number);
	if (Truncated >= 0.0 && Truncated < 18446744073709551616.0)
	{
		Frame.bHasIndex = true;
		Frame.Index = uint64(Truncated);
	}
	return true;
}

// A frame document read straight from the text (see above). False when it
// is not that spelling: the caller then reads it through On-Demand.
bool ReadBodyFrameText(const FPaddedText& Text, FBoneLookup& Bones, FKelBodyV2Frame& Frame)
{
	if (Text.Readable < Text.Length + Padding)
		return false;
	FFrameText T;
	T.End = Text.Data + Text.Length;
	const char* P = SkipBlankBytes(Text.Data, T.End);
	Frame.bHasIndex = false;
	Frame.Index = 0;
	Frame.bHasPos = false;
	++Bones.Stamp;
	auto Hips = [&](std::string_view Key, const char*& Q)
	{
		if (!KeyIs(Key, "hips"))
			return false;
		int32 Num = 0;
		if (!ReadTextNumbers(Q, T, Frame.Pos, Num))
			return false;
		Frame.bHasPos = Num >= 3;
		return true;
	};
	uint64 RotStamp = 0;
	auto Bone = [&](std::string_view Key, const char*& Q)
	{
		double Rotation[4];
		int32 Num = 0;
		if (!ReadTextNumbers(Q, T, Rotation, Num))
			return false;
		const int32 Id = Bones.Find(Key);
		if (Id < 0)
			return true;
		if (Num >= 4)
		{
			Bones.Stamps[size_t(Id)] = RotStamp;
			Bones.Rotations[size_t(Id)] = RotationOf(Rotation[0], Rotation[1], Rotation[2], Rotation[3]);
		}
		else
			Bones.Stamps[size_t(Id)] = 0;
		return true;
	};
	auto Member = [&](std::string_view Key, const char*& Q)
	{
		if (KeyIs(Key, "frameindex"))
			return ReadTextFrameIndex(Q, Frame);
		if (KeyIs(Key, "pos"))
		{
			Frame.bHasPos = false;
			return ReadTextObject(Q, T, Hips);
		}
		if (KeyIs(Key, "rot"))
		{
			RotStamp = ++Bones.Stamp;
			return ReadTextObject(Q, T, Bone);
		}
		return false;
	};
	if (!ReadTextObject(P, T, Member))
		return false;
	return SkipBlanks(P, T.End) == T.End;
}

// A frame document: straight from the text when it is the usual spelling,
// else through On-Demand. False when it does not parse.
bool ReadBodyFrameDocumentInto(FParserState& S, const FPaddedText& Text, FBoneLookup& Bones, FKelBodyV2Frame& Frame)
{
	if (ReadBodyFrameText(Text, Bones, Frame))
		return true;
	return WalkDocument(S.OnDemand, Text, ERoot::Object,
	                    [&](od::value& Root) { return ReadBodyFrame(Root, 0, Bones, Frame); });
}

void ApplyBodyFrame(const FKelBodyV2Frame& Frame, FBoneLookup& Bones, FBodyAccumulation& A)
{
	if (!Frame.bHasIndex || Frame.Index == 0)
		return;
	const double T = double(Frame.Index - 1) * FrameSeconds;
	const float Tf = float(T);
	if (Frame.bHasPos)
		A.HipsPosCurve.UpdateOrAddKey(PositionOf(Frame.Pos[0], Frame.Pos[1], Frame.Pos[2]), Tf);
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
		if (Id < 0 || Bones.Stamps[size_t(Id)] != Stamp)
			continue;
		const FQuat4d& Q = Bones.Rotations[size_t(Id)];
		const int32 Slot = Bones.Slots[size_t(I)];
		A.Curves[Slot].UpdateOrAddKey(Tf, Q, KeyTolerance);
		if (T > A.TotalTime)
			A.TotalTime = T;
		A.Rotations[Slot].Add(Q);
	}
}

void BuildBodyRecord(FBodyAccumulation&& A, FKelBodyData& R)
{
	R.names = std::move(A.Names);
	R.frameRotations = std::move(A.Rotations);
	R.curves = std::move(A.Curves);
	R.hipsPosCurve = std::move(A.HipsPosCurve);
	R.totalTime = float(A.TotalTime);
}

void BuildBodyRecordCopy(const FBodyAccumulation& A, FKelBodyData& R)
{
	R.names = A.Names;
	R.frameRotations = A.Rotations;
	R.curves = A.Curves;
	R.hipsPosCurve = A.HipsPosCurve;
	R.totalTime = float(A.TotalTime);
}

} // namespace

bool FBodyStream::Add(FParserState& S, const FPaddedText& Text, const TArray<FString>& BoneList)
{
	Bones.Prepare(BoneList);
	FKelBodyV2Frame Frame;
	if (!ReadBodyFrameDocumentInto(S, Text, Bones, Frame))
		return false;
	ApplyBodyFrame(Frame, Bones, A);
	return true;
}

float FBodyStream::Apply(const FKelBodyV2Frame& Frame)
{
	// The frame's rotations go back into the stream's lookup as if its own
	// read had just filled them.
	Bones.Prepare(Frame.Bones);
	const uint64 Stamp = ++Bones.Stamp;
	for (int32 I = 0; I < Frame.Bones.Num(); ++I)
	{
		const int32 Id = Bones.DistinctOf(I);
		if (Id < 0 || !Frame.HasRotation[I])
			continue;
		Bones.Stamps[size_t(Id)] = Stamp;
		Bones.Rotations[size_t(Id)] = Frame.Rotations[I];
	}
	ApplyBodyFrame(Frame, Bones, A);
	return float(A.TotalTime);
}

void FBodyStream::End(FKelBodyData& outBodyData, float& outTotalTime) const
{
	FKelBodyData R;
	BuildBodyRecordCopy(A, R);
	outTotalTime = R.totalTime;
	outBodyData = std::move(R);
}

FBodyStream& ModuleBodyStream()
{
	// Made empty when the library loads, destroyed when it unloads.
	static FBodyStream Stream;
	return Stream;
}

namespace
{
// One element of a frame array: an object is a frame, anything else is
// checked and passed over.
bool ReadArrayFrame(od::value& Element, FBoneLookup& Lookup, FKelBodyV2Frame& Frame, FBodyAccumulation& A)
{
	od::json_type Type;
	if (!KindOf(Element, Type))
		return false;
	if (Type != od::json_type::object)
		return SkipValue(Element, 1);
	if (!ReadBodyFrame(Element, 1, Lookup, Frame))
		return false;
	ApplyBodyFrame(Frame, Lookup, A);
	return true;
}
} // namespace

bool BodyV2Response(FParserState& S, const FPaddedText& Text, const TArray<FString>& Bones, FKelBodyData& outBodyData,
                    float& outTotalTime)
{
	FKelBodyData R;
	FBoneLookup Lookup;
	Lookup.Prepare(Bones);
	FBodyAccumulation A;
	FKelBodyV2Frame Frame;
	auto ReadFrames = [&](od::value& Root)
	{
		size_t Count = 0;
		if (Root.count_elements().get(Count) != simdjson::SUCCESS)
			return false;
		A.ReserveHint = int32(Count);
		return ForEachElement(Root, 0, [&](od::value& Element) { return ReadArrayFrame(Element, Lookup, Frame, A); });
	};
	const bool bParsed = WalkDocument(S.OnDemand, Text, ERoot::Array, ReadFrames);
	if (bParsed)
		BuildBodyRecord(std::move(A), R);
	outTotalTime = R.totalTime;
	outBodyData = std::move(R);
	return bParsed;
}

bool ReadBodyFrameDocument(FParserState& S, const FPaddedText& Text, const TArray<FString>& BoneList,
                           FKelBodyV2Frame& Frame)
{
	FBoneLookup& Lookup = S.FrameBones;
	Lookup.Prepare(BoneList);
	if (!ReadBodyFrameDocumentInto(S, Text, Lookup, Frame))
		return false;
	Frame.Bones = BoneList;
	const int32 Num = BoneList.Num();
	Frame.HasRotation.SetNumZeroed(Num);
	Frame.Rotations.SetNum(Num);
	for (int32 I = 0; I < Num; ++I)
	{
		const int32 Id = Lookup.DistinctOf(I);
		if (Id < 0 || Lookup.Stamps[size_t(Id)] != Lookup.Stamp)
			continue;
		Frame.HasRotation[I] = 1;
		Frame.Rotations[I] = Lookup.Rotations[size_t(Id)];
	}
	return true;
}
} // namespace KelMotion::Detail

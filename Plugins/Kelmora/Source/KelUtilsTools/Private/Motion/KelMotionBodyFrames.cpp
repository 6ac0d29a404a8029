#include "Motion/KelMotionBodyFrames.h"

#include "Motion/KelMotionParserState.h"
#include "Motion/KelMotionValues.h"
#include "Motion/KelMotionWalk.h"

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
	if (!WalkDocument(S.OnDemand, Text, ERoot::Object,
	                  [&](od::value& Root) { return ReadBodyFrame(Root, 0, Bones, Frame); }))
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
	if (!WalkDocument(S.OnDemand, Text, ERoot::Object,
	                  [&](od::value& Root) { return ReadBodyFrame(Root, 0, Lookup, Frame); }))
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

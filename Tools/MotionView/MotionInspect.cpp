#include "MotionInspect.h"

#include "JsonScan.h"
#include "KelHuman_Skeleton.h"
#include "KelMotionParse.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <type_traits>
#include <unordered_map>

namespace KelMotionView
{
namespace
{
using namespace JsonScan;

// The slots of a face frame document's "bs" array that the module reads.
constexpr int32 FaceStreamSlots = int32(std::extent_v<decltype(KelMotion::FKelFaceV2Frame::Values)>);

struct FTables
{
	std::vector<std::string> DmBody, DmHands, DmTree, DmForeArm1, FaceCurveNames, BlendShapeNames;

	FTables()
	{
		const KelHuman_Skeleton S;
		auto Copy = [](const TArray<FString>& From, std::vector<std::string>& To)
		{
			for (const FString& Name : From)
				To.push_back(Name.ToUtf8());
		};
		Copy(S.dmBody, DmBody);
		Copy(S.dmHands, DmHands);
		Copy(S.dmTree, DmTree);
		Copy(S.dmBodyForeArm1, DmForeArm1);
		Copy(S.faceCurveNames, FaceCurveNames);
		Copy(S.blendShapeNames, BlendShapeNames);
	}
};

const FTables& Tables()
{
	static const FTables T;
	return T;
}

// The facial curves of the module's skeleton table: a whole face
// document's frame width.
int32 FaceCurveCount()
{
	return int32(Tables().FaceCurveNames.size());
}

bool Contains(const std::vector<std::string>& List, std::string_view Name)
{
	for (const std::string& Item : List)
		if (SameKey(Item, Name))
			return true;
	return false;
}

std::string Printf(const char* Format, auto... Args)
{
	char Buffer[512];
	std::snprintf(Buffer, sizeof(Buffer), Format, Args...);
	return Buffer;
}

std::string Join(const std::vector<std::string>& Items, size_t Max = 60)
{
	std::string Out;
	for (size_t I = 0; I < Items.size() && I < Max; ++I)
	{
		if (I > 0)
			Out += ", ";
		Out += Items[I];
	}
	if (Items.size() > Max)
		Out += Printf(", ... (%zu in all)", Items.size());
	return Out;
}

// "1 frame", "2 frames".
std::string Count(int64 N, const char* One, const char* Many)
{
	return std::to_string(N) + " " + (N == 1 ? One : Many);
}

std::string FrameWord(bool bFrameForm, int64 Frame)
{
	return Printf(bFrameForm ? "frameIndex %" PRId64 : "frame %" PRId64, Frame);
}

// Names in order of first appearance, letter case ignored.
class FNameList
{
public:
	std::vector<std::string> Names;
	std::vector<int32> Repeats; // per name, how often it came again

	int32 Add(std::string_view Name)
	{
		const std::string Key = KelToolsText::AsciiLowered(Name);
		const auto It = Index.find(Key);
		if (It != Index.end())
		{
			++Repeats[size_t(It->second)];
			return It->second;
		}
		const int32 New = int32(Names.size());
		Index.emplace(Key, New);
		Names.emplace_back(Name);
		Repeats.push_back(0);
		return New;
	}

private:
	std::unordered_map<std::string, int32> Index;
};

class FScanner
{
public:
	explicit FScanner(FInspectReport& InReport) : R(InReport) {}

	void Scan(const dom::element& Root)
	{
		switch (R.Form)
		{
		case EMotionForm::BodyWhole:
			BodyWhole(Root);
			break;
		case EMotionForm::BodyFrames:
			BodyFrames(Root);
			break;
		case EMotionForm::FaceWhole:
			FaceWhole(Root);
			break;
		case EMotionForm::FaceFrames:
			FaceFrames(Root);
			break;
		case EMotionForm::FaceControlRig:
			ControlRig(Root);
			break;
		default:
			break;
		}
		Findings();
	}

private:
	FInspectReport& R;
	int64 Malformed = 0;
	std::string FirstMalformed;
	double WorstDeviation = 0.0;
	FNameList Bones;
	// Body: per bone, rotations (whole form) or frames it is in (frame form).
	std::vector<int64> BoneCounts;
	int64 PositionFrames = 0;
	int64 FramesWithoutPosition = 0;
	int64 UsableFrames = 0;
	int64 NonWholeIndices = 0;
	int64 ShortRows = 0, LongRows = 0;
	int64 MinRow = -1;
	int32 SlotsChecked = 0; // face values per frame that the range check covers
	bool bRangeChecked = false;

	void Bad(std::string Where)
	{
		if (Malformed++ == 0)
			FirstMalformed = std::move(Where);
	}

	// Where: names the rotation ("LeftArm, frame 3"), called only when kept.
	template <typename FWhere> void Quat(double X, double Y, double Z, double W, FWhere&& Where)
	{
		++R.Rotations;
		const double Length = std::sqrt(X * X + Y * Y + Z * Z + W * W);
		const double Deviation = std::isfinite(Length) ? std::fabs(Length - 1.0) : HUGE_VAL;
		if (!(Deviation <= QuatLengthTolerance))
		{
			++R.RotationsOffUnit;
			if (R.RotationsOffUnit == 1 || Deviation > WorstDeviation)
			{
				WorstDeviation = Deviation;
				R.WorstLength = Length;
				R.WorstLengthAt = Where();
			}
		}
		else if (R.RotationsOffUnit == 0 && Deviation > WorstDeviation)
		{
			WorstDeviation = Deviation;
			R.WorstLength = Length;
			R.WorstLengthAt = Where();
		}
	}

	// Where: names the value ("JawOpen, frame 3"), called only when kept.
	template <typename FWhere> void Value(double V, bool bPercent, FWhere&& Where)
	{
		if (R.Values++ == 0)
			R.MinValue = R.MaxValue = V;
		R.MinValue = std::min(R.MinValue, V);
		R.MaxValue = std::max(R.MaxValue, V);
		if (bPercent && !(V >= 0.0 && V <= 100.0))
			if (R.ValuesOutOfRange++ == 0)
				R.FirstOutOfRangeAt = Where() + Printf(": %g", V);
	}

	void Row(int64 Length) { MinRow = MinRow < 0 ? Length : std::min(MinRow, Length); }

	// A frame's list of values: range-checks the first Slots, counts short
	// (fewer than Needed) and long (more than Slots) rows.
	void Values(const dom::element& Item, const std::string& Frame, int32 Needed, int32 Slots,
	            const std::vector<std::string>& Names, bool bPercent)
	{
		dom::array List;
		if (Item.get_array().get(List) != simdjson::SUCCESS)
		{
			Bad(Frame + ": not an array of values");
			Row(0);
			++ShortRows;
			return;
		}
		int64 J = 0;
		for (const dom::element V : List)
		{
			double Number = 0.0;
			if (J < Slots)
			{
				auto Where = [&]
				{ return (J < int64(Names.size()) ? Names[size_t(J)] : Printf("value %" PRId64, J)) + ", " + Frame; };
				if (JsonScan::Number(V, Number))
					Value(Number, bPercent, Where);
				else
					Bad(Where() + ": not a number");
			}
			++J;
		}
		Row(J);
		if (J < Needed)
			++ShortRows;
		if (J > Slots)
			++LongRows;
	}

	// "frameIndex" as the parsers take it: a number whose truncation is at
	// least 1 and below 2^64.
	bool FrameIndex(const dom::object& Frame, int64& Out)
	{
		double Number = 0.0;
		if (!NumberMember(Frame, "frameIndex", Number))
			return false;
		const double Truncated = std::trunc(Number);
		if (!(Truncated >= 1.0 && Truncated < 18446744073709551616.0))
			return false;
		if (Truncated != Number)
			++NonWholeIndices;
		Out = Truncated >= 9.2e18 ? INT64_MAX : int64(Truncated);
		return true;
	}

	void FrameNumbers(std::vector<int64>& Indices)
	{
		std::sort(Indices.begin(), Indices.end());
		int64 Expected = 1;
		for (size_t I = 0; I < Indices.size(); ++I)
		{
			const int64 F = Indices[I];
			if (I > 0 && F == Indices[I - 1])
			{
				if (R.DuplicateFrames.empty() || R.DuplicateFrames.back() != F)
					R.DuplicateFrames.push_back(F);
				continue;
			}
			if (F > Expected)
			{
				R.MissingFrames.push_back(FFrameRange{Expected, F - 1});
				R.MissingFrameCount += F - Expected;
			}
			Expected = F + 1;
		}
		R.Frames = Indices.empty() ? 0 : Indices.back();
	}

	// The elements of an array member; none when it is missing, and none
	// (reported) when it is of another kind.
	std::vector<dom::element> ArrayMember(const dom::object& Object, const char* Key)
	{
		std::vector<dom::element> Items;
		dom::element Value;
		dom::array Array;
		if (!Member(Object, Key, Value))
			return Items;
		if (Value.get_array().get(Array) != simdjson::SUCCESS)
		{
			Bad(std::string("\"") + Key + "\" is not an array");
			return Items;
		}
		for (const dom::element Item : Array)
			Items.push_back(Item);
		return Items;
	}

	// Elements of a frame-form root: the array's, or the one frame object.
	static std::vector<dom::element> FrameItems(const dom::element& Root)
	{
		std::vector<dom::element> Items;
		dom::array Array;
		if (Root.get_array().get(Array) == simdjson::SUCCESS)
			for (const dom::element Item : Array)
				Items.push_back(Item);
		else
			Items.push_back(Root);
		return Items;
	}

	void BodyWhole(const dom::element& Root)
	{
		dom::object Object = Root.get_object().value_unsafe();
		double Total = 0.0;
		if (NumberMember(Object, "totalTime", Total))
			R.DocumentTotalTime = Total;
		size_t I = 0;
		for (const dom::element Item : ArrayMember(Object, "curves"))
		{
			const size_t Element = I++;
			dom::object Bone;
			if (Item.get_object().get(Bone) != simdjson::SUCCESS)
			{
				Bad(Printf("curves element %zu: not an object", Element));
				continue;
			}
			dom::element NameValue;
			std::string_view Name;
			if (!Member(Bone, "name", NameValue) || NameValue.get_string().get(Name) != simdjson::SUCCESS)
				Bad(Printf("curves element %zu: no \"name\" string", Element));
			const int32 Index = Bones.Add(Name);
			if (size_t(Index) >= BoneCounts.size())
				BoneCounts.push_back(0);
			const std::string BoneName(Name);
			if (!HasMember(Bone, "rotas"))
				Bad(BoneName + ": no \"rotas\" array");
			int64 J = 0;
			for (const dom::element Rota : ArrayMember(Bone, "rotas"))
			{
				dom::object Q;
				double X, Y, Z, W;
				if (Rota.get_object().get(Q) == simdjson::SUCCESS && NumberMember(Q, "x", X) &&
				    NumberMember(Q, "y", Y) && NumberMember(Q, "z", Z) && NumberMember(Q, "w", W))
					Quat(X, Y, Z, W, [&] { return BoneName + ", " + FrameWord(false, J); });
				else
					Bad(BoneName + ", " + FrameWord(false, J) + ": not a rotation of the numbers x, y, z, w");
				++J;
			}
			BoneCounts[size_t(Index)] = std::max(BoneCounts[size_t(Index)], J);
		}

		dom::element Hips, Pos;
		dom::object HipsObject;
		dom::array PosArray;
		if (Member(Object, "Hips", Hips) && Hips.get_object().get(HipsObject) == simdjson::SUCCESS &&
		    Member(HipsObject, "pos", Pos) && Pos.get_array().get(PosArray) == simdjson::SUCCESS)
		{
			for (const dom::element P : PosArray)
			{
				dom::object V;
				double X, Y, Z;
				if (!(P.get_object().get(V) == simdjson::SUCCESS && NumberMember(V, "x", X) &&
				      NumberMember(V, "y", Y) && NumberMember(V, "z", Z)))
					Bad("Hips, " + FrameWord(false, PositionFrames) + ": not a position of the numbers x, y, z");
				++PositionFrames;
			}
		}
		R.Frames = PositionFrames;
		for (const int64 Count : BoneCounts)
			R.Frames = std::max(R.Frames, Count);
		FramesWithoutPosition = R.Frames - PositionFrames;
	}

	// Visits, in order, the elements of a frame array that are objects with a
	// usable "frameIndex" (Visit(Frame, Index, ElementPosition)), appending
	// their indices to Indices; the others are reported and counted.
	template <typename TVisit>
	void ForEachIndexedFrame(const dom::element& Root, std::vector<int64>& Indices, TVisit&& Visit)
	{
		size_t K = 0;
		for (const dom::element& Item : FrameItems(Root))
		{
			const size_t Element = K++;
			dom::object Frame;
			if (Item.get_object().get(Frame) != simdjson::SUCCESS)
			{
				Bad(Printf("element %zu: not a frame object", Element));
				continue;
			}
			int64 Index = 0;
			if (!FrameIndex(Frame, Index))
			{
				++R.FramesWithoutIndex;
				continue;
			}
			Indices.push_back(Index);
			++UsableFrames;
			Visit(Frame, Index, Element);
		}
	}

	void BodyFrames(const dom::element& Root)
	{
		std::vector<int64> Indices;
		std::vector<int64> SeenIn; // per bone, the last frame (item) it was met in
		ForEachIndexedFrame(Root, Indices,
		                    [&](dom::object Frame, int64 Index, size_t Element)
		                    {
			                    const std::string Label = FrameWord(true, Index);

			                    dom::element Pos, HipsValue;
			                    dom::object PosObject;
			                    dom::array HipsArray;
			                    bool bPosition = false;
			                    if (Member(Frame, "pos", Pos) && Pos.get_object().get(PosObject) == simdjson::SUCCESS &&
			                        Member(PosObject, "Hips", HipsValue) &&
			                        HipsValue.get_array().get(HipsArray) == simdjson::SUCCESS && HipsArray.size() >= 3)
			                    {
				                    bPosition = true;
				                    for (size_t C = 0; C < 3; ++C)
				                    {
					                    double Unused;
					                    bPosition =
					                        bPosition && JsonScan::Number(HipsArray.at(C).value_unsafe(), Unused);
				                    }
			                    }
			                    if (!bPosition)
				                    ++FramesWithoutPosition;

			                    dom::element Rot;
			                    dom::object RotObject;
			                    if (!Member(Frame, "rot", Rot) || Rot.get_object().get(RotObject) != simdjson::SUCCESS)
				                    return;
			                    for (const dom::key_value_pair Field : RotObject)
			                    {
				                    const int32 Bone = Bones.Add(Field.key);
				                    if (size_t(Bone) >= BoneCounts.size())
				                    {
					                    BoneCounts.push_back(0);
					                    SeenIn.push_back(-1);
				                    }
				                    dom::array Q;
				                    double C[4];
				                    bool bRotation =
				                        Field.value.get_array().get(Q) == simdjson::SUCCESS && Q.size() >= 4;
				                    for (size_t I = 0; bRotation && I < 4; ++I)
					                    bRotation = JsonScan::Number(Q.at(I).value_unsafe(), C[I]);
				                    if (!bRotation)
				                    {
					                    Bad(std::string(Field.key) + ", " + Label + ": not an array of four numbers");
					                    continue;
				                    }
				                    Quat(C[0], C[1], C[2], C[3], [&] { return std::string(Field.key) + ", " + Label; });
				                    if (SeenIn[size_t(Bone)] != int64(Element))
				                    {
					                    SeenIn[size_t(Bone)] = int64(Element);
					                    ++BoneCounts[size_t(Bone)];
				                    }
			                    }
		                    });
		// A repeated key is a second spelling within one frame, not a bone
		// given twice.
		std::fill(Bones.Repeats.begin(), Bones.Repeats.end(), 0);
		FrameNumbers(Indices);
	}

	void FaceWhole(const dom::element& Root)
	{
		dom::array Frames = Root.get_array().value_unsafe();
		const std::vector<std::string>& Names = Tables().FaceCurveNames;
		int64 F = 0;
		for (const dom::element Item : Frames)
			Values(Item, FrameWord(false, F++), FaceCurveCount(), FaceCurveCount(), Names, true);
		R.Frames = F;
		bRangeChecked = true;
		SlotsChecked = FaceCurveCount();
		FaceCurvesFound(Names, FaceCurveCount());
	}

	void FaceFrames(const dom::element& Root)
	{
		const std::vector<std::string>& Names = Tables().FaceCurveNames;
		std::vector<int64> Indices;
		ForEachIndexedFrame(Root, Indices,
		                    [&](dom::object Frame, int64 Index, size_t)
		                    {
			                    dom::element Bs;
			                    const std::string Label = FrameWord(true, Index);
			                    if (!Member(Frame, "bs", Bs))
			                    {
				                    Bad(Label + ": no \"bs\" array");
				                    Row(0);
				                    ++ShortRows;
				                    return;
			                    }
			                    Values(Bs, Label, FaceCurveCount(), FaceStreamSlots, Names, true);
		                    });
		FrameNumbers(Indices);
		bRangeChecked = true;
		SlotsChecked = FaceStreamSlots;
		FaceCurvesFound(Names, FaceCurveCount());
	}

	void ControlRig(const dom::element& Root)
	{
		dom::object Object = Root.get_object().value_unsafe();
		size_t I = 0;
		for (const dom::element Item : ArrayMember(Object, "curve_names"))
		{
			std::string_view Name;
			if (Item.get_string().get(Name) != simdjson::SUCCESS)
				Bad(Printf("curve_names element %zu: not a string", I));
			R.CurveNames.emplace_back(Name);
			++I;
		}
		const int32 Slots = int32(R.CurveNames.size());
		int64 F = 0;
		for (const dom::element Item : ArrayMember(Object, "curve_data"))
			Values(Item, FrameWord(false, F++), Slots, Slots, R.CurveNames, false);
		R.Frames = F;
		SlotsChecked = Slots;
		FaceCurvesFound(R.CurveNames, Slots);
	}

	void FaceCurvesFound(const std::vector<std::string>& Names, int32 Slots)
	{
		R.Curves = R.Frames == 0 ? 0 : int32(std::min<int64>(std::max<int64>(MinRow, 0), Slots));
		if (R.Frames == 0)
			return;
		for (int32 J = R.Curves; J < Slots && J < int32(Names.size()); ++J)
			R.MissingCurves.push_back(Names[size_t(J)]);
	}

	void Add(ESeverity Severity, const char* Check, std::string Message)
	{
		R.Findings.push_back(FFinding{Severity, Check, std::move(Message)});
	}

	void BodyFindings()
	{
		const FTables& T = Tables();
		R.Bones = Bones.Names;
		std::vector<std::string> MissingBody, MissingHands, Duplicates, BoneFrames;
		for (const std::string& Name : T.DmBody)
			if (!Contains(R.Bones, Name))
				MissingBody.push_back(Name);
		for (const std::string& Name : T.DmHands)
			if (!Contains(R.Bones, Name))
				MissingHands.push_back(Name);
		R.MissingBones = MissingBody;
		R.MissingBones.insert(R.MissingBones.end(), MissingHands.begin(), MissingHands.end());
		for (size_t I = 0; I < R.Bones.size(); ++I)
		{
			const std::string& Name = R.Bones[I];
			if (!Contains(T.DmTree, Name) && !Contains(T.DmForeArm1, Name))
				R.UnknownBones.push_back(Name.empty() ? "\"\"" : Name);
			if (Bones.Repeats[I] > 0)
				Duplicates.push_back(Name);
			const int64 Count = BoneCounts[I];
			if (R.Form == EMotionForm::BodyWhole && Count != R.Frames)
				BoneFrames.push_back(Printf("%s (%" PRId64 ")", Name.c_str(), Count));
			if (R.Form == EMotionForm::BodyFrames && Count < UsableFrames)
				BoneFrames.push_back(Printf("%s (absent from %" PRId64 ")", Name.c_str(), UsableFrames - Count));
		}
		if (!MissingBody.empty())
			Add(ESeverity::Error, "missing-bones",
			    Count(int64(MissingBody.size()), "body bone", "body bones") + " missing: " + Join(MissingBody));
		if (MissingHands.size() == T.DmHands.size())
			Add(ESeverity::Note, "missing-bones", "no finger bones (a body-only motion)");
		else if (!MissingHands.empty())
			Add(ESeverity::Warning, "missing-bones",
			    Count(int64(MissingHands.size()), "finger bone", "finger bones") + " missing: " + Join(MissingHands));
		if (!R.UnknownBones.empty())
			Add(ESeverity::Error, "unknown-bones",
			    Count(int64(R.UnknownBones.size()), "bone", "bones") +
			        " not in the skeleton tables: " + Join(R.UnknownBones));
		if (!Duplicates.empty())
			Add(ESeverity::Error, "duplicate-bones", "bones given more than once: " + Join(Duplicates));
		if (!BoneFrames.empty())
			Add(ESeverity::Error, "bone-frames",
			    R.Form == EMotionForm::BodyWhole
			        ? Printf("bones whose rotations are not one per frame (%" PRId64 " frames): ", R.Frames) +
			              Join(BoneFrames, 12)
			        : "bones absent from some frames: " + Join(BoneFrames, 12));
		if (FramesWithoutPosition > 0)
			Add(ESeverity::Error, "hips-position",
			    Printf("%" PRId64 " of %" PRId64 " frames without a hips position", FramesWithoutPosition,
			           R.Form == EMotionForm::BodyWhole ? R.Frames : UsableFrames));
		if (R.RotationsOffUnit > 0)
			Add(ESeverity::Error, "quaternion-length",
			    Printf("%" PRId64 " of %" PRId64 " rotations are not of unit length (within %g); the farthest, "
			           "%.12g, at %s",
			           R.RotationsOffUnit, R.Rotations, QuatLengthTolerance, R.WorstLength, R.WorstLengthAt.c_str()));
		if (R.Form == EMotionForm::BodyWhole && std::isfinite(R.DocumentTotalTime) &&
		    std::fabs(R.DocumentTotalTime - R.Duration) > 0.5 * FrameSecondsValue)
			Add(ESeverity::Warning, "total-time",
			    Printf("\"totalTime\" says %.3f s, the %" PRId64 " frames last %.3f s", R.DocumentTotalTime, R.Frames,
			           R.Duration));
	}

	void FaceFindings()
	{
		if (ShortRows > 0)
			Add(ESeverity::Error, "missing-curves",
			    Count(ShortRows, "frame carries", "frames carry") +
			        Printf(" fewer values than the %d curves; missing from some frame: ",
			               R.Form == EMotionForm::FaceControlRig ? int32(R.CurveNames.size()) : FaceCurveCount()) +
			        Join(R.MissingCurves));
		if (LongRows > 0)
			Add(ESeverity::Warning, "extra-values",
			    Count(LongRows, "frame carries", "frames carry") +
			        Printf(" more than %d values; the rest are ignored", SlotsChecked));
		if (bRangeChecked && R.ValuesOutOfRange > 0)
			Add(ESeverity::Error, "value-range",
			    Printf("%" PRId64 " of %" PRId64 " values outside 0 to 100 percent (from %g to %g); the first at %s",
			           R.ValuesOutOfRange, R.Values, R.MinValue, R.MaxValue, R.FirstOutOfRangeAt.c_str()));
		if (R.Form == EMotionForm::FaceControlRig)
		{
			FNameList Seen;
			std::vector<std::string> Duplicates, Unknown;
			for (const std::string& Name : R.CurveNames)
			{
				Seen.Add(Name);
				if (!Contains(Tables().FaceCurveNames, Name) && !Contains(Tables().BlendShapeNames, Name))
					Unknown.push_back(Name);
			}
			for (size_t I = 0; I < Seen.Names.size(); ++I)
				if (Seen.Repeats[I] > 0)
					Duplicates.push_back(Seen.Names[I]);
			if (!Duplicates.empty())
				Add(ESeverity::Warning, "duplicate-curves", "curves named more than once: " + Join(Duplicates));
			if (!Unknown.empty())
				Add(ESeverity::Note, "unknown-curves",
				    Count(int64(Unknown.size()), "control curve", "control curves") +
				        " not in the facial tables: " + Join(Unknown));
		}
	}

	void FrameFindings()
	{
		if (R.FramesWithoutIndex > 0)
			Add(ESeverity::Error, "frame-index",
			    Count(R.FramesWithoutIndex, "frame", "frames") +
			        " without a usable \"frameIndex\" (a number of at least 1); the parsers skip them");
		if (NonWholeIndices > 0)
			Add(ESeverity::Error, "frame-index",
			    Count(NonWholeIndices, "frame", "frames") +
			        " whose \"frameIndex\" is not a whole number (read truncated)");
		if (!R.DuplicateFrames.empty())
		{
			std::vector<std::string> List;
			for (const int64 F : R.DuplicateFrames)
				List.push_back(std::to_string(F));
			Add(ESeverity::Error, "duplicate-frames",
			    Count(int64(List.size()), "frame number", "frame numbers") +
			        " given more than once: " + Join(List, 20));
		}
		if (R.MissingFrameCount > 0)
		{
			std::vector<std::string> List;
			for (const FFrameRange& Range : R.MissingFrames)
				List.push_back(Range.First == Range.Last
				                   ? std::to_string(Range.First)
				                   : std::to_string(Range.First) + "-" + std::to_string(Range.Last));
			Add(ESeverity::Error, "missing-frames",
			    Count(R.MissingFrameCount, "frame number", "frame numbers") +
			        Printf(" between 1 and %" PRId64 " missing: ", R.Frames) + Join(List, 20));
		}
	}

	static constexpr double FrameSecondsValue = 0.03333333333333333;

	void Findings()
	{
		R.Duration = double(R.Frames) * FrameSecondsValue;
		if (R.Frames == 0)
			Add(ESeverity::Error, "frames", "the motion has no frames");
		if (IsBodyForm(R.Form))
			BodyFindings();
		else
			FaceFindings();
		if (R.Form == EMotionForm::BodyFrames || R.Form == EMotionForm::FaceFrames)
			FrameFindings();
		if (Malformed > 0)
			Add(ESeverity::Error, "malformed",
			    Count(Malformed, "element", "elements") + " of the wrong kind; the first: " + FirstMalformed);
	}
};

void CheckAudio(FInspectReport& R, const std::string& Path)
{
	R.bAudio = true;
	R.AudioFile = Path;
	R.Audio = ReadWavFile(Path);
	if (!R.Audio.bValid)
	{
		const bool bNamed = R.Audio.Error.find(Path) != std::string::npos;
		R.Findings.push_back(FFinding{ESeverity::Error, "audio", bNamed ? R.Audio.Error : Path + ": " + R.Audio.Error});
		return;
	}
	if (R.Audio.bTruncated)
		R.Findings.push_back(FFinding{ESeverity::Warning, "audio",
		                              Path + ": the data chunk runs past the end of the file; its length is read "
		                                     "from the bytes present"});
	const double Delta = R.Audio.Duration - R.Duration;
	const double Gap = std::fabs(Delta);
	if (Gap > AudioWarningSeconds)
		R.Findings.push_back(FFinding{Gap > AudioErrorSeconds ? ESeverity::Error : ESeverity::Warning, "audio",
		                              Printf("the audio lasts %.3f s, the motion %.3f s: the %s is longer by %.3f s",
		                                     R.Audio.Duration, R.Duration, Delta > 0 ? "audio" : "motion", Gap)});
}

std::string Num(double V)
{
	if (!std::isfinite(V))
		return "null";
	char Buffer[40];
	std::snprintf(Buffer, sizeof(Buffer), "%.10g", V);
	return Buffer;
}

void AppendList(std::string& Out, const std::vector<std::string>& List)
{
	Out += '[';
	for (size_t I = 0; I < List.size(); ++I)
	{
		if (I > 0)
			Out += ',';
		AppendQuoted(Out, List[I]);
	}
	Out += ']';
}
} // namespace

const char* SeverityToken(ESeverity Severity)
{
	switch (Severity)
	{
	case ESeverity::Note:
		return "note";
	case ESeverity::Warning:
		return "warning";
	default:
		return "error";
	}
}

int32 FInspectReport::Count(ESeverity Severity) const
{
	int32 N = 0;
	for (const FFinding& F : Findings)
		N += F.Severity == Severity ? 1 : 0;
	return N;
}

FInspectReport Inspect(std::string_view Utf8, const std::string& Label, const FInspectOptions& Options)
{
	FInspectReport R;
	R.File = Label;
	dom::parser Parser;
	dom::element Root;
	if (const auto Error = Parser.parse(Utf8.data(), Utf8.size()).get(Root))
		R.Findings.push_back(FFinding{ESeverity::Error, "document", JsonScan::NotJsonReason(Utf8, Error)});
	else
	{
		const FFormGuess Guess = DetectFormOf(Root);
		R.Form = Guess.Form;
		if (Guess.Form == EMotionForm::Unknown)
			R.Findings.push_back(FFinding{ESeverity::Error, "document", Guess.Error});
		else
		{
			const FDocumentRecords Doc = ReadMotionAs(Utf8, Guess);
			R.RecordTracks = Doc.IsBody() ? Doc.Body.names.Num() : Doc.Face.curves.Num();
			R.RecordTotalTime = Doc.IsBody() ? Doc.Body.totalTime : Doc.Face.totalTime;
			FScanner(R).Scan(Root);
		}
	}
	if (!Options.AudioPath.empty())
		CheckAudio(R, Options.AudioPath);
	return R;
}

FInspectReport InspectFile(const std::string& Path, const FInspectOptions& Options)
{
	std::string Bytes, Error;
	if (!ReadWholeFile(Path, Bytes, Error))
	{
		FInspectReport R;
		R.File = Path;
		R.Findings.push_back(FFinding{ESeverity::Error, "document", Error});
		return R;
	}
	return Inspect(Bytes, Path, Options);
}

std::string ReportText(const FInspectReport& R)
{
	std::string Out;
	auto Line = [&Out](const char* Label, const std::string& Text)
	{
		char Head[16];
		std::snprintf(Head, sizeof(Head), "%-11s", Label);
		Out += Head;
		Out += Text;
		Out += '\n';
	};
	Line("file", R.File);
	Line("form", std::string(FormTitle(R.Form)) + " (" + FormToken(R.Form) + ")");
	if (R.Form != EMotionForm::Unknown)
	{
		Line("frames", Printf("%" PRId64 " at 30 fps: %.3f s", R.Frames, R.Duration));
		Line("record", Printf("%d %s, totalTime %.3f s", R.RecordTracks, IsBodyForm(R.Form) ? "bones" : "curves",
		                      double(R.RecordTotalTime)));
	}
	if (IsBodyForm(R.Form))
	{
		Line("bones",
		     Printf("%zu found", R.Bones.size()) +
		         (R.MissingBones.empty() && R.UnknownBones.empty() ? ", every one of the skeleton tables" : ""));
		if (!R.MissingBones.empty())
			Line("", "missing: " + Join(R.MissingBones));
		if (!R.UnknownBones.empty())
			Line("", "unknown: " + Join(R.UnknownBones));
		std::string Rot = Printf("%" PRId64 " read, %" PRId64 " not of unit length", R.Rotations, R.RotationsOffUnit);
		if (!R.WorstLengthAt.empty())
			Rot += Printf(" (farthest from 1: %.12g at %s)", R.WorstLength, R.WorstLengthAt.c_str());
		Line("rotations", Rot);
	}
	else if (IsFaceForm(R.Form))
	{
		if (R.Form == EMotionForm::FaceControlRig)
			Line("curves", Printf("%d of %zu named curves in every frame", R.Curves, R.CurveNames.size()));
		else
			Line("curves", Printf("%d of the %d facial curves in every frame", R.Curves, FaceCurveCount()));
		if (!R.MissingCurves.empty())
			Line("", "missing: " + Join(R.MissingCurves));
		if (R.Values > 0)
			Line("values", Printf("%" PRId64 " read, from %g to %g", R.Values, R.MinValue, R.MaxValue) +
			                   (R.Form == EMotionForm::FaceControlRig
			                        ? std::string(" (control values, unscaled)")
			                        : Printf(" percent, %" PRId64 " outside 0 to 100", R.ValuesOutOfRange)));
	}
	if (R.Form == EMotionForm::BodyFrames || R.Form == EMotionForm::FaceFrames)
		Line("numbers", Printf("%zu duplicated, %" PRId64 " missing, %" PRId64 " frames without a usable index",
		                       R.DuplicateFrames.size(), R.MissingFrameCount, R.FramesWithoutIndex));
	if (R.bAudio)
	{
		if (R.Audio.bValid)
			Line("audio", Printf("%s: %.3f s (%s), motion %.3f s", R.AudioFile.c_str(), R.Audio.Duration,
			                     DescribeWav(R.Audio).c_str(), R.Duration));
		else
			Line("audio", R.AudioFile + ": unreadable");
	}
	for (const FFinding& F : R.Findings)
		Line(SeverityToken(F.Severity), F.Check + ": " + F.Message);
	Line("result", Printf("%s: %d errors, %d warnings", R.Errors() > 0 ? "FAILED" : "OK", R.Errors(), R.Warnings()));
	return Out;
}

std::string ReportJson(const FInspectReport& R)
{
	std::string Out = "{";
	auto Key = [&Out](const char* Name)
	{
		if (Out.size() > 1)
			Out += ',';
		AppendQuoted(Out, Name);
		Out += ':';
	};
	Key("file");
	AppendQuoted(Out, R.File);
	Key("form");
	AppendQuoted(Out, FormToken(R.Form));
	Key("frames");
	Out += std::to_string(R.Frames);
	Key("duration");
	Out += Num(R.Duration);
	Key("recordTracks");
	Out += std::to_string(R.RecordTracks);
	Key("recordTotalTime");
	Out += Num(R.RecordTotalTime);
	if (IsBodyForm(R.Form))
	{
		Key("documentTotalTime");
		Out += Num(R.DocumentTotalTime);
		Key("bones");
		Out += "{\"found\":";
		AppendList(Out, R.Bones);
		Out += ",\"missing\":";
		AppendList(Out, R.MissingBones);
		Out += ",\"unknown\":";
		AppendList(Out, R.UnknownBones);
		Out += '}';
		Key("rotations");
		Out += "{\"read\":" + std::to_string(R.Rotations) + ",\"offUnit\":" + std::to_string(R.RotationsOffUnit) +
		       ",\"tolerance\":" + Num(QuatLengthTolerance) + ",\"farthestLength\":" + Num(R.WorstLength) +
		       ",\"farthestAt\":" + Quoted(R.WorstLengthAt) + '}';
	}
	if (IsFaceForm(R.Form))
	{
		Key("curves");
		Out += "{\"inEveryFrame\":" + std::to_string(R.Curves) + ",\"names\":";
		AppendList(Out, R.CurveNames);
		Out += ",\"missing\":";
		AppendList(Out, R.MissingCurves);
		Out += '}';
		Key("values");
		Out += "{\"read\":" + std::to_string(R.Values) + ",\"min\":" + Num(R.MinValue) + ",\"max\":" + Num(R.MaxValue) +
		       ",\"outOfRange\":" + std::to_string(R.ValuesOutOfRange) + '}';
	}
	if (R.Form == EMotionForm::BodyFrames || R.Form == EMotionForm::FaceFrames)
	{
		Key("frameNumbers");
		Out += "{\"withoutIndex\":" + std::to_string(R.FramesWithoutIndex) + ",\"duplicated\":[";
		for (size_t I = 0; I < R.DuplicateFrames.size(); ++I)
			Out += (I > 0 ? "," : "") + std::to_string(R.DuplicateFrames[I]);
		Out += "],\"missingCount\":" + std::to_string(R.MissingFrameCount) + ",\"missing\":[";
		for (size_t I = 0; I < R.MissingFrames.size(); ++I)
			Out += (I > 0 ? ",[" : "[") + std::to_string(R.MissingFrames[I].First) + "," +
			       std::to_string(R.MissingFrames[I].Last) + "]";
		Out += "]}";
	}
	if (R.bAudio)
	{
		Key("audio");
		Out += "{\"file\":" + Quoted(R.AudioFile) + ",\"valid\":" + (R.Audio.bValid ? "true" : "false");
		if (R.Audio.bValid)
			Out += ",\"duration\":" + Num(R.Audio.Duration) + ",\"sampleRate\":" + std::to_string(R.Audio.SampleRate) +
			       ",\"channels\":" + std::to_string(R.Audio.Channels) +
			       ",\"formatTag\":" + std::to_string(R.Audio.FormatTag) +
			       ",\"difference\":" + Num(R.Audio.Duration - R.Duration);
		Out += '}';
	}
	Key("findings");
	Out += '[';
	for (size_t I = 0; I < R.Findings.size(); ++I)
	{
		const FFinding& F = R.Findings[I];
		Out += I > 0 ? ",{" : "{";
		Out += "\"severity\":" + Quoted(SeverityToken(F.Severity)) + ",\"check\":" + Quoted(F.Check) +
		       ",\"message\":" + Quoted(F.Message) + '}';
	}
	Out += ']';
	Key("errors");
	Out += std::to_string(R.Errors());
	Key("warnings");
	Out += std::to_string(R.Warnings());
	Out += "}\n";
	return Out;
}
} // namespace KelMotionView

/*
 * Reads rows of values into a face record, one row per frame and one column per curve name.
 * ReadNames sizes the slots and ReadData fills them through ReadFrame and ReadValue, whichever
 * member comes first in the document. When names turn up after data, the document is rewound and
 * only the data is read again.
 */
#include "Motion/KelMotionFaceRig.h"

#include "Motion/KelMotionParserState.h"
#include "Motion/KelMotionValues.h"
#include "Motion/KelMotionWalk.h"

#include <cmath>
#include <utility>

namespace KelMotion::Detail
{
namespace
{
// The control-rig document. "curve_data" is read against the names of the
// last "curve_names"; when a "curve_names" follows a "curve_data", a
// second pass reads the data again.
class FControlRigReader
{
public:
	explicit FControlRigReader(FKelFaceData& InR) : R(InR) {}

	bool Read(FParserState& S, const FPaddedText& Text)
	{
		od::document Document;
		od::json_type Type;
		if (S.OnDemand.iterate(Text.Data, Text.Length, Text.Length + Padding).get(Document) != simdjson::SUCCESS ||
		    Document.type().get(Type) != simdjson::SUCCESS || Type != od::json_type::object)
			return false;
		if (!Walk(Document, false))
			return false;
		const char* Location = nullptr;
		// Out of bounds here means the text ended with the object; anything left after its closing
		// brace fails the document.
		if (Document.current_location().get(Location) != simdjson::OUT_OF_BOUNDS)
			return false;
		if (bNamesAfterData)
		{
			Document.rewind();
			if (!Walk(Document, true))
				return false;
		}
		// Counts rows, not the last key's time: 60 rows give 60 frame lengths, even if some are
		// empty.
		R.totalTime = float(double(NumFrames) * FrameSeconds);
		return true;
	}

private:
	bool Walk(od::document& Document, bool bSecondPass)
	{
		od::value Root;
		if (Document.get_value().get(Root) != simdjson::SUCCESS)
			return false;
		return ForEachMember(Root, 0,
		                     [&](std::string_view Key, od::value& Member)
		                     {
			                     if (KeyIs(Key, "curve_names") && !bSecondPass)
				                     return ReadNames(Member);
			                     if (KeyIs(Key, "curve_data"))
				                     return ReadData(Member);
			                     return SkipValue(Member, 1);
		                     });
	}

	bool ReadNames(od::value& Member)
	{
		// Data already seen was matched to older names or to none, so it has to be read again.
		bNamesAfterData = bSeenData;
		R.names.Reset();
		const bool bOk = ForEachElementOfArray(
		    Member, 1, [&](od::value& Name) { return ReadString(Name, 2, R.names.Emplace_GetRef()); });
		// Keeping the slot count equal to the name count lets ReadValue check its index against
		// the names alone.
		R.frameValues.SetNum(R.names.Num());
		R.curves.SetNum(R.names.Num());
		return bOk;
	}

	bool ReadData(od::value& Member)
	{
		bSeenData = true;
		// A repeated member and the second pass both come through here; without this reset their
		// frames would add to the earlier ones.
		NumFrames = 0;
		for (TArray<float>& Values : R.frameValues)
			Values.Reset();
		for (FFloatCurve& Curve : R.curves)
			Curve.FloatCurve.Keys.Reset();
		return ForEachElementOfArray(Member, 1, [&](od::value& Values) { return ReadFrame(Values); });
	}

	bool ReadFrame(od::value& Values)
	{
		const float T = FrameTime(NumFrames++);
		int32 Slot = 0;
		return ForEachElementOfArray(Values, 2, [&](od::value& Element) { return ReadValue(Element, Slot++, T); });
	}

	bool ReadValue(od::value& Element, int32 Slot, float T)
	{
		// When the data precedes any names, the first pass skips every value here.
		if (Slot >= R.names.Num())
			return SkipValue(Element, 3);
		double V = 0.0;
		if (!ReadNumber(Element, 3, V))
			return false;
		const float F = float(V);
		// 1e39 is finite as a double but infinite once narrowed, so the test follows the narrowing
		// and stores 0.
		const float Value = std::isfinite(F) ? F : 0.0f;
		R.frameValues[Slot].Add(Value);
		R.curves[Slot].UpdateOrAddKey(Value, T);
		return true;
	}

	FKelFaceData& R;
	bool bNamesAfterData = false;
	bool bSeenData = false;
	int32 NumFrames = 0;
};

bool ReadFaceControlRig(FParserState& S, const FPaddedText& Text, FKelFaceData& R)
{
	return FControlRigReader(R).Read(S, Text);
}

} // namespace

bool FaceControlRig(FParserState& S, const FPaddedText& Text, FKelFaceData& faceData)
{
	FKelFaceData R;
	if (!ReadFaceControlRig(S, Text, R))
		return false;
	faceData = std::move(R);
	return true;
}

} // namespace KelMotion::Detail

// The thirteen motion parsers on hand-written documents: the main paths of
// every form, the numbers that come out (conversion, normalisation, scaling
// and clamping, frame times), the streamed forms and their array twins, and
// the failure handling (empty text, malformed text, wrong roots), each
// through the library functions and the UTF-8 entry points.
#include "MotionTestUtil.h"

#include "KelHuman_Skeleton.h"
#include "Support/MathMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace KelMotionTest;
using KelTest::QuatNear;

namespace
{
// Length of one frame in seconds at 30 frames a second, held in double. The tests compare times
// exactly, so expected values must start from this same constant.
constexpr double Frame = 0.03333333333333333;

// Gives the key time of the zero-based frame J. The product is formed in double and rounded to
// float once; multiplying in float could differ in the last bit and fail the exact comparisons.
float At(int32 J)
{
	return float(double(J) * Frame);
}

class MotionParse : public ::testing::Test
{
protected:
	void SetUp() override { QuietJsonLog(); }
};

// Builds a JSON array of Count identity rotations. The comma goes before every element but the
// first, so a Count of 0 gives a valid "[]".
std::string Rotas(int32 Count)
{
	std::string S = "[";
	for (int32 J = 0; J < Count; ++J)
		S += std::string(J ? "," : "") + "{\"x\":0,\"y\":0,\"z\":0,\"w\":1}";
	return S + "]";
}
} // namespace

// ---- Body, whole form ----

TEST_F(MotionParse, BodyWholeConvertsRotationsAndPositions)
{
	// The three Hips rotations cover an unnormalised one (w is 2), a half turn about the
	// document's x, and one that cannot be normalised because it is all zero. Spine has no frames
	// at all.
	const std::string Doc = R"({"totalTime": 4.5,
		"curves": [{"name": "Hips", "path": "p", "rotas": [{"x": 0, "y": 0, "z": 0, "w": 2}, {"x": 1, "y": 0, "z": 0, "w": 0},
		                                                    {"x": 0, "y": 0, "z": 0, "w": 0}]},
		           {"name": "Spine", "rotas": []}],
		"Hips": {"name": "Hips", "pos": [{"x": 0.01, "y": 1, "z": 0.02}, {"x": 1, "y": 2, "z": 3}]}})";
	for (EEntry Entry : {EEntry::Text, EEntry::Utf8})
	{
		// The bone list is empty because the whole form takes its bone names from the "curves"
		// entries, in document order.
		const FOutcome Out = RunForm(EForm::BodyWhole, Entry, Doc, {});
		const FKelBodyData& R = Out.Body;
		EXPECT_FLOAT_EQ(R.totalTime, 4.5f);
		ASSERT_EQ(R.names, (TArray<FString>{TEXT("Hips"), TEXT("Spine")}));
		ASSERT_EQ(R.frameRotations.Num(), 2);
		ASSERT_EQ(R.frameRotations[0].Num(), 3);
		// The document's w of 2 is normalised to 1. The tolerance is 0, so the result must be
		// exact.
		EXPECT_THAT(R.frameRotations[0][0], QuatNear(FQuat(0, 0, 0, 1), 0));
		EXPECT_THAT(R.frameRotations[0][1], QuatNear(FQuat(0, 1, 0, 0), 0)); // (z, x, y, w)
		EXPECT_THAT(R.frameRotations[0][2], QuatNear(FQuat(0, 0, 0, 1), 0)); // all zero: identity
		// A bone without rotations still keeps its slot, so index 1 means Spine in names,
		// frameRotations and curves alike.
		EXPECT_TRUE(R.frameRotations[1].IsEmpty());
		EXPECT_EQ(R.curves[0].Keys.Num(), 3);
		EXPECT_EQ(R.curves[1].Keys.Num(), 0);
		// Positions turn from (x, y, z) to (z, x, y) and grow by 100: (0.01, 1, 0.02) becomes
		// (0.02 * 100, 0.01 * 100, 1 * 100) = (2, 1, 100).
		EXPECT_THAT(R.hipsInitPos, KelTest::VectorNear(FVector(2, 1, 100), 1e-5));
		// The scaling happens in float and the product is then widened to double. A product formed
		// in double would not equal this value bit for bit.
		EXPECT_EQ(R.hipsInitPos.X, double(0.02f * 100.0f));
		EXPECT_EQ(R.hipsPosCurve.GetNumKeys(), 2);
		// Curve 0 is the X axis, which takes the document's z: 3 * 100 = 300 for the second
		// position, keyed one frame after the first.
		EXPECT_FLOAT_EQ(R.hipsPosCurve.FloatCurves[0].Keys[1].Value, 300.0f);
		EXPECT_EQ(R.hipsPosCurve.FloatCurves[0].Keys[1].Time, At(1));
	}
}

TEST_F(MotionParse, BodyWholeKeysEveryFrameAtItsTime)
{
	// With 31 frames the last has index 30, and 30 * Frame rounds to exactly 1.0f, which the final
	// check uses.
	const std::string Doc = "{\"curves\":[{\"name\":\"Hips\",\"rotas\":" + Rotas(31) + "}]}";
	const FOutcome Out = RunForm(EForm::BodyWhole, EEntry::Utf8, Doc, {});
	const TArray<FKelQuatCurveKey>& Keys = Out.Body.curves[0].Keys;
	ASSERT_EQ(Keys.Num(), 31);
	for (int32 J = 0; J < 31; ++J)
		EXPECT_EQ(Keys[J].Time, At(J));
	EXPECT_EQ(Keys[30].Time, 1.0f);
}

TEST_F(MotionParse, BodyRecommendWritesTotalTimeAndLeavesInitialPositionZero)
{
	// The document holds a usable Hips position, so the zero initial position checked below is a
	// property of this form and not of missing data. The position still becomes a key in
	// hipsPosCurve.
	const std::string Doc = R"({"totalTime": 4.5, "Hips": {"pos": [{"x": 1, "y": 2, "z": 3}]}})";
	for (EEntry Entry : {EEntry::Text, EEntry::Utf8})
	{
		const FOutcome Out = RunForm(EForm::BodyWholeRecommend, Entry, Doc, {});
		EXPECT_EQ(Out.TotalTime, 4.5f);
		EXPECT_EQ(Out.Body.totalTime, 4.5f);
		EXPECT_EQ(Out.Body.hipsInitPos, FVector(0, 0, 0));
		EXPECT_EQ(Out.Body.hipsPosCurve.GetNumKeys(), 1);
	}
}

// Member names ignore letter case and the later of two equal names counts.
TEST_F(MotionParse, MemberNamesIgnoreCaseAndTheLaterDuplicateWins)
{
	// Each duplicate pair would show a different result if the first one counted: totalTime would
	// be 1, the rotation would have a non-zero x, and "hips" would be the number 5 with no
	// position. The surviving "Z" of 1 lands on X as 100.
	const std::string Doc =
	    R"({"TOTALTIME": 1, "totaltime": 2, "Curves": [{"NAME": "a", "Rotas": [{"X": 1, "w": 1, "x": 0}]}],
		"hips": 5, "HIPS": {"POS": [{"Z": 1}]}})";
	const FOutcome Out = RunForm(EForm::BodyWhole, EEntry::Utf8, Doc, {});
	EXPECT_EQ(Out.Body.totalTime, 2.0f);
	ASSERT_EQ(Out.Body.names.Num(), 1);
	EXPECT_EQ(Out.Body.names[0], FString(TEXT("a")));
	EXPECT_THAT(Out.Body.frameRotations[0][0], QuatNear(FQuat(0, 0, 0, 1), 0));
	EXPECT_EQ(Out.Body.hipsInitPos, FVector(100, 0, 0));
}

// Shapes the document should not have: the record stays parallel and the
// values neutral.
TEST_F(MotionParse, BodyWholeReadsBrokenShapesAsMissingMembers)
{
	// One broken document with the counts it must still give. Bones is the expected length of
	// names, frameRotations and curves together; Positions is the number of hips position keys.
	struct FCase
	{
		const char* Doc;
		int32 Bones;
		int32 Rotations; // of the first bone
		int32 Positions;
	} const Cases[] = {
	    {R"({"curves": [5, {"name": 7}]})", 2, 0, 0},
	    {R"({"curves": [{"rotas": [1, "x", null]}]})", 1, 3, 0},
	    {R"({"curves": {"name": "a"}})", 0, 0, 0},
	    {R"({"Hips": [1, 2]})", 0, 0, 0},
	    {R"({"Hips": {"pos": [7, {"x": "1"}]}})", 0, 0, 2},
	    {R"({"curves": [{"rotas": [{"x": 1e39, "y": 0, "z": 0, "w": 1}]}], "Hips": {"pos": [{"x": 1e38}]}})", 1, 1, 1},
	};
	// An entry of the wrong type inside an array still takes its place: 5 in "curves" makes a
	// nameless bone, and 1, "x" and null in "rotas" make three identity frames. A container of the
	// wrong type, such as an object for "curves" or an array for "Hips", gives nothing. 1e39 is
	// beyond the range of float, so that rotation falls back to the identity.
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Doc);
		const FOutcome Out = RunForm(EForm::BodyWhole, EEntry::Utf8, Case.Doc, {});
		// Broken members are not a parse failure. The text is valid JSON with the right root, so
		// the outputs must be written.
		ASSERT_TRUE(Out.Changed());
		const FKelBodyData& R = Out.Body;
		EXPECT_EQ(R.names.Num(), Case.Bones);
		EXPECT_EQ(R.frameRotations.Num(), Case.Bones);
		EXPECT_EQ(R.curves.Num(), Case.Bones);
		// Element 0 exists only in the cases that expect a bone, so it is not touched in the
		// others.
		if (Case.Bones > 0)
		{
			EXPECT_EQ(R.frameRotations[0].Num(), Case.Rotations);
			for (const FQuat& Q : R.frameRotations[0])
				EXPECT_THAT(Q, QuatNear(FQuat(0, 0, 0, 1), 0)); // zeros and non-finite give the identity
		}
		EXPECT_EQ(R.hipsPosCurve.GetNumKeys(), Case.Positions);
		EXPECT_EQ(R.hipsInitPos, FVector(0, 0, 0)); // 1e38 * 100 is not finite: stored as 0
		EXPECT_TRUE(AllEntriesAgree(EForm::BodyWhole, Case.Doc, {}));
	}
}

// ---- Failure handling, every form ----

TEST_F(MotionParse, EmptyMalformedAndWrongRootTextsLeaveOutputsOrGiveTheEmptyRecord)
{
	const TArray<FString> Bones = {TEXT("Hips")};
	for (EForm Form : AllForms)
	{
		// These flags sort the forms by how they fail. The array forms answer bad text with an
		// empty record, the streams just gain no frame, and the remaining forms leave their
		// outputs alone.
		const bool bArrayForm = Form == EForm::BodyFrameArray || Form == EForm::FaceFrameArray;
		// Tells which forms need an array at the root, so that the list below can hand each form
		// the opposite kind as its wrong root.
		const bool bArrayRoot = bArrayForm || Form == EForm::FaceWhole || Form == EForm::FaceWholeRecommend;
		const bool bStream = Form == EForm::BodyFrame || Form == EForm::FaceFrame;
		// In order: no text, an unclosed object, a trailing comma, two roots, a cut-off literal,
		// the wrong root, and a lone UTF-8 byte order mark. The mark is not empty text here, so
		// the array forms must answer it with the empty record.
		for (const char* Text : {"", "{", "[1,]", "{} {}", "nul", bArrayRoot ? "{}" : "[]", "\xEF\xBB\xBF"})
		{
			SCOPED_TRACE(std::string(FormName(Form)) + " on '" + Text + "'");
			for (EEntry Entry : {EEntry::Text, EEntry::Utf8})
			{
				const FOutcome Out = RunForm(Form, Entry, Text, Bones);
				if (bStream)
				{
					// Nothing was added to the stream: End reports it empty.
					EXPECT_TRUE(Out.bBody ? Out.Body.names.IsEmpty() : Out.Face.frameValues[0].IsEmpty());
					EXPECT_EQ(Out.TotalTime, 0.0f);
				}
				else if (bArrayForm && *Text)
				{
					EXPECT_TRUE(Out.Changed());
					EXPECT_EQ(Out.TotalTime, 0.0f);
					if (Out.bBody)
					{
						EXPECT_TRUE(Out.Body.names.IsEmpty());
					}
					else
					{
						// The empty face record is not without slots: the 51 value lists and
						// curves are there, each with nothing in it.
						EXPECT_EQ(Out.Face.frameValues.Num(), 51);
						EXPECT_EQ(Out.Face.curves.Num(), 51);
						EXPECT_TRUE(Out.Face.frameValues[0].IsEmpty());
					}
				}
				else
				{
					// Reached by the whole forms on every bad text, and by the array forms on the
					// empty text only.
					EXPECT_FALSE(Out.Changed());
				}
			}
		}
	}
}

// ---- Body, frame form ----

namespace
{
// Builds one streamed frame. Positions and rotations are arrays of bare numbers under the bone's
// name, x first and w last. Turn is the x of an unnormalised Hips rotation whose w is 1, so a
// larger Turn gives a larger Y after conversion; Spine is always the same half turn.
std::string BodyFrameDoc(int32 Index, double Turn)
{
	return "{\"frameIndex\":" + std::to_string(Index) + ",\"pos\":{\"Hips\":[0.01,1,0.02]},\"rot\":{\"Hips\":[" +
	       std::to_string(Turn) + ",0,0,1],\"Spine\":[1,0,0,0]}}";
}
} // namespace

TEST_F(MotionParse, StreamedBodyFramesKeyInTimeOrderAndListInArrivalOrder)
{
	// Used only for the fourth frame, further down. The first three frames pass a list without the
	// second spelling.
	const TArray<FString> Bones = {TEXT("Hips"), TEXT("hips"), TEXT("Spine")};
	UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
	// Frame indices start at 1, so index 1 is time 0 and index 3 is 2 * Frame. The string_view
	// looks into a temporary string that lives only until the call's statement ends.
	for (int32 Index : {3, 1, 2})
		KelMotion::ParseJsonToBodydataV2(std::string_view(BodyFrameDoc(Index, 0.1 * Index)),
		                                 {TEXT("Hips"), TEXT("Spine")});
	FKelBodyData R;
	float Total = 0;
	UKelDM_BpFuncLib::EndParseJsonToBodydataV2(R, Total);
	// The highest index decides the total, not the last to arrive: (3 - 1) * Frame.
	EXPECT_EQ(Total, float(2 * Frame));
	EXPECT_EQ(R.totalTime, Total);
	ASSERT_EQ(R.names, (TArray<FString>{TEXT("Hips"), TEXT("Spine")}));
	ASSERT_EQ(R.curves[0].Keys.Num(), 3);
	// The curve is sorted by time although the frames came as 3, 1, 2, whereas frameRotations
	// keeps the arrival order. The same index therefore does not mean the same frame in the two.
	for (int32 J = 0; J < 3; ++J)
		EXPECT_EQ(R.curves[0].Keys[J].Time, At(J));
	// Arrival order 3, 1, 2: the rotation's Y is the document's x.
	ASSERT_EQ(R.frameRotations[0].Num(), 3);
	// Entries 0, 1 and 2 hold the turns 0.3, 0.1 and 0.2, so the order by size is entry 0, then 2,
	// then 1.
	EXPECT_GT(R.frameRotations[0][0].Y, R.frameRotations[0][2].Y);
	EXPECT_GT(R.frameRotations[0][2].Y, R.frameRotations[0][1].Y);
	EXPECT_THAT(R.frameRotations[1][0], QuatNear(FQuat(0, 1, 0, 0), 0));
	EXPECT_EQ(R.hipsPosCurve.GetNumKeys(), 3);
	// The document position (0.01, 1, 0.02) becomes (2, 1, 100), as in the whole form; curves 0
	// and 2 are its X and Z.
	EXPECT_FLOAT_EQ(R.hipsPosCurve.FloatCurves[0].Keys[0].Value, 2.0f);
	EXPECT_FLOAT_EQ(R.hipsPosCurve.FloatCurves[2].Keys[0].Value, 100.0f);

	// A second End gives the same content; frames after it keep adding; a
	// bone list with two spellings of one name lists it once.
	FKelBodyData Again;
	UKelDM_BpFuncLib::EndParseJsonToBodydataV2(Again, Total);
	EXPECT_EQ(KelMotionReference::DescribeDifference(R, Again), "");
	UKelDM_BpFuncLib::ParseJsonToBodydataV2(FString::FromUtf8(BodyFrameDoc(4, 0.5)), Bones);
	UKelDM_BpFuncLib::EndParseJsonToBodydataV2(Again, Total);
	EXPECT_EQ(Again.names.Num(), 2);
	EXPECT_EQ(Again.frameRotations[0].Num(), 5); // "Hips" and "hips" each add the frame's rotation
	// Both spellings write at the same time, 3 * Frame, so the curve gains one key (3 + 1) while
	// the rotation list gains two entries (3 + 2).
	EXPECT_EQ(Again.curves[0].Keys.Num(), 4);
	EXPECT_EQ(Total, float(3 * Frame));
}

// The bone table is kept between streams only for the same names letter for
// letter: a list that differs in case names the record's bones its own way.
TEST_F(MotionParse, StreamedBodyNamesFollowEachStreamsOwnSpelling)
{
	// Each pass starts a new stream whose bone list differs from the one before only in letter
	// case. A table wrongly carried over would show the previous spelling.
	for (const TCHAR* Spelling : {TEXT("Hips"), TEXT("HIPS"), TEXT("hips")})
	{
		UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
		UKelDM_BpFuncLib::ParseJsonToBodydataV2(FString::FromUtf8(BodyFrameDoc(1, 0.1)), {FString(Spelling)});
		FKelBodyData R;
		float Total = 0;
		UKelDM_BpFuncLib::EndParseJsonToBodydataV2(R, Total);
		ASSERT_EQ(R.names.Num(), 1);
		// The comparison must be case sensitive: FString's == ignores case and would accept any of
		// the three spellings.
		EXPECT_TRUE(R.names[0].Equals(Spelling, ESearchCase::CaseSensitive)) << R.names[0];
	}
}

TEST_F(MotionParse, StreamAndArrayFormsGiveTheSameBodyRecord)
{
	const TArray<FString> Bones = {TEXT("Hips"), TEXT("Spine"), TEXT("Head")};
	std::string Array = "[";
	UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
	// Both forms get the same frames in the same order. The order matters because frameRotations
	// lists frames as they arrive.
	for (int32 Index : {3, 1, 2})
	{
		const std::string Doc = BodyFrameDoc(Index, 0.2 * Index);
		UKelDM_BpFuncLib::ParseJsonToBodydataV2(FString::FromUtf8(Doc), Bones);
		// Index 3 comes first in the loop, so it is the one without a leading comma.
		Array += (Index == 3 ? "" : ",") + Doc;
	}
	Array += "]";
	FKelBodyData Streamed, FromArray;
	float StreamedTotal = 0, ArrayTotal = 0;
	UKelDM_BpFuncLib::EndParseJsonToBodydataV2(Streamed, StreamedTotal);
	UKelDM_BpFuncLib::ParseJsonToBodydataV2Response(FString::FromUtf8(Array), Bones, FromArray, ArrayTotal);
	EXPECT_EQ(KelMotionReference::DescribeDifference(Streamed, FromArray), "");
	EXPECT_EQ(StreamedTotal, ArrayTotal);
	// "Head" never had data: listed, with an empty rotation list and curve.
	ASSERT_EQ(FromArray.names.Num(), 3);
	EXPECT_TRUE(FromArray.frameRotations[2].IsEmpty());
	EXPECT_TRUE(FromArray.curves[2].Keys.IsEmpty());
}

TEST_F(MotionParse, BodyFramesWithoutUsableDataAddNothingOfIt)
{
	const TArray<FString> Bones = {TEXT("Hips")};
	// Names is 0 when the frame is refused for its index, and 1 when it is accepted, even if no
	// value in it was usable. Rotations counts those of the first bone.
	struct FCase
	{
		const char* Doc;
		int32 Names, Rotations, Positions;
		// In these cases a position alone leaves the total at 0, and only the one frame whose Hips
		// rotation is taken raises it: index 3.7 is cut to 3, giving 2 * Frame. In the last case
		// the later "rot" replaces the earlier one and names only Spine, so Hips gets nothing.
		float Total;
	} const Cases[] = {
	    {R"({"pos": {"Hips": [1, 2, 3]}, "rot": {"Hips": [0, 0, 0, 1]}})", 0, 0, 0, 0.0f},            // no frameIndex
	    {R"({"frameIndex": 0, "rot": {"Hips": [0, 0, 0, 1]}})", 0, 0, 0, 0.0f},                       // index 0
	    {R"({"frameIndex": "2", "rot": {"Hips": [0, 0, 0, 1]}})", 0, 0, 0, 0.0f},                     // not a number
	    {R"({"frameIndex": -1, "rot": {"Hips": [0, 0, 0, 1]}})", 0, 0, 0, 0.0f},                      // negative
	    {R"({"frameIndex": 3, "pos": {"Hips": [1, 2]}, "rot": {"Hips": [0, 0, 1]}})", 1, 0, 0, 0.0f}, // short arrays
	    {R"({"frameIndex": 3, "pos": {"Hips": [1, 2, 3]}, "rot": {}})", 1, 0, 1, 0.0f},               // bone missing
	    {R"({"frameIndex": 3.7, "rot": {"HIPS": [0, 0, 0, 1]}})", 1, 1, 0, float(2 * Frame)},         // truncated index
	    {R"({"frameIndex": 3, "rot": {"Hips": [0, 0, 0, 1]}, "rot": {"Spine": [0, 0, 0, 1]}})", 1, 0, 0, 0.0f},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Doc);
		const FOutcome Out = RunForm(EForm::BodyFrame, EEntry::Utf8, Case.Doc, Bones);
		EXPECT_EQ(Out.Body.names.Num(), Case.Names);
		EXPECT_EQ(Out.Body.frameRotations.Num(), Case.Names);
		EXPECT_EQ(Out.Body.curves.Num(), Case.Names);
		if (Case.Names > 0)
		{
			EXPECT_EQ(Out.Body.frameRotations[0].Num(), Case.Rotations);
		}
		EXPECT_EQ(Out.Body.hipsPosCurve.GetNumKeys(), Case.Positions);
		EXPECT_EQ(Out.TotalTime, Case.Total);
		EXPECT_TRUE(AllEntriesAgree(EForm::BodyFrame, Case.Doc, Bones));
	}
}

// ---- Face ----

TEST_F(MotionParse, FaceWholeScalesClampsAndKeysFrames)
{
	// The row 0, 1, ... 59 is longer than the 51 face slots, and each value equals its slot
	// number, so a shifted slot would show.
	std::string Sixty = "[";
	for (int32 J = 0; J < 60; ++J)
		Sixty += std::string(J ? "," : "") + std::to_string(J);
	Sixty += "]";
	const std::string Doc = "[[50, 150, -20, 100, \"x\", 1e300]," + Sixty + ", 7]";
	for (EEntry Entry : {EEntry::Text, EEntry::Utf8})
	{
		const FOutcome Out = RunForm(EForm::FaceWhole, Entry, Doc, {});
		const FKelFaceData& R = Out.Face;
		EXPECT_EQ(R.names, KelHuman_Skeleton().faceCurveNames);
		ASSERT_EQ(R.frameValues.Num(), 51);
		ASSERT_EQ(R.curves.Num(), 51);
		// The whole form counts array entries: two rows and the stray 7 make 3 * Frame. Streamed
		// frames differ, as their total is the time of the highest index.
		EXPECT_EQ(R.totalTime, float(3 * Frame));
		// Scales in float, as the whole form does. The comparisons are exact, so the expected
		// value has to take the same arithmetic path.
		auto P = [](int32 V) { return float(V) * 0.01f; };
		// Each list holds one value per row. The first row shows 50 scaled to 0.5, 150 and 1e300
		// clamped to 1, -20 clamped to 0, and the text "x" read as 0.
		EXPECT_EQ(R.frameValues[0], (TArray<float>{0.5f, 0.0f}));
		EXPECT_EQ(R.frameValues[1], (TArray<float>{1.0f, P(1)}));
		EXPECT_EQ(R.frameValues[2], (TArray<float>{0.0f, P(2)}));
		EXPECT_EQ(R.frameValues[3], (TArray<float>{1.0f, P(3)}));
		EXPECT_EQ(R.frameValues[4], (TArray<float>{0.0f, P(4)}));
		EXPECT_EQ(R.frameValues[5], (TArray<float>{1.0f, P(5)}));
		EXPECT_EQ(R.frameValues[50].Num(), 1); // slots past 50 ignored, frame 3 is no array
		// The entry 7 counts towards the total time but adds no key, so there are two keys and not
		// three.
		ASSERT_EQ(R.curves[1].GetNumKeys(), 2);
		EXPECT_EQ(R.curves[1].GetKeys()[1].Time, At(1));
	}
	const FOutcome Recommend = RunForm(EForm::FaceWholeRecommend, EEntry::Utf8, Doc, {});
	EXPECT_TRUE(Recommend.Face.names.IsEmpty());
	EXPECT_EQ(Recommend.TotalTime, float(3 * Frame));
	EXPECT_EQ(Recommend.Face.frameValues[1], (TArray<float>{1.0f, float(1) * 0.01f}));

	// An empty array is a valid document with no frames, so the record is written with its names
	// and 51 empty slots.
	const FOutcome Empty = RunForm(EForm::FaceWhole, EEntry::Utf8, "[]", {});
	EXPECT_EQ(Empty.Face.names.Num(), 51);
	EXPECT_EQ(Empty.Face.frameValues.Num(), 51);
	EXPECT_EQ(Empty.Face.totalTime, 0.0f);
}

TEST_F(MotionParse, StreamedFaceFramesAndTheArrayForm)
{
	// Builds a face frame whose slot J holds Index * 10 + J % 3, so the value tells which frame it
	// came from: slot 0 of frame 3 is 30, stored as 0.3.
	auto Doc = [](int32 Index, int32 Values)
	{
		std::string S = "{\"frameIndex\":" + std::to_string(Index) + ",\"bs\":[";
		for (int32 J = 0; J < Values; ++J)
			S += std::string(J ? "," : "") + std::to_string(Index * 10 + J % 3);
		return S + "]}";
	};
	UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
	std::string Array = "[";
	for (int32 Index : {3, 1, 2})
	{
		UKelDM_BpFuncLib::ParseJsonToFacedataV2(FString::FromUtf8(Doc(Index, 52)));
		Array += (Index == 3 ? "" : ",") + Doc(Index, 52);
	}
	Array += "]";
	FKelFaceData Streamed;
	float Total = 0;
	UKelDM_BpFuncLib::EndParseJsonToFacedataV2(Streamed, Total);
	EXPECT_EQ(Total, float(2 * Frame));
	EXPECT_TRUE(Streamed.names.IsEmpty());
	// The stream makes room for all 52 values sent, while the array form below stays at 51 slots.
	ASSERT_EQ(Streamed.frameValues.Num(), 52);
	// Values are listed in arrival order 3, 1, 2, hence 0.3, 0.1, 0.2; the curve keys checked
	// below are in time order.
	EXPECT_EQ(Streamed.frameValues[0], (TArray<float>{0.3f, float(10 * 0.01), float(20 * 0.01)}));
	EXPECT_EQ(Streamed.frameValues[51].Num(), 3);
	ASSERT_EQ(Streamed.curves[0].GetNumKeys(), 3);
	for (int32 J = 0; J < 3; ++J)
		EXPECT_EQ(Streamed.curves[0].GetKeys()[J].Time, At(J));

	FKelFaceData FromArray;
	float ArrayTotal = 0;
	KelMotion::ParseJsonToFacedataV2Response(std::string_view(Array), FromArray, ArrayTotal);
	EXPECT_EQ(ArrayTotal, Total);
	ASSERT_EQ(FromArray.frameValues.Num(), 51); // the 52nd value is dropped
	for (int32 Slot = 0; Slot < 51; ++Slot)
	{
		EXPECT_EQ(FromArray.frameValues[Slot], Streamed.frameValues[Slot]);
		EXPECT_EQ(FromArray.curves[Slot].GetKeys(), Streamed.curves[Slot].GetKeys());
	}

	// End twice: equal content, different ids.
	FKelFaceData Again;
	// Puts at least a millisecond between the two End calls before their ids are compared. The
	// content comparison must pass although the ids differ, so it does not take them into account.
	std::this_thread::sleep_for(std::chrono::milliseconds(1));
	UKelDM_BpFuncLib::EndParseJsonToFacedataV2(Again, Total);
	EXPECT_EQ(KelMotionReference::DescribeDifference(Again, Streamed), "");
	EXPECT_NE(Again.id, Streamed.id);
}

TEST_F(MotionParse, FaceFrameValuesScaleInDoubleAndClamp)
{
	// Only the first entry is a usable frame. The number 5, the object without a frameIndex and
	// the one with index 0 are skipped, so every checked list has a single value.
	const FOutcome Out = RunForm(
	    EForm::FaceFrameArray, EEntry::Utf8,
	    R"([{"frameIndex": 1, "bs": [50, 150, -20, 100, "x", 33.3]}, 5, {"bs": [1]}, {"frameIndex": 0, "bs": [1]}])",
	    {});
	const FKelFaceData& R = Out.Face;
	EXPECT_EQ(R.frameValues[0], (TArray<float>{0.5f}));
	EXPECT_EQ(R.frameValues[1], (TArray<float>{1.0f}));
	EXPECT_EQ(R.frameValues[2], (TArray<float>{0.0f}));
	EXPECT_EQ(R.frameValues[3], (TArray<float>{1.0f}));
	EXPECT_EQ(R.frameValues[4], (TArray<float>{0.0f}));
	// The scaling is done in double and rounded to float once, unlike the float product of the
	// whole form.
	EXPECT_EQ(R.frameValues[5], (TArray<float>{float(33.3 * 0.01)}));
	// The only accepted frame has index 1, which lies at time 0.
	EXPECT_EQ(Out.TotalTime, 0.0f);
}

TEST_F(MotionParse, FaceFramesBeforeTheFirstBeginOnlyRaiseTheTotalTime)
{
	// Needs a process in which no face stream has begun (ctest runs every
	// test in its own process).
	FKelFaceData R;
	// Starts at a value End would not give, so the 0 tested below must have been written by End.
	float Total = -1;
	UKelDM_BpFuncLib::EndParseJsonToFacedataV2(R, Total);
	// The face stream's state lasts as long as the process. If another test has left slots or time
	// in it, the condition cannot be set up any more, so the test is skipped and does not fail.
	if (!R.frameValues.IsEmpty() || Total != 0.0f)
		GTEST_SKIP() << "a face stream has begun in this process";
	// No Begin has made any slots, so the value 10 has nowhere to go, yet index 5 still moves the
	// total to (5 - 1) * Frame.
	UKelDM_BpFuncLib::ParseJsonToFacedataV2(TEXT("{\"frameIndex\": 5, \"bs\": [10]}"));
	UKelDM_BpFuncLib::EndParseJsonToFacedataV2(R, Total);
	EXPECT_TRUE(R.frameValues.IsEmpty());
	EXPECT_TRUE(R.curves.IsEmpty());
	EXPECT_EQ(Total, float(4 * Frame));
}

TEST_F(MotionParse, ControlRigValuesAreUnscaledAndNamed)
{
	// Rows are frames and columns are curves. All three documents must give the same record,
	// whether the names come before the data, after it, or replace an earlier list of another
	// length.
	const char* const Docs[] = {
	    R"({"curve_names": ["a", "b"], "curve_data": [[10, 20], [30, 40, 50]]})",
	    R"({"curve_data": [[10, 20], [30, 40, 50]], "curve_names": ["a", "b"]})", // names after data
	    R"({"curve_names": ["x"], "curve_data": [[10, 20], [30, 40, 50]], "CURVE_NAMES": ["a", "b"]})",
	};
	for (const char* Doc : Docs)
	{
		SCOPED_TRACE(Doc);
		const FOutcome Out = RunForm(EForm::FaceControlRig, EEntry::Utf8, Doc, {});
		EXPECT_EQ(Out.Face.names, (TArray<FString>{TEXT("a"), TEXT("b")}));
		// The rows [10, 20] and [30, 40, 50] are turned into one list per curve. Two names allow
		// two columns, so the 50 is dropped.
		EXPECT_EQ(Out.Face.frameValues, (TArray<TArray<float>>{{10.0f, 30.0f}, {20.0f, 40.0f}}));
		EXPECT_EQ(Out.Face.curves[1].GetKeys()[1], FRichCurveKey(At(1), 40.0f));
		EXPECT_EQ(Out.Face.totalTime, float(2 * Frame));
		EXPECT_TRUE(AllEntriesAgree(EForm::FaceControlRig, Doc, {}));
	}
	// The name 1 is not text and becomes an empty name that keeps its column. 1e39 does not fit a
	// float and "x" is no number, so both read as 0; the entry 3 is no row and adds no values, but
	// still counts as a frame in the total.
	const FOutcome Odd = RunForm(EForm::FaceControlRig, EEntry::Utf8,
	                             R"({"curve_names": [1, "b"], "curve_data": [[1e39, "x"], 3]})", {});
	EXPECT_EQ(Odd.Face.names, (TArray<FString>{TEXT(""), TEXT("b")}));
	EXPECT_EQ(Odd.Face.frameValues, (TArray<TArray<float>>{{0.0f}, {0.0f}}));
	EXPECT_EQ(Odd.Face.totalTime, float(2 * Frame));
}

// Arrays and objects nest 1024 deep whatever the innermost holds; 1025 is
// refused, at the root of every document kind and below a member.
TEST_F(MotionParse, NestingOf1024IsReadAnd1025Refused)
{
	// N containers of one kind, the innermost holding Inner (or being the
	// empty container itself when Inner is empty).
	auto Nest = [](size_t N, bool bObjects, const std::string& Inner)
	{
		const std::string Open = bObjects ? "{\"k\":" : "[";
		const std::string Close = bObjects ? "}" : "]";
		// An empty innermost container is itself one level, so it needs one wrapper fewer. For N =
		// 3, "[[[]]]" and "[[[1]]]" both count as three deep.
		const size_t Around = Inner.empty() ? N - 1 : N;
		std::string Text;
		for (size_t I = 0; I < Around; ++I)
			Text += Open;
		Text += Inner.empty() ? (bObjects ? "{}" : "[]") : Inner;
		for (size_t I = 0; I < Around; ++I)
			Text += Close;
		return Text;
	};
	for (const bool bObjects : {false, true})
		for (const std::string Inner : {"1", "", "\"s\""})
			for (const size_t Depth : {size_t(1024), size_t(1025)})
			{
				const std::string Text = Nest(Depth, bObjects, Inner);
				// Picks a form that accepts this kind of root, so that only the depth can decide
				// between reading and refusing.
				const EForm Form = bObjects ? EForm::FaceControlRig : EForm::FaceWhole;
				const bool bExpected = Depth == 1024;
				for (EEntry Entry : {EEntry::Text, EEntry::Utf8, EEntry::Engine})
					EXPECT_EQ(RunForm(Form, Entry, Text, {}).Changed(), bExpected)
					    << (bObjects ? "objects" : "arrays") << " around '" << Inner << "', depth " << Depth;
				// One level lower, below a member of a body document.
				const std::string Body = "{\"curves\":" + Nest(Depth - 1, bObjects, Inner) + "}";
				// The body's own braces add the level taken off by Depth - 1, so the whole text is
				// again exactly Depth deep and the same limit applies.
				EXPECT_EQ(RunForm(EForm::BodyWhole, EEntry::Utf8, Body, {}).Changed(), bExpected)
				    << "in a body, depth " << Depth;
			}
}

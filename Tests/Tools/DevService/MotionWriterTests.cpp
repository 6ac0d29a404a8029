// The writers of given motion the service's documents go through: the
// exact text of the whole forms, and what the module's parsers read of it.
#include "MotionDocument.h"
#include "MotionWriter.h"

#include <gtest/gtest.h>

using namespace KelMotionGen;

namespace
{
// A small motion with awkward contents is written out and checked in two ways: against the exact
// text, and through ReadMotion, which has to recover names, keys and rotations from that text.
// TwoBones is the input of both tests, so changing it means changing the expected text as well. It
// holds a negative zero, names that need JSON escapes, and bones with different numbers of keys.
FBodyMotion TwoBones()
{
	FBodyMotion Motion;
	Motion.TotalTime = 2.0 / 30.0;
	Motion.Curves = {{"Hips", "Root/Hips", {{0.0, 0.0, 0.0, 1.0}, {0.0, 0.6, 0.0, 0.8}}},
	                 {"Odd\"Bone\\", "a\tb", {{-0.0, 0.0, 0.0, 1.0}}}};
	Motion.RootPositions = {{0.0, 0.95, 0.0}, {0.125, 1.0, -0.5}};
	return Motion;
}
} // namespace

TEST(MotionWriter, WritesTheWholeFormsInFixedNotation)
{
	// At three digits the total time 2/30 = 0.0667 becomes 0.067, and -0.0 keeps its sign.
	EXPECT_EQ(WriteBodyWhole(TwoBones(), 3),
	          "{\"totalTime\":0.067,\"curves\":["
	          "{\"name\":\"Hips\",\"path\":\"Root/Hips\",\"rotas\":[{\"x\":0.000,\"y\":0.000,\"z\":0.000,\"w\":1.000},"
	          "{\"x\":0.000,\"y\":0.600,\"z\":0.000,\"w\":0.800}]},"
	          "{\"name\":\"Odd\\\"Bone\\\\\",\"path\":\"a\\tb\",\"rotas\":[{\"x\":-0.000,\"y\":0.000,\"z\":0.000,"
	          "\"w\":1.000}]}],"
	          "\"Hips\":{\"name\":\"Hips\",\"path\":\"Hips\",\"pos\":[{\"x\":0.000,\"y\":0.950,\"z\":0.000},"
	          "{\"x\":0.125,\"y\":1.000,\"z\":-0.500}]}}");
	// An empty motion still has every member, and zero digits leave out the decimal point.
	EXPECT_EQ(WriteBodyWhole(FBodyMotion{}, 0), "{\"totalTime\":0,\"curves\":[],\"Hips\":{\"name\":\"Hips\","
	                                            "\"path\":\"Hips\",\"pos\":[]}}");

	const std::vector<std::vector<double>> Face = {{0.0, 12.345, 100.0}, {}, {99.999}};
	// Rounding may carry through the whole number: 99.999 becomes 100.00. The empty frame keeps
	// its place as [].
	EXPECT_EQ(WriteFaceWhole(Face, 2), "[[0.00,12.35,100.00],[],[100.00]]");
	EXPECT_EQ(WriteFaceWhole(Face, 0), "[[0,12,100],[],[100]]");
	EXPECT_EQ(WriteFaceWhole({}, 6), "[]");
	// Out-of-range digit counts are clamped.
	EXPECT_EQ(WriteFaceWhole({{0.5}}, -3), "[[0]]");
	EXPECT_EQ(WriteFaceWhole({{0.5}}, 40), "[[0.50000000000000000]]");
}

TEST(MotionWriter, TheModuleReadsTheBodyAsGiven)
{
	const KelMotionView::FDocumentRecords Doc = KelMotionView::ReadMotion(WriteBodyWhole(TwoBones(), 6));
	ASSERT_EQ(Doc.Form, KelMotionView::EMotionForm::BodyWhole) << Doc.Error;
	ASSERT_EQ(Doc.Body.names.Num(), 2);
	EXPECT_EQ(Doc.Body.names[1].ToUtf8(), "Odd\"Bone\\");
	ASSERT_EQ(Doc.Body.curves[0].Keys.Num(), 2);
	ASSERT_EQ(Doc.Body.curves[1].Keys.Num(), 1);
	// The second key: a turn of 2 * asin(0.6) about the service's Y axis.
	const FQuat4d& Q = Doc.Body.curves[0].Keys[1].Value;
	// Signs are dropped because q and -q are the same rotation.
	EXPECT_NEAR(std::abs(Q.W), 0.8, 1e-6);
	// The turn is about a single axis, so this sum is 0.6 whichever axis the reader maps it to.
	EXPECT_NEAR(std::abs(Q.X) + std::abs(Q.Y) + std::abs(Q.Z), 0.6, 1e-6);
	EXPECT_FALSE(Doc.Body.hipsPosCurve.FloatCurves[0].Keys.IsEmpty());
}

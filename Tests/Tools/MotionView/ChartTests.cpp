// Charts: known motions drawn, the PNG read back, and the curves' pixels
// found where their values put them.
#include "MotionChart.h"
#include "ViewTestSupport.h"

#include <cairo.h>

#include <cmath>
#include <memory>

using namespace KelViewTest;

namespace
{
constexpr double Frame = 0.03333333333333333;

class FPng
{
public:
	explicit FPng(const std::string& Path) : Surface(cairo_image_surface_create_from_png(Path.c_str())) {}
	~FPng() { cairo_surface_destroy(Surface); }
	FPng(const FPng&) = delete;
	FPng& operator=(const FPng&) = delete;

	bool Valid() const { return cairo_surface_status(Surface) == CAIRO_STATUS_SUCCESS; }
	int Width() const { return cairo_image_surface_get_width(Surface); }
	int Height() const { return cairo_image_surface_get_height(Surface); }
	std::array<int, 3> At(int X, int Y) const
	{
		const unsigned char* Row = cairo_image_surface_get_data(Surface) + Y * cairo_image_surface_get_stride(Surface);
		const uint32 Pixel = reinterpret_cast<const uint32*>(Row)[X];
		return {int((Pixel >> 16) & 0xFF), int((Pixel >> 8) & 0xFF), int(Pixel & 0xFF)};
	}
	// Some pixel within Radius of (X, Y) of nearly the colour.
	bool Near(double X, double Y, const std::array<uint8, 3>& Colour, int Radius = 2) const
	{
		for (int Dy = -Radius; Dy <= Radius; ++Dy)
			for (int Dx = -Radius; Dx <= Radius; ++Dx)
			{
				const int Px = int(std::floor(X)) + Dx, Py = int(std::floor(Y)) + Dy;
				if (Px < 0 || Py < 0 || Px >= Width() || Py >= Height())
					continue;
				const std::array<int, 3> C = At(Px, Py);
				if (std::abs(C[0] - Colour[0]) <= 40 && std::abs(C[1] - Colour[1]) <= 40 &&
				    std::abs(C[2] - Colour[2]) <= 40)
					return true;
			}
		return false;
	}

private:
	cairo_surface_t* Surface;
};

// Three curves over 2 s: a ramp from 0 to 100 percent, a constant 20
// percent, and a quick small wiggle around 70 percent (the busiest).
FKelFaceData KnownFace()
{
	FKelFaceData Face;
	for (const char* Name : {"Ramp", "Flat", "Wiggle"})
	{
		Face.names.Add(FString::FromUtf8(Name));
		Face.curves.AddDefaulted();
		Face.frameValues.AddDefaulted();
	}
	for (int32 J = 0; J <= 60; ++J)
	{
		const float T = float(J * Frame);
		Face.curves[0].UpdateOrAddKey(J / 60.0f, T);
		Face.curves[1].UpdateOrAddKey(0.2f, T);
		Face.curves[2].UpdateOrAddKey(0.7f + ((J % 2) ? 0.03f : -0.03f), T);
	}
	return Face;
}

// One bone turning about its Y axis at 90 degrees a second for 1 s; a
// second bone at rest.
FKelBodyData KnownBody()
{
	FKelBodyData Body;
	Body.names = {TEXT("LeftArm"), TEXT("Head")};
	Body.curves.SetNum(2);
	Body.frameRotations.SetNum(2);
	for (int32 J = 0; J <= 30; ++J)
	{
		const double Half = (90.0 * J / 30.0) * 3.14159265358979323846 / 360.0;
		Body.curves[0].UpdateOrAddKey(float(J * Frame), FQuat4d(0, std::sin(Half), 0, std::cos(Half)), 1e-4f);
		Body.curves[1].UpdateOrAddKey(float(J * Frame), FQuat4d::Identity, 1e-4f);
	}
	return Body;
}
// Every suite of this executable draws charts; their font caches go at the
// end, so that the leak checker sees only what the charts themselves hold.
class FChartCaches : public ::testing::Environment
{
public:
	void TearDown() override { ReleaseChartCaches(); }
};
const ::testing::Environment* const ChartCaches = ::testing::AddGlobalTestEnvironment(new FChartCaches);
} // namespace

TEST(Chart, FaceCurvesLieWhereTheirValuesSay)
{
	KelTest::FScopedTempDir Dir;
	FChart Chart = FaceChart(KnownFace());
	ASSERT_EQ(Chart.Series.size(), 3u);
	EXPECT_EQ(Chart.YMin, 0.0);
	EXPECT_EQ(Chart.YMax, 100.0);
	EXPECT_EQ(BusiestSeries(Chart, 3), (std::vector<int32>{2, 0, 1}));
	Chart.Labelled = 2; // the flat curve goes grey

	const std::string Path = Dir / "face.png";
	std::string Error;
	ASSERT_TRUE(RenderChart(Chart, Path, Error, 800, 400)) << Error;
	const FPng Png(Path);
	ASSERT_TRUE(Png.Valid());
	EXPECT_EQ(Png.Width(), 800);
	EXPECT_EQ(Png.Height(), 400);

	const FChartLayout L = LayoutChart(Chart, 800, 400);
	EXPECT_DOUBLE_EQ(L.XMax, float(60 * Frame));
	const std::array<uint8, 3> Ramp = SeriesColour(1), Wiggle = SeriesColour(0), Grey = {200, 200, 200};
	for (const double T : {0.1, 0.5, 1.0, 1.5, 1.9})
	{
		SCOPED_TRACE(T);
		const double Percent = 100.0 * T / (60 * Frame);
		EXPECT_TRUE(Png.Near(L.X(T), L.Y(Percent), Ramp));
		EXPECT_FALSE(Png.Near(L.X(T), L.Y(Percent) - 15, Ramp));
		EXPECT_FALSE(Png.Near(L.X(T), L.Y(Percent) + 15, Ramp));
		EXPECT_TRUE(Png.Near(L.X(T), L.Y(20.0), Grey, 1));
		EXPECT_TRUE(Png.Near(L.X(T), L.Y(70.0), Wiggle, 4));
		EXPECT_FALSE(Png.Near(L.X(T), L.Y(40.0), Wiggle, 4));
	}
}

TEST(Chart, BodyAnglesInDegreesOverSeconds)
{
	KelTest::FScopedTempDir Dir;
	const FChart Chart = BodyChart(KnownBody());
	EXPECT_EQ(Chart.YMax, 90.0);
	ASSERT_EQ(Chart.Series.size(), 2u);
	EXPECT_NEAR(Chart.Series[0].Values[15], 45.0f, 1e-4f);
	EXPECT_EQ(Chart.Series[0].Label, "LeftArm");

	const std::string Path = Dir / "body.png";
	std::string Error;
	ASSERT_TRUE(RenderChart(Chart, Path, Error)) << Error;
	const FPng Png(Path);
	ASSERT_EQ(Png.Width(), DefaultChartWidth);
	ASSERT_EQ(Png.Height(), DefaultChartHeight);
	const FChartLayout L = LayoutChart(Chart, DefaultChartWidth, DefaultChartHeight);
	for (const double T : {0.05, 0.3, 0.5, 0.9})
	{
		SCOPED_TRACE(T);
		EXPECT_TRUE(Png.Near(L.X(T), L.Y(90.0 * T / (30 * Frame)), SeriesColour(0)));
		EXPECT_TRUE(Png.Near(L.X(T), L.Y(0.0) - 1, SeriesColour(1)));
		EXPECT_FALSE(Png.Near(L.X(T), L.Y(90.0 * T / (30 * Frame)) - 20, SeriesColour(0)));
	}
}

TEST(Chart, SvgByExtensionAndRefusals)
{
	KelTest::FScopedTempDir Dir;
	const FChart Chart = FaceChart(ReadFace(KelMotionGen::FaceWhole(Gen(120))));
	std::string Error;
	ASSERT_TRUE(RenderChart(Chart, Dir / "face.SVG", Error)) << Error;
	const std::string Svg = KelTest::ReadFileBytes(Dir / "face.SVG");
	EXPECT_EQ(Svg.rfind("<?xml", 0), 0u);
	EXPECT_NE(Svg.find("<svg"), std::string::npos);
	EXPECT_NE(Svg.find("width=\"1200pt\""), std::string::npos);

	EXPECT_FALSE(RenderChart(Chart, Dir / "face.jpg", Error));
	EXPECT_NE(Error.find(".png or .svg"), std::string::npos);
	EXPECT_FALSE(RenderChart(Chart, Dir / "missing/face.png", Error));
	EXPECT_NE(Error.find("missing/face.png"), std::string::npos);
	EXPECT_FALSE(RenderChart(Chart, Dir / "missing/face.svg", Error));
	EXPECT_FALSE(RenderChart(Chart, Dir / "small.png", Error, 100, 100));
	EXPECT_TRUE(RenderChart(FChart(), Dir / "empty.png", Error)) << Error;
}

// The control rig's values are unscaled: the axis spans them.
TEST(Chart, ControlRigAxisSpansItsValues)
{
	const FChart Chart = FaceChart(ReadFace(KelMotionGen::FaceControlRig(Gen(90))), false);
	EXPECT_EQ(Chart.Series.size(), 12u);
	EXPECT_EQ(Chart.Series[0].Label, "CTRL_L_eye_blink");
	float Min = 0, Max = 0;
	for (const FChartSeries& S : Chart.Series)
		for (const float V : S.Values)
		{
			Min = std::min(Min, V);
			Max = std::max(Max, V);
		}
	EXPECT_LE(Chart.YMin, Min);
	EXPECT_GE(Chart.YMax, Max);
	EXPECT_LT(Chart.YMax - Chart.YMin, 2.0 * (Max - Min) + 1.0);
}

TEST(Chart, ATwinCurveSharesItsTwinsLegendLine)
{
	FChart Chart;
	const auto Series = [](const char* Label, float Slope)
	{
		FChartSeries S;
		S.Label = Label;
		for (int I = 0; I < 30; ++I)
		{
			S.Times.push_back(float(I * Frame));
			S.Values.push_back(Slope * float(I % 7));
		}
		return S;
	};
	// Mirrored pairs that move alike, and a quieter curve of its own.
	Chart.Series = {Series("LeftForeArm", 3.0f),   Series("RightForeArm", 3.0f), Series("EyeBlinkLeft", 2.0f),
	                Series("EyeBlinkRight", 2.0f), Series("Head", 1.0f),         Series("Spine", 0.5f)};
	Chart.Labelled = 3;
	EXPECT_EQ(BusiestSeries(Chart, 3), (std::vector<int32>{0, 2, 4}));
	EXPECT_EQ(LegendLabel(Chart, 0), "Left/RightForeArm");
	EXPECT_EQ(LegendLabel(Chart, 2), "EyeBlinkLeft/Right");
	EXPECT_EQ(LegendLabel(Chart, 4), "Head");
	Chart.Series[5] = Series("Spine", 1.0f); // the same line as Head, no common part
	EXPECT_EQ(LegendLabel(Chart, 4), "Head = Spine");
	Chart.Series.push_back(Series("LeftHand", 3.0f)); // a third alike
	EXPECT_EQ(LegendLabel(Chart, 0), "Left/RightForeArm +1");
}

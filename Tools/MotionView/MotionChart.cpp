#include "MotionChart.h"

#include "AsciiCase.h"
#include "KelHuman_Skeleton.h"
#include "MotionFiles.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <numeric>

namespace KelMotionView
{
namespace
{
constexpr double MarginLeft = 72, MarginRight = 220, MarginTop = 44, MarginBottom = 56;
constexpr double MinXMax = 0.03333333333333333;

// Tableau-like palette: distinct at a glance, and from the grey of the rest.
constexpr std::array<uint8, 3> Palette[] = {
    {31, 119, 180},  {255, 127, 14}, {44, 160, 44},   {214, 39, 40},
    {148, 103, 189}, {140, 86, 75},  {227, 119, 194}, {23, 190, 207},
};
constexpr double Grey = 200.0 / 255.0;

// A step of 1, 2 or 5 times a power of ten giving about Count ticks.
double NiceStep(double Span, int32 Count)
{
	if (!(Span > 0.0))
		return 1.0;
	const double Raw = Span / Count;
	const double Magnitude = std::pow(10.0, std::floor(std::log10(Raw)));
	const double N = Raw / Magnitude;
	return (N < 1.5 ? 1.0 : N < 3.0 ? 2.0 : N < 7.0 ? 5.0 : 10.0) * Magnitude;
}

double Busyness(const FChartSeries& S)
{
	double Sum = 0.0;
	for (size_t I = 1; I < S.Values.size(); ++I)
	{
		const double Step = std::fabs(double(S.Values[I]) - double(S.Values[I - 1]));
		if (std::isfinite(Step))
			Sum += Step;
	}
	return Sum;
}

std::string TickText(double V, double Step)
{
	char Buffer[32];
	const int Decimals = Step >= 1.0 ? 0 : int(std::ceil(-std::log10(Step) - 1e-9));
	std::snprintf(Buffer, sizeof(Buffer), "%.*f", Decimals, std::fabs(V) < Step * 1e-6 ? 0.0 : V);
	return Buffer;
}

void SetColour(cairo_t* C, const std::array<uint8, 3>& Rgb)
{
	cairo_set_source_rgb(C, Rgb[0] / 255.0, Rgb[1] / 255.0, Rgb[2] / 255.0);
}

void Text(cairo_t* C, double X, double Y, const std::string& S, double Size, double AlignX, double AlignY,
          bool bBold = false)
{
	cairo_select_font_face(C, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
	                       bBold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size(C, Size);
	cairo_text_extents_t E;
	cairo_text_extents(C, S.c_str(), &E);
	cairo_move_to(C, X - E.x_bearing - AlignX * E.width, Y - E.y_bearing - AlignY * E.height);
	cairo_show_text(C, S.c_str());
}

void Polyline(cairo_t* C, const FChartLayout& L, const FChartSeries& S)
{
	bool bPen = false;
	for (size_t I = 0; I < S.Times.size() && I < S.Values.size(); ++I)
	{
		const double V = S.Values[I];
		if (!std::isfinite(V))
		{
			bPen = false;
			continue;
		}
		if (bPen)
			cairo_line_to(C, L.X(S.Times[I]), L.Y(V));
		else
			cairo_move_to(C, L.X(S.Times[I]), L.Y(V));
		bPen = true;
	}
	if (S.Times.size() == 1 && std::isfinite(S.Values[0]))
		cairo_line_to(C, L.X(S.Times[0]) + 1.0, L.Y(S.Values[0]));
	cairo_stroke(C);
}

void Draw(cairo_t* C, const FChart& Chart, int32 Width, int32 Height)
{
	const FChartLayout L = LayoutChart(Chart, Width, Height);
	cairo_set_source_rgb(C, 1, 1, 1);
	cairo_paint(C);

	// Grid and tick labels.
	cairo_set_line_width(C, 1.0);
	const double XStep = NiceStep(L.XMax, 10);
	const double YStep = NiceStep(L.YMax - L.YMin, 8);
	for (double T = 0.0; T <= L.XMax * (1 + 1e-9); T += XStep)
	{
		const double X = std::round(L.X(T)) + 0.5;
		cairo_set_source_rgb(C, 0.92, 0.92, 0.92);
		cairo_move_to(C, X, L.Top);
		cairo_line_to(C, X, L.Bottom);
		cairo_stroke(C);
		cairo_set_source_rgb(C, 0.2, 0.2, 0.2);
		Text(C, X, L.Bottom + 6, TickText(T, XStep), 12, 0.5, 0.0);
	}
	for (double V = std::ceil(L.YMin / YStep - 1e-9) * YStep; V <= L.YMax + YStep * 1e-9; V += YStep)
	{
		const double Y = std::round(L.Y(V)) + 0.5;
		cairo_set_source_rgb(C, 0.92, 0.92, 0.92);
		cairo_move_to(C, L.Left, Y);
		cairo_line_to(C, L.Right, Y);
		cairo_stroke(C);
		cairo_set_source_rgb(C, 0.2, 0.2, 0.2);
		Text(C, L.Left - 6, Y, TickText(V, YStep), 12, 1.0, 0.5);
	}

	// Frame, then the series: the rest in grey beneath, the busiest on top of each other in
	// reverse rank so that the busiest is drawn last.
	const std::vector<int32> Busiest = BusiestSeries(Chart, Chart.Labelled);
	// Labelled: a highlighted series or a twin under one.
	std::vector<bool> bLabelled(Chart.Series.size(), false);
	for (const int32 I : Busiest)
		for (size_t J = 0; J < Chart.Series.size(); ++J)
			if (int32(J) == I || SameCurve(Chart.Series[size_t(I)], Chart.Series[J]))
				bLabelled[J] = true;
	cairo_set_source_rgb(C, 0.2, 0.2, 0.2);
	cairo_set_line_width(C, 1.0);
	cairo_rectangle(C, L.Left + 0.5, L.Top + 0.5, L.Right - L.Left - 1, L.Bottom - L.Top - 1);
	cairo_stroke(C);
	// Lines at the ends of the value range stay whole, over the frame.
	cairo_save(C);
	cairo_rectangle(C, L.Left + 1, L.Top - 2, L.Right - L.Left - 2, L.Bottom - L.Top + 4);
	cairo_clip(C);
	cairo_set_line_join(C, CAIRO_LINE_JOIN_ROUND);
	cairo_set_line_width(C, 1.0);
	cairo_set_source_rgb(C, Grey, Grey, Grey);
	for (size_t I = 0; I < Chart.Series.size(); ++I)
		if (!bLabelled[I])
			Polyline(C, L, Chart.Series[I]);
	cairo_set_line_width(C, 2.0);
	for (size_t Rank = Busiest.size(); Rank-- > 0;)
	{
		SetColour(C, SeriesColour(int32(Rank)));
		Polyline(C, L, Chart.Series[size_t(Busiest[Rank])]);
	}
	cairo_restore(C);

	// Titles and legend.
	cairo_set_source_rgb(C, 0.2, 0.2, 0.2);
	Text(C, L.Left, 14, Chart.Title, 16, 0.0, 0.0, true);
	Text(C, (L.Left + L.Right) / 2, L.Bottom + 28, "time (s)", 13, 0.5, 0.0);
	cairo_save(C);
	cairo_translate(C, 18, (L.Top + L.Bottom) / 2);
	cairo_rotate(C, -std::numbers::pi / 2);
	Text(C, 0, 0, Chart.YLabel, 13, 0.5, 0.5);
	cairo_restore(C);

	double Y = L.Top + 8;
	const double X = L.Right + 16;
	for (size_t Rank = 0; Rank < Busiest.size(); ++Rank, Y += 19)
	{
		SetColour(C, SeriesColour(int32(Rank)));
		cairo_set_line_width(C, 3.0);
		cairo_move_to(C, X, Y);
		cairo_line_to(C, X + 22, Y);
		cairo_stroke(C);
		cairo_set_source_rgb(C, 0.1, 0.1, 0.1);
		Text(C, X + 30, Y, LegendLabel(Chart, Busiest[Rank]), 12, 0.0, 0.5);
	}
	const size_t Others = size_t(std::count(bLabelled.begin(), bLabelled.end(), false));
	if (Others > 0)
	{
		cairo_set_source_rgb(C, Grey, Grey, Grey);
		cairo_set_line_width(C, 1.0);
		cairo_move_to(C, X, Y);
		cairo_line_to(C, X + 22, Y);
		cairo_stroke(C);
		cairo_set_source_rgb(C, 0.35, 0.35, 0.35);
		Text(C, X + 30, Y, std::to_string(Others) + " others, quieter", 12, 0.0, 0.5);
	}
	if (Chart.Series.empty())
	{
		cairo_set_source_rgb(C, 0.5, 0.5, 0.5);
		Text(C, (L.Left + L.Right) / 2, (L.Top + L.Bottom) / 2, "no data", 14, 0.5, 0.5);
	}
}

std::string FaceName(const FKelFaceData& Face, int32 Slot, const KelHuman_Skeleton& Skeleton)
{
	if (Slot < Face.names.Num() && !Face.names[Slot].IsEmpty())
		return Face.names[Slot].ToUtf8();
	if (Slot < Skeleton.faceCurveNames.Num())
		return Skeleton.faceCurveNames[Slot].ToUtf8();
	return "slot " + std::to_string(Slot);
}
} // namespace

FChart FaceChart(const FKelFaceData& Face, bool bPercent)
{
	const KelHuman_Skeleton Skeleton;
	FChart Chart;
	Chart.YLabel = bPercent ? "weight (percent)" : "control value";
	double Min = 0.0, Max = bPercent ? 100.0 : 0.0;
	for (int32 I = 0; I < Face.curves.Num(); ++I)
	{
		FChartSeries S;
		S.Label = FaceName(Face, I, Skeleton);
		for (const FRichCurveKey& K : Face.curves[I].GetKeys())
		{
			S.Times.push_back(K.Time);
			S.Values.push_back(bPercent ? K.Value * 100.0f : K.Value);
			if (!bPercent && std::isfinite(K.Value))
			{
				Min = std::min(Min, double(K.Value));
				Max = std::max(Max, double(K.Value));
			}
		}
		Chart.Series.push_back(std::move(S));
	}
	if (!bPercent)
	{
		if (Max - Min <= 0.0)
			Max = Min + 1.0;
		const double Step = NiceStep(Max - Min, 8);
		Min = std::floor(Min / Step) * Step;
		Max = std::ceil(Max / Step) * Step;
	}
	Chart.YMin = Min;
	Chart.YMax = Max;
	char Title[160];
	std::snprintf(Title, sizeof(Title), "Face motion: %d curves over %.1f s", Face.curves.Num(),
	              double(LayoutChart(Chart, DefaultChartWidth, DefaultChartHeight).XMax));
	Chart.Title = Title;
	return Chart;
}

FChart BodyChart(const FKelBodyData& Body)
{
	FChart Chart;
	Chart.YLabel = "rotation angle (degrees)";
	double Max = 0.0;
	for (int32 I = 0; I < Body.curves.Num(); ++I)
	{
		FChartSeries S;
		S.Label = I < Body.names.Num() ? Body.names[I].ToUtf8() : "bone " + std::to_string(I);
		for (const FKelQuatCurveKey& K : Body.curves[I].Keys)
		{
			const double W = std::min(1.0, std::fabs(K.Value.W));
			const double Degrees = 2.0 * std::acos(W) * 180.0 / std::numbers::pi;
			S.Times.push_back(K.Time);
			S.Values.push_back(float(Degrees));
			if (std::isfinite(Degrees))
				Max = std::max(Max, Degrees);
		}
		Chart.Series.push_back(std::move(S));
	}
	const double Step = NiceStep(std::max(Max, 10.0), 8);
	Chart.YMin = 0.0;
	Chart.YMax = std::min(180.0, std::max(10.0, std::ceil(Max / Step - 1e-9) * Step));
	char Title[160];
	std::snprintf(Title, sizeof(Title), "Body motion: rotation of %d bones over %.1f s", Body.curves.Num(),
	              double(LayoutChart(Chart, DefaultChartWidth, DefaultChartHeight).XMax));
	Chart.Title = Title;
	return Chart;
}

FChartLayout LayoutChart(const FChart& Chart, int32 Width, int32 Height)
{
	FChartLayout L;
	L.Left = MarginLeft;
	L.Top = MarginTop;
	L.Right = Width - MarginRight;
	L.Bottom = Height - MarginBottom;
	double XMax = MinXMax;
	for (const FChartSeries& S : Chart.Series)
		for (const float T : S.Times)
			if (std::isfinite(T))
				XMax = std::max(XMax, double(T));
	L.XMax = XMax;
	L.YMin = Chart.YMin;
	L.YMax = Chart.YMax > Chart.YMin ? Chart.YMax : Chart.YMin + 1.0;
	return L;
}

std::vector<int32> BusiestSeries(const FChart& Chart, int32 Count)
{
	std::vector<int32> Order(Chart.Series.size());
	std::iota(Order.begin(), Order.end(), 0);
	std::vector<double> Score;
	for (const FChartSeries& S : Chart.Series)
		Score.push_back(Busyness(S));
	std::stable_sort(Order.begin(), Order.end(),
	                 [&Score](int32 A, int32 B) { return Score[size_t(A)] > Score[size_t(B)]; });
	std::vector<int32> Picked;
	for (const int32 I : Order)
	{
		if (int32(Picked.size()) >= Count)
			break;
		const bool bTwin =
		    std::any_of(Picked.begin(), Picked.end(),
		                [&](int32 P) { return SameCurve(Chart.Series[size_t(P)], Chart.Series[size_t(I)]); });
		if (!bTwin)
			Picked.push_back(I);
	}
	return Picked;
}

bool SameCurve(const FChartSeries& A, const FChartSeries& B)
{
	return A.Times == B.Times && A.Values == B.Values;
}

std::string LegendLabel(const FChart& Chart, int32 Index)
{
	const FChartSeries& Series = Chart.Series[size_t(Index)];
	const std::string& Mine = Series.Label;
	const auto IsCapital = [](char C) { return C >= 'A' && C <= 'Z'; };
	// Mine and Other as one name, "" when they have no common part at a
	// capital; Shared: the common part's length.
	const auto Pair = [&](const std::string& Other, size_t& Shared) -> std::string
	{
		size_t Head = 0;
		while (Head < Mine.size() && Head < Other.size() && Mine[Head] == Other[Head])
			++Head;
		while (Head > 0 && !(Head < Mine.size() && IsCapital(Mine[Head])))
			--Head;
		size_t Tail = 0;
		while (Tail < Mine.size() - Head && Tail < Other.size() - Head &&
		       Mine[Mine.size() - 1 - Tail] == Other[Other.size() - 1 - Tail])
			++Tail;
		while (Tail > 0 && !IsCapital(Mine[Mine.size() - Tail]))
			--Tail;
		Shared = Head + Tail;
		if (Shared == 0)
			return "";
		return Mine.substr(0, Head + (Mine.size() - Head - Tail)) + "/" +
		       Other.substr(Head, Other.size() - Head - Tail) + Mine.substr(Mine.size() - Tail);
	};
	std::vector<std::string> Twins;
	for (size_t I = 0; I < Chart.Series.size(); ++I)
		if (int32(I) != Index && SameCurve(Series, Chart.Series[I]))
			Twins.push_back(Chart.Series[I].Label);
	if (Twins.empty())
		return Mine;
	// The twin that shares most of the name (Left/RightHand before LeftFoot).
	std::string Best;
	size_t BestShared = 0;
	for (const std::string& Twin : Twins)
	{
		size_t Shared = 0;
		const std::string Joined = Pair(Twin, Shared);
		if (Shared > BestShared)
		{
			Best = Joined;
			BestShared = Shared;
		}
	}
	std::string Label = Best.empty() ? Mine + " = " + Twins[0] : Best;
	if (Twins.size() > 1)
		Label += " +" + std::to_string(Twins.size() - 1);
	return Label;
}

std::array<uint8, 3> SeriesColour(int32 Rank)
{
	constexpr int32 N = int32(sizeof(Palette) / sizeof(Palette[0]));
	return Palette[size_t(((Rank % N) + N) % N)];
}

bool RenderChart(const FChart& Chart, const std::string& Path, std::string& Error, int32 Width, int32 Height)
{
	const std::string Name = KelToolsText::AsciiLowered(Path);
	const bool bSvg = Name.ends_with(".svg");
	if (!bSvg && !Name.ends_with(".png"))
	{
		Error = Path + ": a chart is written as .png or .svg";
		return false;
	}
	if (Width < 320 || Height < 200)
	{
		Error = "a chart needs at least 320 x 200 pixels";
		return false;
	}
	// Drawn into memory, then saved whole: a failed write leaves the old
	// file as it was.
	std::string Bytes;
	const cairo_write_func_t Append = [](void* Closure, const unsigned char* Data, unsigned int Length)
	{
		static_cast<std::string*>(Closure)->append(reinterpret_cast<const char*>(Data), Length);
		return CAIRO_STATUS_SUCCESS;
	};
	using FSurface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
	using FContext = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
	FSurface Surface(bSvg ? cairo_svg_surface_create_for_stream(Append, &Bytes, Width, Height)
	                      : cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height),
	                 &cairo_surface_destroy);
	if (cairo_surface_status(Surface.get()) != CAIRO_STATUS_SUCCESS)
	{
		Error = Path + ": " + cairo_status_to_string(cairo_surface_status(Surface.get()));
		return false;
	}
	{
		FContext Context(cairo_create(Surface.get()), &cairo_destroy);
		Draw(Context.get(), Chart, Width, Height);
		if (cairo_status(Context.get()) != CAIRO_STATUS_SUCCESS)
		{
			Error = Path + ": " + cairo_status_to_string(cairo_status(Context.get()));
			return false;
		}
	}
	cairo_status_t Status = CAIRO_STATUS_SUCCESS;
	if (bSvg)
	{
		cairo_surface_finish(Surface.get());
		Status = cairo_surface_status(Surface.get());
	}
	else
		Status = cairo_surface_write_to_png_stream(Surface.get(), Append, &Bytes);
	if (Status != CAIRO_STATUS_SUCCESS)
	{
		Error = Path + ": " + cairo_status_to_string(Status);
		return false;
	}
	return WriteTextFile(Path, Bytes, Error);
}
void ReleaseChartCaches()
{
	cairo_debug_reset_static_data();
	FcFini();
}
} // namespace KelMotionView

// Charts of a motion, drawn with cairo into a PNG or an SVG file: one line
// per facial curve (its weight in percent over time) or per bone (its
// rotation angle over time), time in seconds along the bottom.
//
// FChart holds the series; FaceChart and BodyChart build one from a record
// from the curves' keys (times in seconds, ascending):
//  - face: weight x 100 for the percent forms (Y from 0 to 100); the
//    control rig's values as they are (bPercent false; Y over their range,
//    widened to include 0). Series are named by the record's names, else by
//    faceCurveNames (slots past 51: "slot N");
//  - body: the rotation angle 2 acos(|W|) in degrees of each bone's keys
//    (Y from 0 to the largest angle rounded up to a tick, at most 180),
//    named as the record names them.
//
// The busiest series (the largest sum of the absolute steps between
// neighbouring values; ties to the earlier series) are drawn in the colours
// of SeriesColour(0), SeriesColour(1), ... and named in a legend right of
// the plot, the busiest first; at most FChart::Labelled of them. A series
// that is another's exact twin (the same times and values: a mirrored
// bone's angle, the left and right of a symmetric face curve) lies under it
// and takes no place of its own: the legend names both on one line
// ("Left/RightForeArm", "EyeBlinkLeft/Right"). All the others are thin
// light-grey lines beneath, counted in the legend.
//
// Geometry (LayoutChart): the plot area is the image less fixed margins
// (left 72, right 220, top 44, bottom 56 pixels); X maps [0, XMax] linearly
// onto it, XMax the latest time of any series (at least 1/30 s); Y maps
// [YMin, YMax] onto it bottom to top. A value v at time t is drawn through
// the point (Layout.X(t), Layout.Y(v)) in cairo's pixel coordinates (the
// pixel (i, j) covers [i, i+1] x [j, j+1]); lines are clipped to the plot's
// width and 2 pixels beyond its top and bottom, so that a line at either
// end of the value range shows whole.
//
// RenderChart writes by the path's extension, ".png" or ".svg" (letter
// case ignored), drawing into memory and saving with WriteTextFile
// (MotionFiles.h: an atomic save); any other extension, a size below
// 320 x 200, a failure of cairo or of the save (a folder that does not
// exist, say) returns false with Error set, an older file left whole. Text uses cairo's "sans-serif" face; without
// fonts lines still draw.
#pragma once

#include "KelBodyData.h"
#include "KelFaceData.h"

#include <array>
#include <string>
#include <vector>

namespace KelMotionView
{
struct FChartSeries
{
	std::string Label;
	std::vector<float> Times;
	std::vector<float> Values;
};

struct FChart
{
	std::string Title;
	std::string YLabel;
	std::vector<FChartSeries> Series;
	double YMin = 0.0;
	double YMax = 1.0;
	int32 Labelled = 6;
};

struct FChartLayout
{
	double Left = 0, Top = 0, Right = 0, Bottom = 0;
	double XMax = 1.0;
	double YMin = 0.0, YMax = 1.0;

	double X(double Time) const { return Left + Time / XMax * (Right - Left); }
	double Y(double Value) const { return Bottom - (Value - YMin) / (YMax - YMin) * (Bottom - Top); }
};

constexpr int32 DefaultChartWidth = 1200;
constexpr int32 DefaultChartHeight = 600;

FChart FaceChart(const FKelFaceData& Face, bool bPercent = true);
FChart BodyChart(const FKelBodyData& Body);

FChartLayout LayoutChart(const FChart& Chart, int32 Width, int32 Height);
// Series indices by busyness, the busiest first, at most Count; a twin of
// one already taken is passed over.
std::vector<int32> BusiestSeries(const FChart& Chart, int32 Count);
// Whether A and B draw the same line (equal times and values).
bool SameCurve(const FChartSeries& A, const FChartSeries& B);
// The legend's name of series Index with its twins: with the twin whose
// name it shares most of, the common part once and the differing parts
// split at capitals ("Left/RightHand"), else the names joined by " = ";
// more twins are counted ("Left/RightHandIndex2 +2").
std::string LegendLabel(const FChart& Chart, int32 Index);
// RGB of the series of busyness rank Rank (0 the busiest); ranks beyond the
// palette wrap around.
std::array<uint8, 3> SeriesColour(int32 Rank);

bool RenderChart(const FChart& Chart, const std::string& Path, std::string& Error, int32 Width = DefaultChartWidth,
                 int32 Height = DefaultChartHeight);

// Frees the process-wide caches cairo and fontconfig keep for drawing text,
// which would otherwise live until the process ends (a leak checker reports
// them). Call it once, after the last chart, with no chart being drawn.
void ReleaseChartCaches();
} // namespace KelMotionView

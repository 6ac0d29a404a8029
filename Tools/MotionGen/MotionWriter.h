// KelMotionGen's writers of given motion: the whole body and face documents
// (the forms MotionGen.h calls BodyWhole and FaceWhole) for frames a caller
// has computed, where the generator writes motion of its own. The
// development service writes the documents it serves through these.
//
// Text: compact UTF-8 JSON, members in the order below, every number in
// fixed notation with Decimals digits after the point ("%.*f"; 0 gives
// whole numbers, "-0.000000" stays as printf writes it). Decimals is
// clamped to [0, 17]. Names and paths are written as given, JSON-escaped.
//  - Body: {"totalTime": T, "curves": [{"name", "path", "rotas":
//    [{"x","y","z","w"}, ...]}, ...], "<hips name>": {"name", "path",
//    "pos": [{"x","y","z"}, ...]}}; the curves may hold different numbers
//    of frames.
//  - Face: [[v, ...], ...], one array per frame, each as long as given.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace KelMotionGen
{
// One bone's curve: its rotations (x, y, z, w) frame by frame.
struct FBoneCurve
{
	std::string Name;
	std::string Path;
	std::vector<std::array<double, 4>> Rotations;
};

struct FBodyMotion
{
	double TotalTime = 0.0;
	std::vector<FBoneCurve> Curves;
	// The root's member: its key (also its "name"), its path and its
	// positions (x, y, z) frame by frame.
	std::string RootName = "Hips";
	std::string RootPath = "Hips";
	std::vector<std::array<double, 3>> RootPositions;
};

std::string WriteBodyWhole(const FBodyMotion& Motion, int32_t Decimals);
// Frames[f][c]: curve c's value in frame f.
std::string WriteFaceWhole(const std::vector<std::vector<double>>& Frames, int32_t Decimals);
} // namespace KelMotionGen

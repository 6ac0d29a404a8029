// KelMotionView: the kelutils commands that look at and hand on a motion
// (inspect, plot, export), as functions a command line or a test calls, and
// WriteAll, which writes the charts and both exports of a fetched motion.
//
// The Run* functions print what they did to Out and every failure to Err
// (one line each, the path first), and return the process exit status:
// 0 done (inspect: no error found), 1 an error found or a file that cannot
// be read, is not a motion of the kind asked for, or cannot be written.
//
// WriteAll(Body, Face, Folder) creates Folder (and its parents) and writes
// into it, replacing files of the same names:
//  - "body_chart.png": BodyChart of Body, when it has bones;
//  - "face_chart.png": FaceChart of Face, when it has curves (percent
//    weights, unless FaceIsControlRig);
//  - "motion.bvh": BvhText of Body;
//  - "motion.gltf": GltfText of Body with Face's curves as morph weights.
// It stops at the first failure; Files lists what was written until then.
#pragma once

#include "MotionChart.h"
#include "MotionDocument.h"
#include "MotionExport.h"
#include "MotionInspect.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace KelMotionView
{
struct FInspectArgs
{
	std::string Path;
	std::string AudioPath;
	bool bJson = false;
};
int32 RunInspect(const FInspectArgs& Args, std::ostream& Out, std::ostream& Err);

struct FPlotArgs
{
	std::string Path;
	std::string Output; // ".png" or ".svg"
	int32 Width = DefaultChartWidth;
	int32 Height = DefaultChartHeight;
};
int32 RunPlot(const FPlotArgs& Args, std::ostream& Out, std::ostream& Err);

struct FExportArgs
{
	std::string BodyPath;
	std::string BvhPath;  // empty: no BVH
	std::string GltfPath; // empty: no glTF
	std::string FacePath; // empty: no face morphs in the glTF
	EBoneNames Names = EBoneNames::DM;
};
// Needs at least one of BvhPath and GltfPath; FacePath only with GltfPath.
int32 RunExport(const FExportArgs& Args, std::ostream& Out, std::ostream& Err);

struct FWriteAllResult
{
	bool bOk = false;
	std::vector<std::string> Files;
	std::string Error;
};
FWriteAllResult WriteAll(const FKelBodyData& Body, const FKelFaceData& Face, const std::string& Folder,
                         bool FaceIsControlRig = false);
} // namespace KelMotionView

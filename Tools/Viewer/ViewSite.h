// FViewSite: everything the motion viewer's web server can answer, built
// once before the server starts and never changed while it runs. A request
// is answered only from this table, by its exact path: no part of a
// request's path is ever joined to a directory or opened, so nothing outside
// the table (parent steps, encoded or not, absolute paths, other files of
// the page's folder) can be read through the server.
//
// The table (BuildViewSite):
//  - "/" (index.html), "/viewer.js", "/viewer.css": the page, read from
//    PageDir (kelutils installs it in <bin>/../share/kelutils/viewer);
//  - "/three/...": the three.js files the page imports (ThreeFiles below),
//    read from PageDir's "three" folder, which the build fills from the npm
//    packages scripts/install-browser.sh installs;
//  - "/motion.glb": the body motion (and the face motion's curves as morph
//    weights) as binary glTF (GlbBytes, MotionExport.h), made in memory;
//  - "/motion.json": what the page shows beside the figure, one object:
//    {"fps": 30, "frames", "duration" (frames / 30 s, as inspect gives it),
//     "lastFrameTime" ((frames - 1) / 30 s, where the timeline ends),
//     "joints": [{"dm", "ue", "parent"}, ...] (tree order: the service's
//     and the mannequin's names, the parent's index or -1), "face" and
//     "audio" (whether served), "findings": [{"document" ("body" or
//     "face"), "severity", "check", "message", "frame" (FindingFrame)}]};
//    with --audio the body's findings include its length against the
//    audio's;
//  - "/body.json", "/face.json", "/speech.wav": the documents as given
//    (face and audio only when given).
// Every body is held in memory; files are read once, whole (ReadWholeFile:
// regular files only).
#pragma once

#include "MotionInspect.h"

#include <map>
#include <string>
#include <vector>

namespace KelViewer
{
struct FViewInputs
{
	std::string BodyPath;
	std::string FacePath;  // empty: no face
	std::string AudioPath; // empty: no audio
	std::string PageDir;
};

struct FViewResource
{
	std::string ContentType;
	std::string Body;
};

struct FViewSite
{
	std::map<std::string, FViewResource> Resources;

	// The resource at exactly Path; nullptr for any other path.
	const FViewResource* Find(const std::string& Path) const;
};

// The three.js files the page imports, as paths below PageDir/three and,
// with "/three/" in front, as the server's paths.
const std::vector<std::string>& ThreeFiles();

// The frame (from 0, at 30 fps) a finding names: "frame N" in whole
// documents, "frameIndex N" and the first number listed by
// "duplicate-frames" and "missing-frames" in frame documents (N - 1, as the
// parsers place frame N at (N - 1) / 30 s). -1 when it names none.
int64 FindingFrame(const KelMotionView::FFinding& Finding);

// False with Error ("<path>: <reason>") when a file cannot be read or the
// body document is not a body motion (or the face document not a face
// motion). Findings do not fail the build of the site: they are shown.
bool BuildViewSite(const FViewInputs& Inputs, FViewSite& Site, std::string& Error);
} // namespace KelViewer

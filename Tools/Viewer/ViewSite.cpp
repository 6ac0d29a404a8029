/*
 * Builds the table of answers in memory: BuildViewSite reads and checks the user's documents, then
 * the page and three.js, and last makes the glTF and the JSON summary from the parsed motions. It
 * fills a local table and hands it over only at the end, so a failure leaves the caller's site as
 * it was. Findings from the inspections go through AppendFindings, which asks FindingFrame for a
 * frame number, into the summary's single findings array.
 */
#include "ViewSite.h"

#include "HumanRig.h"
#include "JsonScan.h"
#include "MotionDocument.h"
#include "MotionExport.h"
#include "MotionFiles.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>

namespace KelViewer
{
using namespace KelMotionView;

using JsonScan::AppendQuoted;

namespace
{
// bFirst is carried from one call to the next, so that body and face findings share one array: the
// face's first finding gets a comma only if the body had one.
void AppendFindings(std::string& Out, const char* Document, const FInspectReport& Report, bool& bFirst)
{
	for (const FFinding& Finding : Report.Findings)
	{
		Out += bFirst ? "\n  " : ",\n  ";
		bFirst = false;
		Out += "{\"document\":";
		AppendQuoted(Out, Document);
		Out += ",\"severity\":";
		AppendQuoted(Out, SeverityToken(Finding.Severity));
		Out += ",\"check\":";
		AppendQuoted(Out, Finding.Check);
		Out += ",\"message\":";
		AppendQuoted(Out, Finding.Message);
		Out += ",\"frame\":" + std::to_string(FindingFrame(Finding)) + "}";
	}
}

// The whole number right after the first Word that is followed by a digit
// (and, for a Word that begins with a letter, starts a word); -1 when there
// is none.
int64 NumberAfter(const std::string& Text, std::string_view Word)
{
	// A match that fails the tests moves the search on by one byte. With the word "frame ", the
	// text "subframe 3, frame 7" gives 7: the first match follows a letter, so it starts no word.
	for (size_t At = Text.find(Word); At != std::string::npos; At = Text.find(Word, At + 1))
	{
		const bool bWordStart = At == 0 || !std::isalpha(static_cast<unsigned char>(Word[0])) ||
		                        !std::isalnum(static_cast<unsigned char>(Text[At - 1]));
		size_t Digit = At + Word.size();
		if (!bWordStart || Digit >= Text.size() || !std::isdigit(static_cast<unsigned char>(Text[Digit])))
			continue;
		int64 Value = 0;
		// Digits are taken only while Value is below 2^50, so one more step of times ten plus a
		// digit still fits in int64; a longer number is cut to its leading digits.
		for (; Digit < Text.size() && std::isdigit(static_cast<unsigned char>(Text[Digit])) && Value < (int64(1) << 50);
		     ++Digit)
			Value = Value * 10 + (Text[Digit] - '0');
		return Value;
	}
	return -1;
}

bool ReadInto(const std::string& Path, std::string& Bytes, std::string& Error)
{
	return ReadWholeFile(Path, Bytes, Error);
}

std::string MotionJson(const FKelBodyData& Body, const FKelFaceData* Face, bool bAudio,
                       const FInspectReport& BodyReport, const FInspectReport* FaceReport)
{
	const FHumanRig Dm(EBoneNames::DM);
	const FHumanRig Ue(EBoneNames::UE);
	const int32 Frames = CountFrames(Body);
	// The duration as inspect gives it (each frame lasts one frame's time);
	// the timeline runs from frame 0 to the last frame's time.
	std::string Out = "{\"fps\":30,\"frames\":" + std::to_string(Frames) + ",\"duration\":";
	char Number[32];
	std::snprintf(Number, sizeof Number, "%.9g", double(Frames) * FrameSeconds);
	Out += Number;
	Out += ",\"lastFrameTime\":";
	// 90 frames last 3 s, but the last one starts at 89/30 s. Without frames this is 0, not a
	// negative time.
	std::snprintf(Number, sizeof Number, "%.9g", Frames > 0 ? double(Frames - 1) * FrameSeconds : 0.0);
	Out += Number;
	Out += ",\"joints\":[";
	// One index serves both rigs, so they must list the same joints in the same order; Parent is
	// an index into this same array.
	for (size_t I = 0; I < Dm.Joints.size(); ++I)
	{
		Out += I == 0 ? "\n  {\"dm\":" : ",\n  {\"dm\":";
		AppendQuoted(Out, Dm.Joints[I].Name);
		Out += ",\"ue\":";
		AppendQuoted(Out, Ue.Joints[I].Name);
		Out += ",\"parent\":" + std::to_string(Dm.Joints[I].Parent) + "}";
	}
	Out += "],\n\"face\":";
	Out += Face ? "true" : "false";
	Out += ",\"audio\":";
	Out += bAudio ? "true" : "false";
	Out += ",\"findings\":[";
	bool bFirst = true;
	AppendFindings(Out, "body", BodyReport, bFirst);
	if (FaceReport)
		AppendFindings(Out, "face", *FaceReport, bFirst);
	Out += "]}\n";
	return Out;
}
} // namespace

// The pointer leads into the site's own map, so it is good only while the site lives and keeps
// that entry.
const FViewResource* FViewSite::Find(const std::string& Path) const
{
	const auto Found = Resources.find(Path);
	return Found == Resources.end() ? nullptr : &Found->second;
}

const std::vector<std::string>& ThreeFiles()
{
	static const std::vector<std::string> Files = {
	    "three.module.js",
	    "three.core.js",
	    "addons/controls/OrbitControls.js",
	    "addons/loaders/GLTFLoader.js",
	    "addons/utils/BufferGeometryUtils.js",
	    "addons/utils/SkeletonUtils.js",
	};
	return Files;
}

int64 FindingFrame(const FFinding& Finding)
{
	const std::string& M = Finding.Message;
	if (Finding.Check == "duplicate-frames" || Finding.Check == "missing-frames")
	{
		// A list such as ": 5, 6" gives 5 and so frame 4. The test for -1 comes before the clamp,
		// which would otherwise turn "no number" into frame 0.
		const int64 First = NumberAfter(M, ": ");
		return First < 0 ? -1 : std::max<int64>(0, First - 1);
	}
	// "frameIndex 12" counts from 1 and gives 11, while "frame 12" already counts from 0 and gives
	// 12.
	const int64 Index = NumberAfter(M, "frameIndex ");
	if (Index >= 0)
		return std::max<int64>(0, Index - 1);
	return NumberAfter(M, "frame ");
}

bool BuildViewSite(const FViewInputs& Inputs, FViewSite& Site, std::string& Error)
{
	FViewSite Out;
	struct FPageFile
	{
		const char* Served;
		const char* File;
		const char* Type;
	};
	// References to std::map entries stay valid while others are added, so BodyDoc can be used
	// after later insertions.
	FViewResource& BodyDoc = Out.Resources["/body.json"];
	BodyDoc.ContentType = "application/json";
	if (!ReadInto(Inputs.BodyPath, BodyDoc.Body, Error))
		return false;
	FDocumentRecords Body = ReadMotion(BodyDoc.Body);
	if (!Body.IsBody())
	{
		Error = Inputs.BodyPath + ": not a body motion" + (Body.Error.empty() ? "" : " (" + Body.Error + ")");
		return false;
	}
	FInspectOptions BodyOptions;
	BodyOptions.AudioPath = Inputs.AudioPath;
	const FInspectReport BodyReport = Inspect(BodyDoc.Body, Inputs.BodyPath, BodyOptions);

	// Declared outside the block because the glTF and the summary at the end still need the parsed
	// face and its report.
	FDocumentRecords Face;
	FInspectReport FaceReport;
	if (!Inputs.FacePath.empty())
	{
		FViewResource& FaceDoc = Out.Resources["/face.json"];
		FaceDoc.ContentType = "application/json";
		if (!ReadInto(Inputs.FacePath, FaceDoc.Body, Error))
			return false;
		Face = ReadMotion(FaceDoc.Body);
		if (!Face.IsFace())
		{
			Error = Inputs.FacePath + ": not a face motion" + (Face.Error.empty() ? "" : " (" + Face.Error + ")");
			return false;
		}
		FaceReport = Inspect(FaceDoc.Body, Inputs.FacePath);
	}
	if (!Inputs.AudioPath.empty())
	{
		FViewResource& Audio = Out.Resources["/speech.wav"];
		Audio.ContentType = "audio/wav";
		if (!ReadInto(Inputs.AudioPath, Audio.Body, Error))
			return false;
	}

	// The page and three.js last: what is wrong with the user's documents
	// is said first, whether or not the viewer's packages are installed.
	static const FPageFile Page[] = {
	    {"/", "index.html", "text/html; charset=utf-8"},
	    {"/viewer.js", "viewer.js", "text/javascript; charset=utf-8"},
	    {"/viewer.css", "viewer.css", "text/css; charset=utf-8"},
	};
	for (const FPageFile& File : Page)
		if (!ReadInto(Inputs.PageDir + "/" + File.File, Out.Resources[File.Served].Body, Error))
		{
			Error = "the viewer's page is missing: " + Error;
			return false;
		}
		else
			Out.Resources[File.Served].ContentType = File.Type;
	for (const std::string& File : ThreeFiles())
	{
		// File may hold subfolders, and the same text serves as path on disk and as path on the
		// server, so the page's relative imports match the folder's layout.
		FViewResource& R = Out.Resources["/three/" + File];
		R.ContentType = "text/javascript; charset=utf-8";
		if (!ReadInto(Inputs.PageDir + "/three/" + File, R.Body, Error))
		{
			Error = "three.js is not installed for the viewer (run scripts/install-browser.sh --page-only, then build "
			        "again; make view does both): " +
			        Error;
			return false;
		}
	}

	// A null FacePtr means "no face" from here on: no curves for the glTF, "face" false and no
	// face findings in the summary.
	const FKelFaceData* FacePtr = Inputs.FacePath.empty() ? nullptr : &Face.Face;
	Out.Resources["/motion.glb"] = {"model/gltf-binary", GlbBytes(Body.Body, FacePtr)};
	Out.Resources["/motion.json"] = {"application/json", MotionJson(Body.Body, FacePtr, !Inputs.AudioPath.empty(),
	                                                                BodyReport, FacePtr ? &FaceReport : nullptr)};
	Site = std::move(Out);
	return true;
}
} // namespace KelViewer

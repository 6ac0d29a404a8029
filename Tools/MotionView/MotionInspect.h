// Inspect: a report on one motion document, for people (ReportText) and for
// tools (ReportJson), with the findings that make it fail.
//
// The document is read twice: once raw (simdjson's DOM, member names
// ignoring ASCII case, the later of two spellings counting, as the module's
// parsers read them), for what the parsers smooth over (quaternion lengths
// before normalisation, percent values before clamping, frame numbers,
// elements of the wrong kind); and once by the module's parser of its form
// (ReadMotion), whose record gives the bone or curve count and totalTime.
//
// What is checked, with the check token of each finding and its severity:
//  - "document" (error): the file cannot be read, is not JSON, or has no
//    motion form (see MotionDocument.h). Nothing else is checked then.
//  - "frames" (error): the motion has no frame.
//  - Body forms, against KelHuman_Skeleton's tables (letter case ignored):
//    "missing-bones": a body bone (dmBody) absent is an error; of the 30
//    finger bones (dmHands) some absent is a warning, all absent a note (a
//    body-only motion); "unknown-bones" (error): names in neither dmTree
//    nor dmBodyForeArm1; "duplicate-bones" (error): a bone given twice;
//    "bone-frames" (error): a bone with more or fewer rotations than the
//    motion has frames (whole form), or absent from some frames (frame
//    form); "hips-position" (error): frames without a hips position.
//  - "quaternion-length" (error): rotations whose length before
//    normalisation is not within QuatLengthTolerance of 1 (zero and
//    non-finite ones included).
//  - Face forms: "value-range" (error): percent values outside 0 to 100
//    (whole and frame forms; control-rig values are unscaled and only
//    their range is reported); "missing-curves" (error): frames with fewer
//    values than the 51 curves of faceCurveNames (control rig: than
//    "curve_names"), the curves missing listed by name; "extra-values"
//    (warning): frames with values past the last slot (whole form past 51,
//    frame form past 52, control rig past the names), which the parsers
//    ignore; "duplicate-curves" (warning): a control-rig name given twice;
//    "unknown-curves" (note): control-rig names in neither facial table.
//  - "malformed" (error): elements of the wrong kind where a frame, a
//    rotation, a position, a number or a name belongs.
//  - Frame forms: "frame-index" (error): frames without a usable
//    "frameIndex" (missing, not a number, below 1 after truncation, or not
//    a whole number); "duplicate-frames" (error): a frame number given more
//    than once; "missing-frames" (error): numbers between 1 and the largest
//    that no frame carries.
//  - "total-time" (warning): a body document's "totalTime" more than half
//    a frame away from its frame count over 30.
//  - "audio" (with FInspectOptions::AudioPath): an unreadable or non-WAV
//    file is an error; the audio's duration against the motion's (frames
//    / 30 s): a difference above AudioErrorSeconds is an error, above
//    AudioWarningSeconds a warning.
//
// Frames: the whole forms count the longest list (rotations, positions,
// face frames); the frame forms the largest usable frame number. Frames are
// numbered from 0 in whole documents (their place in the list) and by their
// "frameIndex" in frame documents.
//
// Exit status for a command: 1 when Errors() > 0, else 0.
#pragma once

#include "MotionDocument.h"
#include "WavHeader.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace KelMotionView
{
constexpr double QuatLengthTolerance = 0.001;
constexpr double AudioWarningSeconds = 0.1;
constexpr double AudioErrorSeconds = 0.5;

enum class ESeverity : uint8
{
	Note,
	Warning,
	Error,
};

// "note", "warning", "error".
const char* SeverityToken(ESeverity Severity);

struct FFinding
{
	ESeverity Severity = ESeverity::Error;
	std::string Check;
	std::string Message;
};

struct FFrameRange
{
	int64 First = 0;
	int64 Last = 0;
};

struct FInspectOptions
{
	// A WAV file to hold the motion's duration against; empty for none.
	std::string AudioPath;
};

struct FInspectReport
{
	std::string File;
	EMotionForm Form = EMotionForm::Unknown;

	int64 Frames = 0;
	// Frames / 30.
	double Duration = 0.0;
	// What the module's parser made of it.
	int32 RecordTracks = 0; // bones or curve slots
	float RecordTotalTime = 0.0f;
	// A body document's own "totalTime" (NaN when absent).
	double DocumentTotalTime = std::numeric_limits<double>::quiet_NaN();

	// Body forms: bone names as found (document order), and against the
	// tables.
	std::vector<std::string> Bones;
	std::vector<std::string> MissingBones;
	std::vector<std::string> UnknownBones;

	// Face forms: curves every frame carries (whole and frame forms: of the
	// 51 of faceCurveNames; control rig: of "curve_names"), the names of
	// the control rig, and the names of the curves some frame lacks.
	int32 Curves = 0;
	std::vector<std::string> CurveNames;
	std::vector<std::string> MissingCurves;

	int64 Rotations = 0;
	int64 RotationsOffUnit = 0;
	double WorstLength = 1.0; // the length farthest from 1
	std::string WorstLengthAt;

	int64 Values = 0;
	int64 ValuesOutOfRange = 0;
	double MinValue = 0.0, MaxValue = 0.0;
	std::string FirstOutOfRangeAt;

	// Frame forms.
	int64 FramesWithoutIndex = 0;
	std::vector<int64> DuplicateFrames; // distinct numbers, ascending
	int64 MissingFrameCount = 0;
	std::vector<FFrameRange> MissingFrames;

	bool bAudio = false;
	std::string AudioFile;
	FWavInfo Audio;

	std::vector<FFinding> Findings;

	int32 Count(ESeverity Severity) const;
	int32 Errors() const { return Count(ESeverity::Error); }
	int32 Warnings() const { return Count(ESeverity::Warning); }
	int32 ExitStatus() const { return Errors() > 0 ? 1 : 0; }
};

// Label names the document in the report (a path, usually).
FInspectReport Inspect(std::string_view Utf8, const std::string& Label, const FInspectOptions& Options = {});
FInspectReport InspectFile(const std::string& Path, const FInspectOptions& Options = {});

// Lines of "label      text" for people, the findings last, then
// "result     OK: ..." or "result     FAILED: ...".
std::string ReportText(const FInspectReport& Report);
// One JSON object (and a line break) for tools:
//  {"file", "form" (FormToken), "frames", "duration", "recordTracks",
//   "recordTotalTime",
//   body forms: "documentTotalTime" (null when absent),
//     "bones": {"found", "missing", "unknown"} (arrays of names),
//     "rotations": {"read", "offUnit", "tolerance", "farthestLength",
//     "farthestAt"},
//   face forms: "curves": {"inEveryFrame", "names" (control rig), "missing"},
//     "values": {"read", "min", "max", "outOfRange"},
//   frame forms: "frameNumbers": {"withoutIndex", "duplicated": [n, ...],
//     "missingCount", "missing": [[first, last], ...]},
//   with audio: "audio": {"file", "valid", and when valid "duration",
//     "sampleRate", "channels", "formatTag", "difference" (audio minus
//     motion, seconds)},
//   "findings": [{"severity", "check", "message"}, ...], "errors",
//   "warnings"}
// Numbers that are not finite are written as null.
std::string ReportJson(const FInspectReport& Report);
} // namespace KelMotionView

// Motion documents as files: which of the service's forms a document has,
// and its motion record read by the module's own parsers.
//
// Forms (EMotionForm), told apart by the root and the members it holds
// (member names compared ignoring ASCII letter case, as the parsers do):
//  - BodyWhole: an object with "curves" (or with "Hips" but no
//    "frameIndex"): one body motion, bones' rotation lists and the hips'
//    position list;
//  - BodyFrames: an array of frame objects holding "rot" or "pos", or one
//    such frame object on its own;
//  - FaceWhole: an array whose first telling element is an array of
//    numbers (a frame of 51 percent values);
//  - FaceFrames: an array of frame objects holding "bs", or one on its own;
//  - FaceControlRig: an object with "curve_names" or "curve_data".
// In an array the first element that is an array or an object with one of
// those members decides; an array with no such element (empty, or only
// other kinds) has no form. Text that is not JSON has no form.
//
// ReadMotionFile reads the file with ReadWholeFile (MotionFiles.h: regular
// files only). Reading (ReadMotion) runs the module parser of the form, into a fresh
// record: ParseJsonToBodydata, ParseJsonToBodydataV2Response (with the
// bones the frames' "rot" objects name, in order of first appearance,
// letter case ignored), ParseJsonToFacedata, ParseJsonToFacedataV2Response
// (51 slots, unnamed) and ParseJsonToFaceControlRigData. A single frame
// object is read as an array of one. The body record of a face form and the
// face record of a body form stay default-constructed.
//
// Nothing here logs; every failure is a text in Error. Thread-safe: no state
// is shared between calls.
#pragma once

#include "KelBodyData.h"
#include "KelFaceData.h"
#include "MotionFiles.h"

#include <string>
#include <string_view>
#include <vector>

namespace KelMotionView
{
enum class EMotionForm : uint8
{
	Unknown,
	BodyWhole,
	BodyFrames,
	FaceWhole,
	FaceFrames,
	FaceControlRig,
};

// Stable token for tools: "unknown", "body-whole", "body-frames",
// "face-whole", "face-frames", "face-control-rig".
const char* FormToken(EMotionForm Form);
// For people: "body motion, whole document", ...
const char* FormTitle(EMotionForm Form);
bool IsBodyForm(EMotionForm Form);
bool IsFaceForm(EMotionForm Form);

struct FFormGuess
{
	EMotionForm Form = EMotionForm::Unknown;
	// The root is one frame object rather than an array of them.
	bool bSingleFrame = false;
	// Body frame forms: the bones the frames name.
	std::vector<std::string> FrameBones;
	// Why there is no form.
	std::string Error;
};

FFormGuess DetectForm(std::string_view Utf8);

// What ReadMotion reads from one document: its form and the module's
// records of it (the one of the other kind left empty).
struct FDocumentRecords
{
	EMotionForm Form = EMotionForm::Unknown;
	FKelBodyData Body;
	FKelFaceData Face;
	// Empty unless the file could not be read or has no form.
	std::string Error;

	bool IsBody() const { return IsBodyForm(Form); }
	bool IsFace() const { return IsFaceForm(Form); }
};

FDocumentRecords ReadMotion(std::string_view Utf8);
FDocumentRecords ReadMotionFile(const std::string& Path);
} // namespace KelMotionView

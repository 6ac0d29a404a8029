// KelMotionGen: deterministic motion documents as the motion service writes
// them, as UTF-8 text.
//
// The same options (Seed included) always give the same bytes. Motions are
// smooth: every bone turns along a slowly varying unit quaternion, the hips
// drift and sway, face values move between 0 and 100 percent. Numbers are
// printed with 9 to 17 significant digits (chosen per number).
//
// Forms:
//  - BodyWhole: {"totalTime", "curves": [{"name", "path", "rotas": [{x,y,z,w}]}],
//    "Hips": {"name", "path", "pos": [{x,y,z}]}};
//  - BodyFrames / BodyFrameArray: frame documents {"frameIndex" (from 1),
//    "pos": {"Hips": [x,y,z]}, "rot": {bone: [x,y,z,w], ...}}, one per
//    frame, or all of them in one array;
//  - FaceWhole: [[51 percent values], ...];
//  - FaceFrames / FaceFrameArray: {"frameIndex", "bs": [52 values]};
//  - FaceControlRig: {"curve_names": [...], "curve_data": [[...], ...]}.
//
// Spelling chooses how the same motion is written, as other services and
// serializers write it; the default is the generator's own (compact, or
// bPretty's random blanks), which the other options leave byte for byte:
//  - Indented / IndentedCrlf: a line break (LF, or CR LF) and a tab per
//    level before every member and element and before each closing
//    bracket, a blank after each colon;
//  - Exponent: compact, every number in exponent notation with the same
//    digits (-3.87800825e-01, 1.2345e-05), as printf-style serializers
//    write them;
//  - FewDigits: compact, numbers with at most 4 decimals (37.2845, 0.0,
//    100.0);
//  - Reordered: compact, the members of every object in reverse order;
//  - Blanks2 / Blanks4Crlf: as Indented, with two blanks per level and LF,
//    or four blanks per level and CR LF, as many serializers indent;
//  - NonAscii: compact, every key and string value with its first
//    character written as a \u escape ("\u006eame"), and each path with
//    raw UTF-8 characters of two, three and four bytes and \u escapes of
//    non-ASCII characters (a surrogate pair among them). Documents without
//    strings (the whole face form) are the compact ones.
//
// With Irregularity above 0 the documents stay well-formed JSON but break
// the expected shape at random places with that probability each: members
// missing, of another kind, in another letter case or given twice; frames
// out of order, repeated, without or with odd frame indices; arrays too
// short or too long; bone names in another case. Such documents exercise
// the parsers' neutral values and tie-breaks.
#pragma once

#include "KelHuman_Skeleton.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelMotionGen
{
enum class ESpelling
{
	Generator,
	Indented,
	IndentedCrlf,
	Exponent,
	FewDigits,
	Reordered,
	Blanks2,
	Blanks4Crlf,
	NonAscii
};

// The spellings' names ("generator", "indented", "crlf", "exponent",
// "few-digits", "reordered", "blanks-2", "blanks-4-crlf", "non-ascii"), and the spelling
// of a name (false when it names none).
const char* SpellingName(ESpelling Spelling);
bool SpellingOf(const std::string& Name, ESpelling& Out);

struct FOptions
{
	uint64_t Seed = 1;
	// Frames of the motion (30 per second).
	int32_t Frames = 1800;
	// Body bones: the first Bones names of BoneNames() (at most all of them).
	int32_t Bones = KelHumanNames::NumServiceBones;
	// Significant digits of printed numbers, chosen per number in [Min, Max].
	int32_t MinDigits = 9;
	int32_t MaxDigits = 17;
	// Probability of a shape break at each place that allows one.
	double Irregularity = 0.0;
	// Blanks and line breaks between tokens.
	bool bPretty = false;
	ESpelling Spelling = ESpelling::Generator;
};

// The service bone names: the body bones, then the finger joints
// (KelHuman_Skeleton.h's dmBody, then dmHands).
const std::vector<std::string>& BoneNames();
// The body bone names (dmBody: what callers pass as the bones to read).
std::vector<std::string> BodyBoneNames();

std::string BodyWhole(const FOptions& Options);
std::vector<std::string> BodyFrames(const FOptions& Options);
std::string BodyFrameArray(const FOptions& Options);
std::string FaceWhole(const FOptions& Options);
std::vector<std::string> FaceFrames(const FOptions& Options);
std::string FaceFrameArray(const FOptions& Options);
std::string FaceControlRig(const FOptions& Options);
} // namespace KelMotionGen

// KelDevMotion: the motion of a standing person who speaks a text, as the
// motion service would send it for that text: a speech audio file, a face
// motion document and a body motion document of one and the same length.
//
// Length. The text is timed as it would be spoken: every character takes
// its share (a letter 0.07 s, a blank 0.05 s, a comma or other pause mark
// 0.25 s, a sentence end 0.4 s), after a lead-in of 0.4 s and before a
// rest of 0.6 s; at least 1 s, at most 300 s. Frames = that time at 30
// per second, rounded up to a multiple of 3, so that the audio (16 kHz)
// has a whole number of samples: Frames / 30 s exactly, for all three.
//
// Body (the whole document form: "totalTime" = Frames / 30, "curves" with
// the 22 body bones then the 30 finger bones of KelHuman_Skeleton's dmBody
// and dmHands, "Hips" with the root position per frame). Rotations are
// local, in the service's frame (left-handed, Y up, metres; the figure
// faces +Z, its left at -X), against a T-pose rest (every rotation the
// identity) as the exports' rig has it (Tools/MotionView/HumanRig.h, which
// shows the motion mirrored into the readers' right-handed frame).
// The figure stands: hips 0.98 m over the floor, swaying a centimetre with
// its weight, legs straight but for a few degrees at the knee, feet flat
// and still; it breathes (the spine), looks about and nods with the speech
// (neck and head); its arms hang at its sides, elbows a little bent,
// fingers relaxed, and while it speaks it gestures now with one hand, now
// with the other or both (raising the upper arm forward, bending the
// elbow, turning the hand). Every joint stays well inside a person's range:
// knees and elbows bend one way only, by at most about 80 degrees here;
// the spine, neck and head turn by a few degrees.
//
// Face (the whole form: per frame the 51 curves of faceCurveNames, in
// percent): the jaw and lips follow the letters (open on vowels, rounded
// on o and u), the eyes blink every few seconds, the brows lift with the
// gestures, a light smile.
//
// Audio: a RIFF/WAVE file, PCM 16-bit, mono, 16 kHz: a voiced buzz whose
// loudness follows the same letters as the jaw, silent in the pauses.
//
// The same text always gives the same bytes. Texts are UTF-8; any byte
// sequence is accepted (a byte that starts no character adds no time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace KelDevMotion
{
constexpr int32_t FramesPerSecond = 30;
constexpr int32_t AudioSampleRate = 16000;

struct FSpeakingMotion
{
	int32_t Frames = 0;
	std::string Audio;
	std::string Face;
	std::string Body;
};

// Frames of the motion for Text (see the header comment).
int32_t FramesForText(std::string_view Text);
FSpeakingMotion MakeSpeakingMotion(std::string_view Text);
} // namespace KelDevMotion

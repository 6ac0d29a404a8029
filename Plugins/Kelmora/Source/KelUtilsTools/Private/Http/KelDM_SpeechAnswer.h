// KelDM_SpeechAnswer: the reader of a speech-synthesis answer, shared by the
// function library and the speech request object.

// ReadSpeechAnswer reads a speech-synthesis answer by the rules of
// UKelDM_BpFuncLib::TTS_ParseResponseJson, which is a thin door onto it:
//  - Text must be well-formed JSON with an object root, else false.
//  - "code" is read as a number (a missing or non-number member reads as 0),
//    truncated toward zero; only 200 succeeds. A value that is not finite or
//    lies outside the int32 range fails. On failure no output is written.
//  - On success the outputs receive "data"/"url", "data"/"faceUrl" and
//    "data"/"bodyUrl", in that order; a missing member (or a missing or
//    non-object "data") stores the empty string. The result is true.
// The function keeps no state and may be called from any thread; it writes
// no log lines of its own (the JSON layer warns about missing members).
#pragma once

#include "CoreMinimal.h"

namespace KelDM_Documents
{
// The result code of a successful speech-synthesis answer.
inline constexpr int32 SpeechSuccessCode = 200;

bool ReadSpeechAnswer(const FString& Text, FString& Audio, FString& Face, FString& Body);
} // namespace KelDM_Documents

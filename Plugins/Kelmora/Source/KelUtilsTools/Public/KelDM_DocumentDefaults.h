// KelDM_DocumentDefaults: the default settings of the service's motion
// request documents, the one source of them: the motion session's settings
// (FKelMotionSessionSettings) start from these values, and so do the
// document builders of the function library (UKelDM_BpFuncLib::
// MakeJsonTextBroadcastMotion, MakeJsonAnswerCollectMotion,
// MakeJsonVoiceBroadcastMotion), whose script defaults the header tool
// reads as literals only: their markup repeats these values, and the
// surface tests hold the two together.
//
// Constants only; any thread.
#pragma once

#include "CoreTypes.h"

namespace KelDM_Defaults
{
// ---- Voice ----
inline constexpr const TCHAR* AudioFormat = TEXT("wav");
inline constexpr const TCHAR* TtsVoiceName = TEXT("aixia");
inline constexpr int32 TtsSpeed = 50;
inline constexpr int32 TtsVolume = 50;
inline constexpr int32 TtsFm = 50;
// Voice broadcast only.
inline constexpr int32 IsCache = 0;

// ---- Face ----
inline constexpr int32 FaceType = 1;
inline constexpr const TCHAR* FaceGender = TEXT("male");
inline constexpr int32 FaceTag = 0;

// ---- Body ----
inline constexpr int32 BodyMotion = 0;
inline constexpr int32 BodyFilterWindow = 15;
inline constexpr int32 BodyFilterOrder = 3;
inline constexpr bool BodyFixedHips = false;
inline constexpr int32 BodyHeadXRot = 0;
inline constexpr bool BodyCompress = false;
} // namespace KelDM_Defaults

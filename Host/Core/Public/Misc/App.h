// FApp: application-wide settings of the running program.
//
// The unfocused volume multiplier scales the audio volume while the
// application window has no focus; it starts at 0.0 and is stored as given
// (callers clamp it to 0.0..1.0). Any thread.
#pragma once

#include "CoreTypes.h"

class HOST_API FApp
{
public:
	static void SetUnfocusedVolumeMultiplier(float InVolumeMultiplier);
	static float GetUnfocusedVolumeMultiplier();
};

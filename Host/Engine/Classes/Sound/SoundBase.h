// USoundBase: something the audio device can play, with its length.
// Duration is in seconds; 0 means unknown. Game thread.
#pragma once

#include "UObject/Object.h"

class HOST_API USoundBase : public UObject
{
public:
	// Duration of sound in seconds.
	float Duration = 0.0f;

	virtual float GetDuration() const { return Duration; }
};

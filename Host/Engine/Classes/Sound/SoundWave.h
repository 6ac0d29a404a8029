// USoundWave: a sound of PCM frames at a sample rate, with NumChannels
// interleaved channels. GeneratePCMData is how the audio device pulls the
// frames of a procedural wave (Sound/SoundWaveProcedural.h); a plain wave
// generates none. Game thread, but GeneratePCMData: the audio device's.
#pragma once

#include "CoreTypes.h"
#include "Sound/SoundBase.h"

class HOST_API USoundWave : public USoundBase
{
public:
	// Number of channels of multichannel data; 1 or 2 for regular mono and stereo files.
	int32 NumChannels = 0;

	// Overwrite sample rate. Used for procedural soundwaves.
	void SetSampleRate(uint32 InSampleRate) { SampleRate = float(InSampleRate); }
	float GetSampleRateForCurrentPlatform() { return SampleRate; }

	// Writes up to SamplesNeeded samples (frames times channels) of 16-bit
	// PCM into PCMData; returns the number of bytes written.
	virtual int32 GeneratePCMData(uint8* PCMData, const int32 SamplesNeeded)
	{
		(void)PCMData;
		(void)SamplesNeeded;
		return 0;
	}

protected:
	float SampleRate = 0.0f;
};

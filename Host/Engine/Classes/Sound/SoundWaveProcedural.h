// USoundWaveProcedural: a sound wave fed with PCM at run time: QueueAudio
// adds bytes of 16-bit interleaved PCM (SampleByteSize bytes a sample) to a
// FIFO the audio device drains through GeneratePCMData. When the FIFO holds
// less than a request, OnSoundWaveProceduralUnderflow is called once with
// the samples asked for, the FIFO is read again, and what is still missing
// is silence (the request is always answered in full). The wave owns its
// FIFO. QueueAudio and GetAvailableAudioByteCount: game thread;
// GeneratePCMData: the audio device's.
#pragma once

#include "Containers/Array.h"
#include "Delegates/Delegate.h"
#include "Sound/SoundWave.h"

DECLARE_DELEGATE_TwoParams(FOnSoundWaveProceduralUnderflow, class USoundWaveProcedural*, int32);

class HOST_API USoundWaveProcedural : public USoundWave
{
public:
	USoundWaveProcedural();

	int32 GeneratePCMData(uint8* PCMData, const int32 SamplesNeeded) override;

	/** Add data to the FIFO that feeds the audio device. */
	void QueueAudio(const uint8* AudioData, const int32 BufferSize);
	/** Remove all queued data from the FIFO. */
	/** Query bytes queued for playback */
	int32 GetAvailableAudioByteCount();

	/** Called when GeneratePCMData is called but not enough data is available. */
	FOnSoundWaveProceduralUnderflow OnSoundWaveProceduralUnderflow;
	/** Size in bytes of a single sample of audio in the procedural audio buffer. */
	int32 SampleByteSize = 2;

private:
	TArray<uint8> AudioBuffer;
	int32 ReadOffset = 0;
};

#include "Sound/SoundWaveProcedural.h"

#include <cstring>

USoundWaveProcedural::USoundWaveProcedural() = default;

void USoundWaveProcedural::QueueAudio(const uint8* AudioData, const int32 BufferSize)
{
	if (BufferSize <= 0)
		return;
	// Compact the consumed front before growing.
	if (ReadOffset > 0)
	{
		AudioBuffer.RemoveAt(0, ReadOffset);
		ReadOffset = 0;
	}
	AudioBuffer.Append(AudioData, BufferSize);
}

int32 USoundWaveProcedural::GetAvailableAudioByteCount()
{
	return AudioBuffer.Num() - ReadOffset;
}

int32 USoundWaveProcedural::GeneratePCMData(uint8* PCMData, const int32 SamplesNeeded)
{
	const int32 BytesNeeded = SamplesNeeded * SampleByteSize;
	if (GetAvailableAudioByteCount() < BytesNeeded)
		OnSoundWaveProceduralUnderflow.ExecuteIfBound(this, SamplesNeeded);
	const int32 Copy = FMath::Min(BytesNeeded, GetAvailableAudioByteCount());
	if (Copy > 0)
		std::memcpy(PCMData, AudioBuffer.GetData() + ReadOffset, size_t(Copy));
	if (BytesNeeded > Copy)
		std::memset(PCMData + Copy, 0, size_t(BytesNeeded - Copy));
	ReadOffset += Copy;
	return BytesNeeded;
}

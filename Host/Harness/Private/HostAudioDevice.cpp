#include "Harness/HostAudioDevice.h"

#include "Components/AudioComponent.h"
#include "Sound/SoundWave.h"

#include <cmath>

FHostAudioDevice::FHostAudioDevice() = default;

FHostAudioDevice::~FHostAudioDevice() = default;

int32 FHostAudioDevice::FindSource(const UAudioComponent* Component) const
{
	for (int32 Index = 0; Index < Sources.Num(); ++Index)
		if (Sources[Index].Component.Get() == Component)
			return Index;
	return INDEX_NONE;
}

void FHostAudioDevice::Start(UAudioComponent* Component, double StartTime)
{
	const int32 Found = FindSource(Component);
	FSource& Source = Found == INDEX_NONE ? Sources.Emplace_GetRef() : Sources[Found];
	Source.Component = Component;
	Source.Heard = StartTime > 0.0 ? StartTime : 0.0;
	const USoundWave* Wave = Cast<USoundWave>(Component->Sound);
	const double Rate = Wave ? double(const_cast<USoundWave*>(Wave)->GetSampleRateForCurrentPlatform()) : 0.0;
	Source.RenderedFrames = int64(std::floor(Source.Heard * Rate));
	Source.bPaused = false;
}

void FHostAudioDevice::Stop(UAudioComponent* Component)
{
	const int32 Found = FindSource(Component);
	if (Found != INDEX_NONE)
		Sources.RemoveAt(Found);
}

void FHostAudioDevice::SetPaused(UAudioComponent* Component, bool bPaused)
{
	const int32 Found = FindSource(Component);
	if (Found != INDEX_NONE)
		Sources[Found].bPaused = bPaused;
}

double FHostAudioDevice::GetHeardSeconds(const UAudioComponent* Component) const
{
	const int32 Found = FindSource(Component);
	return Found == INDEX_NONE ? -1.0 : Sources[Found].Heard;
}

double FHostAudioDevice::GetRenderedSeconds(const UAudioComponent* Component) const
{
	const int32 Found = FindSource(Component);
	if (Found == INDEX_NONE)
		return -1.0;
	USoundWave* Wave = Cast<USoundWave>(Sources[Found].Component.Get()->Sound);
	const double Rate = Wave ? double(Wave->GetSampleRateForCurrentPlatform()) : 0.0;
	return Rate > 0.0 ? double(Sources[Found].RenderedFrames) / Rate : Sources[Found].Heard;
}

void FHostAudioDevice::Update(float DeltaSeconds)
{
	const double Advance = (bDeviceStalled ? 0.0 : double(DeltaSeconds)) + (bDeviceStalled ? 0.0 : SkipSeconds);
	if (!bDeviceStalled)
		SkipSeconds = 0.0;
	// Components stopped or destroyed by a broadcast leave the list, so walk
	// a snapshot of who plays.
	TArray<TWeakObjectPtr<UAudioComponent>> Playing;
	for (const FSource& Source : Sources)
		Playing.Add(Source.Component);
	for (const TWeakObjectPtr<UAudioComponent>& Weak : Playing)
	{
		UAudioComponent* Component = Weak.Get();
		const int32 Index = Component ? FindSource(Component) : INDEX_NONE;
		if (Index == INDEX_NONE)
			continue;
		FSource& Source = Sources[Index];
		USoundWave* Wave = Cast<USoundWave>(Component->Sound);
		const double Duration = Component->Sound ? double(Component->Sound->GetDuration()) : 0.0;
		const double Rate = Wave ? double(Wave->GetSampleRateForCurrentPlatform()) : 0.0;
		if (!Source.bPaused)
		{
			Source.Heard += Advance;
			// Render whole blocks until the rendered frames cover what is heard.
			if (Wave && Rate > 0.0)
			{
				const int32 Channels = Wave->NumChannels > 0 ? Wave->NumChannels : 1;
				const int64 Needed = int64(std::ceil(Source.Heard * Rate));
				Scratch.SetNum(BlockFrames * Channels * 2);
				while (Source.RenderedFrames < Needed)
				{
					Wave->GeneratePCMData(Scratch.GetData(), BlockFrames * Channels);
					Source.RenderedFrames += BlockFrames;
				}
			}
		}
		if (Duration > 0.0 && Rate > 0.0)
		{
			const float Percent = float(FMath::Min(double(Source.RenderedFrames) / (Duration * Rate), 1.0));
			Component->OnAudioPlaybackPercentNative.Broadcast(Component, Wave, Percent);
		}
		// The broadcast may have stopped it.
		const int32 After = FindSource(Component);
		if (After != INDEX_NONE && Duration > 0.0 && Sources[After].Heard >= Duration)
			Component->Stop();
	}
}

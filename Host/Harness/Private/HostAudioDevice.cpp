/*
 * Simulates playback of audio components against the frame clock. Start, Stop and SetPaused
 * maintain one entry per component, and Update moves each entry's heard position forward. Update
 * also pulls PCM data in whole blocks into a scratch buffer, broadcasts the playback percentage
 * and stops a component whose sound has been heard to its end. Broadcasts can change the list of
 * sources, so entries are looked up again after them.
 */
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
	// Starting a component that is already listed resets its entry instead of adding a second one.
	FSource& Source = Found == INDEX_NONE ? Sources.Emplace_GetRef() : Sources[Found];
	Source.Component = Component;
	Source.Heard = StartTime > 0.0 ? StartTime : 0.0;
	Source.StartSeconds = Source.Heard;
	Source.RenderedBlocks = 0;
	Source.PulledFrames = 0;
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

void FHostAudioDevice::Update(float DeltaSeconds)
{
	// While stalled nothing advances and SkipSeconds is kept; the next update without a stall adds
	// it once to the sources that are not paused.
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
			// Render whole blocks until they cover what is heard, pulling the
			// sound's frames for each.
			const double Block = GetBlockSeconds();
			const int32 Channels = Wave && Wave->NumChannels > 0 ? Wave->NumChannels : 1;
			// From a start of 0 with blocks of 0.02 s, 0.05 s heard needs three blocks, which
			// reach 0.06 s.
			while (Source.StartSeconds + double(Source.RenderedBlocks) * Block < Source.Heard)
			{
				++Source.RenderedBlocks;
				// Taken from the running total so that fractions do not pile up: at 22050 Hz and
				// 0.01 s blocks, the pulls are 220, then 221 frames.
				const int64 Frames = int64(std::floor(double(Source.RenderedBlocks) * Block * Rate));
				const int32 Pull = int32(Frames - Source.PulledFrames);
				if (Wave && Pull > 0)
				{
					// Two bytes for each sample of each channel.
					Scratch.SetNum(Pull * Channels * 2);
					Wave->GeneratePCMData(Scratch.GetData(), Pull * Channels);
				}
				Source.PulledFrames = Frames;
			}
		}
		if (Duration > 0.0 && Rate > 0.0)
		{
			// Progress follows the rendered blocks, so it can run ahead of what is heard; the end
			// below is decided by Heard.
			const double Rendered = Source.StartSeconds + double(Source.RenderedBlocks) * GetBlockSeconds();
			const float Percent = float(FMath::Min(Rendered / Duration, 1.0));
			Component->OnAudioPlaybackPercentNative.Broadcast(Component, Wave, Percent);
		}
		// The broadcast may have stopped it.
		const int32 After = FindSource(Component);
		// Uses the fresh index, because Source may no longer refer to this entry once the list has
		// changed.
		if (After != INDEX_NONE && Duration > 0.0 && Sources[After].Heard >= Duration)
			Component->Stop();
	}
}

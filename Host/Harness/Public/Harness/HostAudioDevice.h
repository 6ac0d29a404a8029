// FHostAudioDevice: the audio device of one world (UWorld::GetHostAudioDevice),
// what only the host has: a clock a test can stall and skip.
//
// The device plays the sounds of the audio components started on it
// (UAudioComponent::Play). Its clock advances by each world tick's
// DeltaSeconds, as a real device runs on while the game thread works; a
// frame hitch of 100 ms is 100 ms of audio. Each playing sound has a heard
// position (seconds from its start, continuous: what the listener hears at
// this moment) and a rendered position: the device renders in blocks of
// BlockFrames at its own rate (48 kHz; 1024 frames, 21.3 ms, by default),
// ahead of what is heard, pulling the sound's PCM at the sound's rate
// through USoundWave::GeneratePCMData, and reports the rendered position as
// the component's playback percent (rendered frames of the sound /
// (Duration * its rate)).
//
// For tests:
//  - SetStalled(true): the device's clock stops (a hung audio thread): no
//    sound advances, nothing is rendered, percents repeat; false resumes.
//  - Skip(Seconds): at the next Update every playing sound jumps Seconds
//    ahead at once (a device that dropped audio).
// Sounds reach their end when the heard position reaches their Duration;
// the component then stops and says so (OnAudioFinishedNative).
//
// Owned by its world; holds its components weakly. Game thread.
#pragma once

#include "Containers/Array.h"
#include "CoreTypes.h"
#include "UObject/Object.h"

class UAudioComponent;

class HOST_API FHostAudioDevice
{
public:
	FHostAudioDevice();
	~FHostAudioDevice();
	FHostAudioDevice(const FHostAudioDevice&) = delete;
	FHostAudioDevice& operator=(const FHostAudioDevice&) = delete;

	// Advances the clock (unless stalled), renders, reports percents and
	// ends finished sounds. UWorld::Tick calls it first.
	void Update(float DeltaSeconds);

	void SetStalled(bool bStalled) { bDeviceStalled = bStalled; }
	bool IsStalled() const { return bDeviceStalled; }
	void Skip(double Seconds) { SkipSeconds += Seconds; }
	static constexpr double DeviceRate = 48000.0;
	// Seconds of one rendered block (BlockFrames at DeviceRate).
	double GetBlockSeconds() const { return double(BlockFrames) / DeviceRate; }

	// The heard position of the component's sound in seconds; -1 when it
	// plays nothing here.
	double GetHeardSeconds(const UAudioComponent* Component) const;
	int32 GetNumPlaying() const { return Sources.Num(); }

	// For UAudioComponent.
	void Start(UAudioComponent* Component, double StartTime);
	void Stop(UAudioComponent* Component);
	void SetPaused(UAudioComponent* Component, bool bPaused);

private:
	struct FSource
	{
		TWeakObjectPtr<UAudioComponent> Component;
		double Heard = 0.0;
		// Device blocks rendered since the start position, and the sound's
		// frames pulled for them.
		double StartSeconds = 0.0;
		int64 RenderedBlocks = 0;
		int64 PulledFrames = 0;
		bool bPaused = false;
	};
	int32 FindSource(const UAudioComponent* Component) const;

	TArray<FSource> Sources;
	TArray<uint8> Scratch;
	int32 BlockFrames = 1024;
	double SkipSeconds = 0.0;
	bool bDeviceStalled = false;
};

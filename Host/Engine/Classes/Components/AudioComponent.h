// UAudioComponent: plays a sound (SetSound, Play, Stop, SetPaused) on the
// world's audio device and reports its progress on the game thread.
//
// The device (the host's: Harness/HostAudioDevice.h) renders the sound in
// blocks on its own clock; once per world tick, before anything in the
// world ticks, every component that is playing broadcasts
// OnAudioPlaybackPercentNative(this, wave, frames rendered / (Duration *
// sample rate)), capped at 1 (so Percent * Duration is the position in
// seconds of what the device has rendered). When the rendered time reaches
// the sound's Duration the component stops and broadcasts
// OnAudioFinishedNative; Stop broadcasts it too when the sound was playing.
// A sound of Duration 0 reports no percent (as the engine's procedural waves
// without a length) and plays until stopped.
//
// The component does not own its sound: whoever made the sound keeps it
// alive while it plays (UPROPERTY in the engine; a strong reference here).
// Game thread.
#pragma once

#include "Components/SceneComponent.h"
#include "Delegates/Delegate.h"

class USoundBase;
class USoundWave;
class UAudioComponent;

DECLARE_MULTICAST_DELEGATE_OneParam(FOnAudioFinishedNative, UAudioComponent*);
DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnAudioPlaybackPercentNative, const UAudioComponent*, const USoundWave*,
                                       const float);

class HOST_API UAudioComponent : public USceneComponent
{
public:
	UAudioComponent();
	~UAudioComponent() override;

	USoundBase* Sound = nullptr;
	uint8 bAutoDestroy : 1;
	uint8 bIsPaused : 1;

	FOnAudioFinishedNative OnAudioFinishedNative;
	FOnAudioPlaybackPercentNative OnAudioPlaybackPercentNative;

	void SetSound(USoundBase* NewSound);
	virtual void Play(float StartTime = 0.0f);
	virtual void Stop();
	void SetPaused(bool bPause);
	virtual bool IsPlaying() const;

	void EndPlay(const EEndPlayReason::Type EndPlayReason) override;

private:
	friend class FHostAudioDevice;
	bool bPlaying = false;
};

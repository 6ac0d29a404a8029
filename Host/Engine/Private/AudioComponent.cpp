#include "Components/AudioComponent.h"

#include "Engine/World.h"
#include "Harness/HostAudioDevice.h"

UAudioComponent::UAudioComponent() : bAutoDestroy(false), bIsPaused(false) {}

UAudioComponent::~UAudioComponent()
{
	if (bPlaying)
		if (UWorld* World = GetWorld())
			World->GetHostAudioDevice().Stop(this);
}

void UAudioComponent::SetSound(USoundBase* NewSound)
{
	if (bPlaying)
		Stop();
	Sound = NewSound;
}

void UAudioComponent::Play(float StartTime)
{
	UWorld* World = GetWorld();
	if (bPlaying)
		Stop();
	if (!World || !Sound)
		return;
	bPlaying = true;
	bIsPaused = false;
	World->GetHostAudioDevice().Start(this, double(StartTime));
}

void UAudioComponent::Stop()
{
	if (!bPlaying)
		return;
	bPlaying = false;
	bIsPaused = false;
	if (UWorld* World = GetWorld())
		World->GetHostAudioDevice().Stop(this);
	OnAudioFinishedNative.Broadcast(this);
}

void UAudioComponent::SetPaused(bool bPause)
{
	if (!bPlaying || bIsPaused == bPause)
		return;
	bIsPaused = bPause;
	if (UWorld* World = GetWorld())
		World->GetHostAudioDevice().SetPaused(this, bPause);
}

bool UAudioComponent::IsPlaying() const
{
	return bPlaying;
}

void UAudioComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	USceneComponent::EndPlay(EndPlayReason);
	Stop();
}

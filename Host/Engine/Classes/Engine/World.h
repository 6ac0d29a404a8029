// UWorld: the set of actors that play together, with their begin of play
// and their per-frame tick.
//
// The world holds each actor it spawned through a strong reference, so
// actors live as long as they are in the world (and the world itself is
// kept: the engine's world is rooted). Actors keep their spawn order.
// BeginPlay begins play of the world and of every actor in it, once; later
// calls do nothing. Tick advances the world clock by DeltaSeconds and ticks,
// in spawn order, each actor that can tick now (see AActor); actors spawned
// during a tick are first ticked by the next one, actors destroyed during a
// tick are not ticked after their destruction. An actor's registered
// components tick right after it (on their own flags: an actor that does
// not tick still has its components ticked). Each Tick first updates the world's audio
// device (what only the host has: Harness/HostAudioDevice.h, reached through
// GetHostAudioDevice under KEL_HOST_EXTENSIONS). Game thread.
#pragma once

#include "GameFramework/Actor.h"
#include "UObject/StrongObjectPtr.h"

#include <memory>

// The world's audio device (Harness/HostAudioDevice.h): only the host has it.
class FHostAudioDevice;

class HOST_API UWorld : public UObject
{
public:
	UWorld();
	~UWorld() override;

	// Makes a T in this world. When the world already plays, the actor begins
	// play before SpawnActor returns.
	template <typename T = AActor> T* SpawnActor()
	{
		static_assert(std::is_base_of_v<AActor, T>, "SpawnActor makes actors");
		T* Actor = NewObject<T>(this);
		AddSpawnedActor(Actor);
		return Actor;
	}

	// Takes the actor out of the world (EndPlay when it had begun play) and
	// drops the world's reference; the collector destroys it later unless
	// something else holds it. False when the actor is not in this world.
	bool DestroyActor(AActor* Actor);

	void BeginPlay();
	bool HasBegunPlay() const { return bBegunPlay; }
	void Tick(float DeltaSeconds);

	// Actors in spawn order.
	TArray<AActor*> GetActors() const;
	// Sum of the DeltaSeconds of every Tick.
	double GetTimeSeconds() const { return TimeSeconds; }

	UWorld* GetWorld() const override { return const_cast<UWorld*>(this); }

#if defined(KEL_HOST_EXTENSIONS)
	FHostAudioDevice& GetHostAudioDevice() const
	{
		return *AudioDevice;
	}
#endif

private:
	void AddSpawnedActor(AActor* Actor);

	TArray<TStrongObjectPtr<AActor>> Actors;
	bool bBegunPlay = false;
	double TimeSeconds = 0.0;
	std::unique_ptr<FHostAudioDevice> AudioDevice;
};

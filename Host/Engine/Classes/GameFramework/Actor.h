// AActor: an object placed in a world, which begins play once and may tick
// every frame.
//
// Actors are made by UWorld::SpawnActor, which makes the world their outer
// and keeps them alive until UWorld::DestroyActor (or Destroy). The world
// calls BeginPlay once per actor: when the world begins play, or at once for
// an actor spawned into a world already playing. It calls Tick once per
// world tick for actors that have begun play, can ever tick
// (PrimaryActorTick.bCanEverTick, set by the derived constructor) and have
// ticking enabled (from PrimaryActorTick.bStartWithTickEnabled at begin of
// play, later SetActorTickEnabled). BeginPlay is protected, as in the
// engine: the world calls it. Overrides of BeginPlay, Tick and EndPlay call
// the base version first. Game thread.
//
// Components (Components/ActorComponent.h) registered with the actor are
// held by it, begin play after it, tick after it and end play with it.
#pragma once

#include "Engine/EngineBaseTypes.h"
#include "UObject/Object.h"
#include "UObject/StrongObjectPtr.h"

class UWorld;
class UActorComponent;

namespace EEndPlayReason
{
enum Type : uint8
{
	Destroyed,
	LevelTransition,
	EndPlayInEditor,
	RemovedFromWorld,
	Quit,
};
}

class HOST_API AActor : public UObject
{
public:
	AActor();
	~AActor() override;

	FActorTickFunction PrimaryActorTick;

	// Called every world tick while the actor ticks; DeltaSeconds is the frame time.
	virtual void Tick(float DeltaSeconds) { (void)DeltaSeconds; }
	// Called when the actor leaves play (destroyed after having begun play).
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) { (void)EndPlayReason; }

	// The world the actor was spawned in (its outer); null once that world is gone.
	UWorld* GetWorld() const override;

	bool HasActorBegunPlay() const { return bActorHasBegunPlay; }
	bool IsActorBeingDestroyed() const { return bActorBeingDestroyed; }
	void SetActorTickEnabled(bool bEnabled) { bTickEnabled = bEnabled; }
	bool CanTickNow() const
	{
		return bActorHasBegunPlay && !bActorBeingDestroyed && PrimaryActorTick.bCanEverTick && bTickEnabled;
	}
	// Removes the actor from its world (UWorld::DestroyActor).
	bool Destroy();

protected:
	// Called once when the actor begins play (by the world, never directly).
	virtual void BeginPlay() {}

private:
	friend class UWorld;
	friend class UActorComponent;
	void DispatchBeginPlay();
	void DispatchEndPlay(EEndPlayReason::Type Reason);
	void TickComponents(float DeltaSeconds);

	// The registered components (UActorComponent), held as objects.
	TArray<TStrongObjectPtr<UObject>> OwnedComponents;

	bool bActorHasBegunPlay = false;
	bool bActorBeingDestroyed = false;
	bool bTickEnabled = false;
};

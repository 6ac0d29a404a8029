// UActorComponent: a part of an actor that begins play, ticks and ends play
// with it.
//
// A component is made with NewObject<T>(Actor) (its outer is its owner) and
// joins its owner with RegisterComponent(); from then on the owner holds it
// (a strong reference) until DestroyComponent or the owner's destruction.
// BeginPlay runs once: at registration when the owner already plays, else
// when the owner begins play (after the owner's own BeginPlay). The world
// ticks an actor's registered components after the actor's Tick, in
// registration order, each that can ever tick
// (PrimaryComponentTick.bCanEverTick, set by the derived constructor) and
// has ticking enabled (from bStartWithTickEnabled at begin of play, later
// SetComponentTickEnabled). EndPlay runs when the owner leaves play or the
// component is destroyed after having begun play. Overrides of BeginPlay,
// TickComponent and EndPlay call the base version. Game thread.
#pragma once

#include "Engine/EngineBaseTypes.h"
#include "GameFramework/Actor.h"
#include "UObject/Object.h"

class HOST_API UActorComponent : public UObject
{
public:
	UActorComponent();
	~UActorComponent() override;

	FActorComponentTickFunction PrimaryComponentTick;

	virtual void BeginPlay();
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	virtual void TickComponent(float DeltaTime, enum ELevelTick TickType,
	                           FActorComponentTickFunction* ThisTickFunction);

	// The actor the component was made in (its outer); null when none.
	AActor* GetOwner() const;
	UWorld* GetWorld() const final;

	void RegisterComponent();
	void UnregisterComponent();
	// Ends play (when begun) and leaves the owner.
	void DestroyComponent(bool bPromoteChildren = false);
	bool HasBegunPlay() const { return bHasBegunPlay; }

	virtual void SetComponentTickEnabled(bool bEnabled) { bTickEnabled = bEnabled; }

private:
	friend class AActor;
	void DispatchBeginPlay();
	void DispatchEndPlay(EEndPlayReason::Type Reason);
	bool CanTickNow() const
	{
		return bHasBegunPlay && bRegistered && PrimaryComponentTick.bCanEverTick && bTickEnabled;
	}

	bool bRegistered = false;
	bool bHasBegunPlay = false;
	bool bTickEnabled = false;
};

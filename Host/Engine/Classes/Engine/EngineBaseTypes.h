// FActorTickFunction: how an actor takes part in the per-frame tick
// (AActor::PrimaryActorTick, GameFramework/Actor.h). A plain value set in the
// actor's constructor.
#pragma once

#include "CoreTypes.h"

struct FActorTickFunction
{
	FActorTickFunction() : bCanEverTick(false), bStartWithTickEnabled(true) {}

	// One-bit flags, as the engine's (FTickFunction): they cannot be bound to
	// a bool& or have their address taken.
	// The actor ticks at all; false by default, set in the actor's constructor.
	uint8 bCanEverTick : 1;
	// Ticking is on when play begins.
	uint8 bStartWithTickEnabled : 1;
};

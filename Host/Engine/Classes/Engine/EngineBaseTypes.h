// FActorTickFunction: how an actor takes part in the per-frame tick
// (AActor::PrimaryActorTick, GameFramework/Actor.h). A plain value set in the
// actor's constructor.
#pragma once

struct FActorTickFunction
{
	// The actor ticks at all; false by default, set in the actor's constructor.
	bool bCanEverTick = false;
	// Ticking is on when play begins.
	bool bStartWithTickEnabled = true;
};

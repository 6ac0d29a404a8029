// FActorTickFunction and FActorComponentTickFunction: how an actor and an
// actor component take part in the per-frame tick (AActor::PrimaryActorTick,
// UActorComponent::PrimaryComponentTick). Plain values set in the owner's
// constructor. ELevelTick: the kind of tick a component's TickComponent is
// given (the host's world always ticks LEVELTICK_All).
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

enum ELevelTick
{
	LEVELTICK_TimeOnly = 0,
	LEVELTICK_ViewportsOnly = 1,
	LEVELTICK_All = 2,
	LEVELTICK_PauseTick = 3,
};

struct FActorComponentTickFunction
{
	FActorComponentTickFunction() : bCanEverTick(false), bStartWithTickEnabled(true) {}

	// As FActorTickFunction's: the component ticks at all (false by default),
	// and ticking is on when play begins.
	uint8 bCanEverTick : 1;
	uint8 bStartWithTickEnabled : 1;
};

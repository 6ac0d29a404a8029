// USceneComponent: an actor component with a place in the actor's
// hierarchy. The host keeps no transform for it; it is the base of the
// components that do (audio, meshes). See Components/ActorComponent.h.
#pragma once

#include "Components/ActorComponent.h"

class HOST_API USceneComponent : public UActorComponent
{
};

// USkeletalMeshComponent: a skinned mesh component driven by a skeleton. Its
// bone queries are those of USkinnedMeshComponent
// (Components/SkinnedMeshComponent.h), a plain value class for now, not a
// UObject; it is created, owned and destroyed by its user.
#pragma once

#include "Components/SkinnedMeshComponent.h"

class USkeletalMeshComponent : public USkinnedMeshComponent
{
};

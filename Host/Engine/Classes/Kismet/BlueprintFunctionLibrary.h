// Base of classes that only hold static script functions. Such classes are
// never instantiated by the module; like every object they could only be
// made with NewObject.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class HOST_API UBlueprintFunctionLibrary : public UObject
{
};

// Base of classes that only hold static script functions.
#pragma once

#include "Core/CoreMinimal.h"

class HOST_API UBlueprintFunctionLibrary
{
};

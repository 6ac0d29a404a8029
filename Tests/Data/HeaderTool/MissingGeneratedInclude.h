// Reflected types in a header that lacks its #include "...generated.h":
// GENERATED_BODY() and UCLASS() name macros only that include defines, so the
// header does not compile.
#pragma once

#include "UObject/Object.h"

USTRUCT()
struct FMissingGeneratedIncludeRecord
{
	GENERATED_BODY()
};

UCLASS()
class UMissingGeneratedInclude : public UObject
{
	GENERATED_BODY()

public:
	int32 Count = 0;
};

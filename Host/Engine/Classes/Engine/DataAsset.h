// UDataAsset and UPrimaryDataAsset: the bases of assets that hold data a
// user edits (in the engine, in the content browser; here, made with
// NewObject and filled by code or script). Nothing beyond UObject's
// lifetime rules. Game thread.
#pragma once

#include "UObject/Object.h"

class HOST_API UDataAsset : public UObject
{
};

class HOST_API UPrimaryDataAsset : public UDataAsset
{
};

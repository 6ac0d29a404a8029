// The engine's global objects of the Core module that the host provides.
//
// GConfig: the configuration cache (Misc/ConfigCacheIni.h), never null once
// the host library is loaded. GGameIni: the name under which the project's
// game configuration is read (pass it as the Filename of GConfig's getters).
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"

class FConfigCacheIni;

extern HOST_API FConfigCacheIni* GConfig;
extern HOST_API FString GGameIni;

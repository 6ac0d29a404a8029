// The common engine vocabulary: integer types, strings, containers, shared
// pointers and logging. Headers of the other host services include what
// they need on top of this.
#pragma once

#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Logging/LogMacros.h"
#include "Templates/SharedPointer.h"

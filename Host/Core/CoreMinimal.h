// The common engine vocabulary: integer types, strings, containers, shared
// pointers and logging. Headers of the other host services include what
// they need on top of this.
#pragma once

#include "Core/Array.h"
#include "Core/CoreTypes.h"
#include "Core/Logging.h"
#include "Core/Map.h"
#include "Core/SharedPointer.h"
#include "Core/String.h"

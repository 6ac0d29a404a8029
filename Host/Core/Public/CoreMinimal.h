// The common engine vocabulary every engine header and module source starts
// from: integer and character types, memory, strings and names, text,
// containers, shared pointers, logging and the core globals, dates and
// durations, the archive base (FArchive), colours and the vector,
// quaternion, rotator and transform maths. It brings the host's forms of what the engine's CoreMinimal.h
// brings, and nothing of the other engine modules (CoreUObject, Json, HTTP,
// Engine); paths, files, processes, time counters, modules and message boxes
// take their own includes, as in the engine.
#pragma once

#include "CoreTypes.h"

#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "CoreGlobals.h"
#include "GenericPlatform/GenericPlatformMisc.h"
#include "HAL/PlatformTLS.h"
#include "HAL/UnrealMemory.h"
#include "Internationalization/Text.h"
#include "Logging/LogMacros.h"
#include "Logging/LogVerbosity.h"
#include "Math/Color.h"
#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Math/Vector2D.h"
#include "Misc/DateTime.h"
#include "Misc/OutputDevice.h"
#include "Misc/Timespan.h"
#include "Serialization/Archive.h"
#include "Templates/SharedPointer.h"

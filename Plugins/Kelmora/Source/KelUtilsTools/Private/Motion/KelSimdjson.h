// KelSimdjson: simdjson's API as the module's sources include it: the
// plug-in's carried copy (the Simdjson ThirdParty module's single header)
// between the engine's third-party guards, which silence the engine's
// warnings-as-errors (shadowing, undefined macros in #if, ...) for the
// library's code and restore them after it. The library itself is compiled
// into this module by KelSimdjson.cpp. Include this header, never
// simdjson.h directly.
#pragma once

#include "HAL/Platform.h"

THIRD_PARTY_INCLUDES_START
#include "simdjson.h"
THIRD_PARTY_INCLUDES_END

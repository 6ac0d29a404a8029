// simdjson's implementation (the carried single-file release's
// simdjson.cpp), compiled into this module: no separate library is built or
// linked. Its symbols are the module's own: hidden on Linux and Mac (the
// engine builds with -fvisibility-ms-compat, the host with hidden
// visibility), not exported from a Windows DLL, so in a modular build no
// other binary in the process sees them.
#include "Motion/KelSimdjson.h"

THIRD_PARTY_INCLUDES_START
// The implementation is included on purpose: it is this file's content.
#include "simdjson.cpp" // NOLINT(bugprone-suspicious-include)
THIRD_PARTY_INCLUDES_END

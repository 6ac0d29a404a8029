// ELogVerbosity: how much a log line or a log category says, from NoLogging
// (nothing) to VeryVerbose (everything). A line is written when its
// verbosity is at or below its category's. All is VeryVerbose.
#pragma once

#include "CoreTypes.h"

namespace ELogVerbosity
{
enum Type : uint8
{
	NoLogging = 0,
	Fatal,
	Error,
	Warning,
	Display,
	Log,
	Verbose,
	VeryVerbose,
	All = VeryVerbose,
};
// The verbosity's name as log lines print it ("Warning", "Display", ...).
HOST_API const TCHAR* ToString(Type Verbosity);
} // namespace ELogVerbosity

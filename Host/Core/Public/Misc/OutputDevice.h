// FOutputDevice: where log lines and command output go. Serialize receives
// one finished line with its verbosity and category; an implementation may
// be called from any thread and guards its own state.
#pragma once

#include "Containers/UnrealString.h"
#include "Logging/LogVerbosity.h"

class HOST_API FOutputDevice
{
public:
	virtual ~FOutputDevice() = default;
	virtual void Serialize(const FString& Text, ELogVerbosity::Type Verbosity, const FName& Category) = 0;
};

// IFileManager: the engine's file manager interface, as far as signatures
// that take one need it (FFileHelper's saves name it for the engine's
// signature). The host does its file work through the platform file layer
// (GenericPlatform/GenericPlatformFile.h); this interface has no operations
// of its own. Get() is the process-wide instance, alive until the process
// ends. Any thread.
#pragma once

#include "CoreTypes.h"

class HOST_API IFileManager
{
public:
	virtual ~IFileManager() = default;
	static IFileManager& Get();
};

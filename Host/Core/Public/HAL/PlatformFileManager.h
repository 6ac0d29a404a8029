// FPlatformFileManager: which IPlatformFile (GenericPlatform/GenericPlatformFile.h)
// is in use. Get() is the process-wide manager; GetPlatformFile() the file
// layer every file operation of the host goes through (the physical one).
#pragma once

#include "CoreTypes.h"

class IPlatformFile;

class HOST_API FPlatformFileManager
{
public:
	static FPlatformFileManager& Get();
	IPlatformFile& GetPlatformFile();
};

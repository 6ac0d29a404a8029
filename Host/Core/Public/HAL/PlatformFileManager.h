// FPlatformFileManager: which IPlatformFile (GenericPlatform/GenericPlatformFile.h)
// is in use. Get() is the process-wide manager; GetPlatformFile() the file
// layer every file operation of the host goes through.
//
// FPlatformFileManager::SetPlatformFile(File) puts another implementation in
// place (tests that inject failures); null restores the physical one. The
// caller keeps File alive while it is in place.
#pragma once

#include "CoreTypes.h"

class IPlatformFile;

class HOST_API FPlatformFileManager
{
public:
	static FPlatformFileManager& Get();
	IPlatformFile& GetPlatformFile();
	void SetPlatformFile(IPlatformFile* File);
};

// Whole-file saves that never leave a partial file: the content goes to a new
// file beside the target (".kel-<guid>.tmp" in the target's directory), which
// is then moved over the target. The engine's own saves
// (FFileHelper::SaveArrayToFile, SaveStringToFile) write in place, so a
// failure part way would leave the target cut short.
//
// What a replacing save does to the target:
//  - a reader sees the old file or the new one, never a mix. Where the
//    platform's move replaces an existing file (rename on Linux and Mac) the
//    switch is one step; where it refuses to (Windows), the old file is
//    deleted first and the target is briefly absent;
//  - a symbolic link at the target is replaced by the new file: the save
//    writes nothing outside the target's own directory;
//  - the new file gets fresh permission bits (the process's defaults), not
//    the replaced file's;
//  - missing parent directories are created.
// A save that fails at any step returns false, leaves the target as it was
// and removes its temporary file. Any thread; two saves of one target at once
// each leave a whole file, the later move winning.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Misc/FileHelper.h"

namespace KelDM_File
{
bool SaveArrayReplacing(const TArray<uint8>& Bytes, const FString& Path);
bool SaveStringReplacing(const FString& Text, const FString& Path,
                         FFileHelper::EEncodingOptions Encoding = FFileHelper::EEncodingOptions::AutoDetect);
} // namespace KelDM_File

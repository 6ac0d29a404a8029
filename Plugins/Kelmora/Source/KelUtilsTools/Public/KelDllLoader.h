// KelDllLoader: ties a set of native libraries to the lifetime of one object.
//
// The constructor loads each name of libraryNames in order through
// FPlatformProcess::GetDllHandle, the name passed unchanged (a full path, or a
// bare file name that the system loader's search resolves); an empty name is
// not loaded. mHandles gets one entry per name, in order, null for a name
// that did not load, so it always has as many entries as names were given.
// A failure only leaves its null entry; loading goes on with the next name.
//
// With showMessage, each name is followed by one modal box (FMessageDialog,
// one OK button, title "ThirdPartyLibrary") with the text
// "Succeed to load third party library:" or "Failed to load third party
// library:" directly followed by the name; the next name waits until the box
// is closed. Without it, nothing is shown.
//
// The loader owns the handles: the destructor releases every entry in order
// (FreeDllHandle; a null entry is a no-op) and empties the array. It is not
// copied, moved or assigned. There is no symbol lookup here: callers resolve
// symbols through the platform with the same names.
//
// Construct on the game thread: the boxes are modal.
#pragma once

#include "CoreMinimal.h"
#include "KelUtilsTools.h"

class KELUTILSTOOLS_API KelDllLoader
{
public:
	KelDllLoader(TArray<FString> libraryNames, bool showMessage);
	~KelDllLoader();
	KelDllLoader(const KelDllLoader&) = delete;
	KelDllLoader& operator=(const KelDllLoader&) = delete;

private:
	friend struct FKelDllLoaderTestAccess;

	TArray<void*> mHandles;
};

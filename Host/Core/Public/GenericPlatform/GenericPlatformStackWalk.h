// FProgramCounterSymbolInfo: what is known of one return address of a
// captured call stack (FPlatformStackWalk::GetStack, HAL/PlatformStackWalk.h):
// its module, function, source file and line, and the address itself. A
// plain value; empty texts and 0 where nothing is known.
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"

struct FProgramCounterSymbolInfo
{
	FString ModuleName;
	FString FunctionName;
	FString Filename;
	int32 LineNumber = 0;
	uint64 ProgramCounter = 0;
};

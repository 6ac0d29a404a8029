// FProgramCounterSymbolInfo: what is known of one return address of a
// captured call stack (FPlatformStackWalk::GetStack, HAL/PlatformStackWalk.h):
// its module, function, source file and line, and the address itself. A
// plain value, as the engine has it: the names are NUL-terminated narrow
// (UTF-8) texts of at most MaxNameLength - 1 bytes, cut to fit; empty texts
// and 0 where nothing is known.
#pragma once

#include "CoreTypes.h"

struct FProgramCounterSymbolInfo final
{
	enum
	{
		MaxNameLength = 1024
	};

	ANSICHAR ModuleName[MaxNameLength] = {};
	ANSICHAR FunctionName[MaxNameLength] = {};
	ANSICHAR Filename[MaxNameLength] = {};
	int32 LineNumber = 0;
	int32 SymbolDisplacement = 0;
	uint64 OffsetInModule = 0;
	uint64 ProgramCounter = 0;
};

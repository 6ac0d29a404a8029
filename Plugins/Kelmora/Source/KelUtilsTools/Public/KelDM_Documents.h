// KelDM_Documents: native doors onto the service's documents for code
// outside the module.
//
// MakeDefaultAPIConfig returns a default-constructed FKelAPIConfig. The
// record itself is not exported from the module's library; native code
// outside it (the script registry, tests) makes a default record through
// this. The URLs are built from FHostSettings::Get() at the call, so a
// change of the service hosts shows in records made after it.
#pragma once

#include "CoreMinimal.h"
#include "KelDM_BpFuncLib.h"

namespace KelDM_Documents
{
KELUTILSTOOLS_API FKelAPIConfig MakeDefaultAPIConfig();
} // namespace KelDM_Documents

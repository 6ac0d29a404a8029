// KelDM_Documents: native doors onto the service's documents for code
// outside the module.
//
// MakeDefaultAPIConfig returns a default-constructed FKelAPIConfig. The
// record itself is not exported from the module's library; native code
// outside it (the script registry, tests) makes a default record through
// this.
//
// The URLs are "https://" + the region's service host + a fixed path. The
// hosts come from the game configuration at each construction, so a change
// of them shows in records made after it:
//
//   [/Script/KelUtilsTools.KelServiceSettings]     (Config/DefaultGame.ini)
//   ServiceHost_EN_US=en-us.motion-service.example
//   ServiceHost_ZH_CN=zh-cn.motion-service.example
//
// read with GConfig->GetString(..., GGameIni); a key the configuration does
// not have takes the value shown (under the reserved ".example" domain, so
// a project nobody configured sends nothing to a real host). An empty value
// counts as none.
#pragma once

#include "CoreMinimal.h"
#include "KelDM_BpFuncLib.h"

namespace KelDM_Documents
{
KELUTILSTOOLS_API FKelAPIConfig MakeDefaultAPIConfig();
} // namespace KelDM_Documents

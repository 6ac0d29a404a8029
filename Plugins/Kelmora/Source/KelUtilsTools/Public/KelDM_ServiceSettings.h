// The module's section of the game configuration (DefaultGame.ini and the
// project's overrides): the service's hosts and the motion session's
// settings are read from it by key. Read through GConfig on the game thread;
// tools that configure the module (kelutils) set its keys through GConfig too.
#pragma once

#include "CoreTypes.h"

namespace KelDM_Settings
{
inline constexpr const TCHAR* ServiceSection = TEXT("/Script/KelUtilsTools.KelServiceSettings");
// The service's host names by language (a host name, optionally with a port).
inline constexpr const TCHAR* ServiceHostEnUsKey = TEXT("ServiceHost_EN_US");
inline constexpr const TCHAR* ServiceHostZhCnKey = TEXT("ServiceHost_ZH_CN");
} // namespace KelDM_Settings

// The module's section of the game configuration (DefaultGame.ini and the
// project's overrides): the service's hosts and the motion session's
// settings are read from it by key. Read through GConfig on the game thread.
#pragma once

#include "CoreTypes.h"

namespace KelDM_Settings
{
inline constexpr const TCHAR* ServiceSection = TEXT("/Script/KelUtilsTools.KelServiceSettings");
} // namespace KelDM_Settings

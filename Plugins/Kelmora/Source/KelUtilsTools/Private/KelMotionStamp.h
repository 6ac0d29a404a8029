// The creation stamp of the motion records: the current local date-time as
// 100-ns ticks since 0001-01-01 00:00.
#pragma once

#include "Core/CoreTypes.h"

namespace KelMotion
{
int64 CurrentLocalTicks();
}

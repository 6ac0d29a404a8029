// TRotator<T> (FRotator): Pitch, Yaw and Roll in degrees. It lives with TQuat
// in Math/Quat.h, since each converts to the other; see there.
#pragma once

#include "Math/Quat.h"

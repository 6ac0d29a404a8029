// KelDM_CoordinateTools: conversions from the motion service's frame
// (left-handed, Y up, metres) to the engine's (left-handed, Z up,
// centimetres). Axes map service z -> engine X, x -> Y, y -> Z.
//
// Every operation is static, takes floats and returns the engine's double
// types; positions are scaled in single precision before widening. Rotations
// are re-ordered only: no sign change (except ToUnityRot's conjugate) and no
// normalisation, which is the caller's step. Any float is accepted; NaN and
// infinities pass through.
#pragma once

#include "KelUtilsTools.h"
#include "Math/Quat.h"
#include "Math/Vector.h"

class KELUTILSTOOLS_API KelDM_CoordinateTools
{
public:
	KelDM_CoordinateTools();
	~KelDM_CoordinateTools();
	KelDM_CoordinateTools(const KelDM_CoordinateTools& Other);
	KelDM_CoordinateTools& operator=(const KelDM_CoordinateTools& Other);

	// (z * 100, x * 100, y * 100), each product a float.
	static FVector ConvertUnityPos(float x, float y, float z);
	// (X, Y, Z, W) = (z, x, y, w).
	static FQuat4d ConvertUnityRot(float x, float y, float z, float w);
	// (z, x, y), unscaled.
	static FVector ConvertUnityScale(float x, float y, float z);
	// (X, Y, Z, W) = (-z, -x, -y, w): the conjugate of ConvertUnityRot's result.
	static FQuat4d ToUnityRot(float x, float y, float z, float w);
};

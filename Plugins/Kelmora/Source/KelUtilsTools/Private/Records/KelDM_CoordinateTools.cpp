/*
 * Maps Unity's axes onto Unreal's by cycling the components, so z becomes X, x becomes Y and y
 * becomes Z.
 */
#include "KelDM_CoordinateTools.h"

KelDM_CoordinateTools::KelDM_CoordinateTools() {}
KelDM_CoordinateTools::~KelDM_CoordinateTools() {}
KelDM_CoordinateTools::KelDM_CoordinateTools(const KelDM_CoordinateTools&) {}
KelDM_CoordinateTools& KelDM_CoordinateTools::operator=(const KelDM_CoordinateTools&)
{
	return *this;
}

FVector KelDM_CoordinateTools::ConvertUnityPos(float x, float y, float z)
{
	// Metres to centimetres: (1, 2, 3) comes out as (300, 100, 200).
	const float Cm = 100.0f;
	const float X = z * Cm;
	const float Y = x * Cm;
	const float Z = y * Cm;
	return FVector(double(X), double(Y), double(Z));
}

FQuat4d KelDM_CoordinateTools::ConvertUnityRot(float x, float y, float z, float w)
{
	return FQuat4d(double(z), double(x), double(y), double(w));
}

FVector KelDM_CoordinateTools::ConvertUnityScale(float x, float y, float z)
{
	return FVector(double(z), double(x), double(y));
}

// Negating the vector part gives the conjugate of ConvertUnityRot's result for the same input,
// which is the inverse rotation when the quaternion is unit length.
FQuat4d KelDM_CoordinateTools::ToUnityRot(float x, float y, float z, float w)
{
	return FQuat4d(-double(z), -double(x), -double(y), double(w));
}

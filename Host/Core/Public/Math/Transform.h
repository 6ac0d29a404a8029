// UE::Math::TTransform<T> (FTransform): a rotation, a translation and a 3D scale, the
// engine's placement of a bone or an object. Applied to a point it scales
// first, then rotates, then translates:
//   TransformPosition(P) = Rotation.RotateVector(Scale3D * P) + Translation.
//
// Composition follows the engine: A * B applies A first, then B (the opposite
// order of quaternion products), so (A * B).TransformPosition(P) equals
// B.TransformPosition(A.TransformPosition(P)) for uniform or unit scales.
// The rotation is expected to be a unit quaternion; nothing normalises it
// behind the caller's back. The default transform is the identity.
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Math/Quat.h"
#include "Math/Vector.h"

namespace UE::Math
{
template <typename T> struct TTransform
{

	static const TTransform Identity;

	constexpr TTransform() = default;
	constexpr explicit TTransform(const TVector<T>& InTranslation) : Translation(InTranslation) {}
	constexpr explicit TTransform(const TQuat<T>& InRotation) : Rotation(InRotation) {}
	constexpr TTransform(const TQuat<T>& InRotation, const TVector<T>& InTranslation,
	                     const TVector<T>& InScale3D = TVector<T>::OneVector)
	    : Rotation(InRotation), Translation(InTranslation), Scale3D(InScale3D)
	{
	}
	TTransform(const TRotator<T>& InRotation, const TVector<T>& InTranslation,
	           const TVector<T>& InScale3D = TVector<T>::OneVector)
	    : Rotation(InRotation.Quaternion()), Translation(InTranslation), Scale3D(InScale3D)
	{
	}

	const TQuat<T>& GetRotation() const { return Rotation; }
	const TVector<T>& GetTranslation() const { return Translation; }
	const TVector<T>& GetLocation() const { return Translation; }
	const TVector<T>& GetScale3D() const { return Scale3D; }
	TRotator<T> Rotator() const { return Rotation.Rotator(); }
	void SetRotation(const TQuat<T>& InRotation) { Rotation = InRotation; }
	void SetTranslation(const TVector<T>& InTranslation) { Translation = InTranslation; }
	void SetLocation(const TVector<T>& InLocation) { Translation = InLocation; }
	void SetScale3D(const TVector<T>& InScale3D) { Scale3D = InScale3D; }

	TVector<T> TransformPosition(const TVector<T>& P) const { return Rotation.RotateVector(Scale3D * P) + Translation; }
	// Inverse of TransformPosition for non-zero scales.
	TVector<T> InverseTransformPosition(const TVector<T>& P) const
	{
		return Rotation.UnrotateVector(P - Translation) / Scale3D;
	}

	// This first, then B.
	TTransform operator*(const TTransform& B) const
	{
		TTransform Out;
		Out.Rotation = B.Rotation * Rotation;
		Out.Scale3D = Scale3D * B.Scale3D;
		Out.Translation = B.Rotation.RotateVector(B.Scale3D * Translation) + B.Translation;
		return Out;
	}

	bool Equals(const TTransform& Other, T Tolerance = T(KINDA_SMALL_NUMBER)) const
	{
		return Rotation.Equals(Other.Rotation, Tolerance) && Translation.Equals(Other.Translation, Tolerance) &&
		       Scale3D.Equals(Other.Scale3D, Tolerance);
	}

	// "tx,ty,tz|pitch,yaw,roll|sx,sy,sz".
	FString ToString() const
	{
		const TRotator<T> R = Rotator();
		return FString::Printf(TEXT("%f,%f,%f|%f,%f,%f|%f,%f,%f"), Translation.X, Translation.Y, Translation.Z, R.Pitch,
		                       R.Yaw, R.Roll, Scale3D.X, Scale3D.Y, Scale3D.Z);
	}

private:
	TQuat<T> Rotation = TQuat<T>::Identity;
	TVector<T> Translation = TVector<T>::ZeroVector;
	TVector<T> Scale3D = TVector<T>::OneVector;
};

template <typename T> inline const TTransform<T> TTransform<T>::Identity{};
} // namespace UE::Math

using FTransform = UE::Math::TTransform<double>;

// FKelBodyData: one body motion as the parsers build it, and
// EKELSkeletonType, the two bone-naming schemes of the digital human.
//
// A record is a plain value that owns every array, curve and string in it;
// copies are deep and carry the source's id. Moves hand the storage over
// (the parsers move a finished record into the caller's).
//  - id: creation stamp, the local date-time of default construction as
//    100-ns ticks since 0001-01-01 00:00.
//  - totalTime: the motion's length in seconds, as the parser sets it.
//  - names, frameRotations, curves: parallel per bone (element i of each
//    belongs to names[i]); a bone's rotations in reading order (unit
//    quaternions, engine frame) and its rotation curve. A parser never
//    leaves them of different lengths.
//  - hipsPosCurve: root position over time in centimetres, engine frame.
//  - hipsInitPos: root position of the first frame; only the first form's
//    ParseJsonToBodydata sets it, otherwise zero.
// Nothing is synchronised: write a record on one thread only.
#pragma once

#include "Animation/AnimCurveTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "KelQuatCurve.h"
#include "KelUtilsTools.h"
#include "Math/Quat.h"
#include "Math/Vector.h"

#include "KelBodyData.generated.h"

// How bones are named: DM the motion service's naming ("Hips",
// "LeftUpLeg", ...), UE the engine mannequin's ("pelvis", "thigh_l", ...).
UENUM(BlueprintType)
enum class EKELSkeletonType : uint8
{
	DM = 0,
	UE = 1,
};

USTRUCT(BlueprintType)
struct KELUTILSTOOLS_API FKelBodyData
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	int64 id = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	float totalTime = 0.0f;

	TArray<FString> names;
	TArray<TArray<FQuat4d>> frameRotations;
	TArray<FKelQuatCurve> curves;
	FVectorCurve hipsPosCurve;
	FVector hipsInitPos = FVector(0.0, 0.0, 0.0);

	// Stamps id with the current local date-time; everything else empty.
	FKelBodyData();
	FKelBodyData(const FKelBodyData& Other);
	FKelBodyData(FKelBodyData&& Other) noexcept;
	FKelBodyData& operator=(const FKelBodyData& Other);
	FKelBodyData& operator=(FKelBodyData&& Other) noexcept;
	virtual ~FKelBodyData();

	// Every name followed by ",": "Hips,Spine," ("" for no names).
	FString GetNamesStr() const;
};

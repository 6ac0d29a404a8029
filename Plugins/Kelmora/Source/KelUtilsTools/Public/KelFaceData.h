// FKelFaceData: one face motion as the parsers build it.
//
// A record is a plain value that owns every array, curve and string in it;
// copies are deep and carry the source's id. Moves hand the storage over.
//  - id: creation stamp, the local date-time of default construction as
//    100-ns ticks since 0001-01-01 00:00.
//  - totalTime: the motion's length in seconds.
//  - frameValues, curves: parallel per slot; a slot's value in every frame,
//    in reading order, and its float curve keyed by frame time.
//  - names: where the parser names its slots, names[i] names slot i; some
//    parsers leave it empty while still making their slots.
// Nothing is synchronised: write a record on one thread only.
#pragma once

#include "Animation/AnimCurveTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "KelUtilsTools.h"

#include "KelFaceData.generated.h"

USTRUCT(BlueprintType)
struct KELUTILSTOOLS_API FKelFaceData
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	int64 id = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	float totalTime = 0.0f;

	TArray<FString> names;
	TArray<TArray<float>> frameValues;
	TArray<FFloatCurve> curves;

	// Stamps id with the current local date-time; everything else empty.
	FKelFaceData();
	FKelFaceData(const FKelFaceData& Other);
	FKelFaceData(FKelFaceData&& Other) noexcept;
	FKelFaceData& operator=(const FKelFaceData& Other);
	FKelFaceData& operator=(FKelFaceData&& Other) noexcept;
	virtual ~FKelFaceData();
};

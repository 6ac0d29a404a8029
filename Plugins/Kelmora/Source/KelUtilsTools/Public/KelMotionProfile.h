// UKelMotionProfile: how the service's motion lands on one character: which
// of the character's bones each service bone drives, and which of its
// curves or morph targets each face curve drives, with a multiplier and an
// offset. FKelMotionTarget names a character (its reference skeleton's bone
// names, its curve and morph-target names); Bind checks a profile against
// it and reports every name that does not meet (FKelMotionBindReport).
//
// Data an engine user edits: a data asset (the Entries' Bones and Curves
// lists in the editor), or the JSON form (ToJson / FromJson, the form `kelutils
// profile` reads and writes):
//   {"name": "...", "missing": "skip" | "refuse",
//    "bones": [{"source": "Hips", "target": "pelvis"}, ...],
//    "curves": [{"source": "JawOpen", "target": "jawOpen",
//                "multiplier": 1, "offset": 0}, ...]}
// Sources are the service's names: bones as KelHuman_Skeleton's dmTree,
// face curves as its faceCurveNames (the names face records carry; note
// that faceCurveNames has JawLeft before JawRight while blendShapeNames has
// jawRight before jawLeft: a curve maps by name, never by position).
//
// The rules, one per profile:
//  - a target bone no entry drives keeps the character's own pose (its
//    reference or animated pose), and the report names it (Unmapped);
//  - an entry whose target the character lacks (Missing) is skipped under
//    Missing = Skip, and makes the binding fail under Refuse.
// Names compare as the engine's names do: target and source bone and curve
// names ignoring case (FName); profile names (Shipped, ProfileName) exactly.
//
// Shipped (MakeShipped, one place: KelMotionProfiles.cpp): "Mannequin" (the
// tables' own mannequin names), "Mannequin5" (the engine 5 mannequin: the
// same bones plus spine_02, spine_04 and neck_02, which keep their own
// pose), "ARKitFace" (the 51 face curves under the lower-camel ARKit names
// engine face rigs take: JawOpen -> jawOpen, JawLeft -> jawLeft, ...).
//
// The profile owns its lists. Game thread for edits; a profile must not
// change while a sampler prepares from it.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "KelUtilsTools.h"

#include "KelMotionProfile.generated.h"

// What binding does with a profile entry whose target the character lacks.
UENUM(BlueprintType)
enum class EKelMotionMissingRule : uint8
{
	// Drive the rest; the report names it.
	Skip = 0,
	// The binding fails (the report's bBound is false).
	Refuse = 1,
};

USTRUCT(BlueprintType)
struct KELUTILSTOOLS_API FKelMotionBoneMap
{
	GENERATED_BODY()

	// The service's bone ("Hips").
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	FString Source;
	// The character's bone ("pelvis").
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	FString Target;
};

USTRUCT(BlueprintType)
struct KELUTILSTOOLS_API FKelMotionCurveMap
{
	GENERATED_BODY()

	// The service's face curve ("JawOpen").
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	FString Source;
	// The character's curve or morph target ("jawOpen").
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	FString Target;
	// Target value = source value * Multiplier + Offset.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	float Multiplier = 1.0f;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	float Offset = 0.0f;
};

// The lists of a profile: Bones[i] and Curves[i] are the profile's indices
// (FKelMotionPose's).
USTRUCT(BlueprintType)
struct KELUTILSTOOLS_API FKelMotionProfileEntries
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Kelmora|Motion")
	TArray<FKelMotionBoneMap> Bones;
	UPROPERTY(EditAnywhere, Category = "Kelmora|Motion")
	TArray<FKelMotionCurveMap> Curves;
};

// A character as binding sees it.
USTRUCT(BlueprintType)
struct KELUTILSTOOLS_API FKelMotionTarget
{
	GENERATED_BODY()

	// The reference skeleton's bone names.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	TArray<FString> BoneNames;
	// The curve and morph-target names.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	TArray<FString> CurveNames;
};

// What binding found. Every name in a list also went to the log as one
// Warning line (Lines holds those lines, in order).
USTRUCT(BlueprintType)
struct KELUTILSTOOLS_API FKelMotionBindReport
{
	GENERATED_BODY()

	// False when the rule refused a missing name or the profile maps a
	// target twice.
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	bool bBound = false;
	// Profile targets the character lacks.
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	TArray<FString> MissingBones;
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	TArray<FString> MissingCurves;
	// Character names no entry drives.
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	TArray<FString> UnmappedBones;
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	TArray<FString> UnmappedCurves;
	// Targets or sources the profile names more than once.
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	TArray<FString> MappedTwice;
	// Sources the service never sends.
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	TArray<FString> UnknownSources;
	UPROPERTY(BlueprintReadOnly, Category = "Kelmora|Motion")
	TArray<FString> Lines;
};

// Per profile entry, the character's index (into FKelMotionTarget's
// BoneNames / CurveNames), or INDEX_NONE when skipped.
struct KELUTILSTOOLS_API FKelMotionBinding
{
	TArray<int32> BoneTargets;
	TArray<int32> CurveTargets;
};

UCLASS(BlueprintType, Category = "Kelmora|Motion")
class KELUTILSTOOLS_API UKelMotionProfile : public UPrimaryDataAsset
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	FString ProfileName;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|Motion")
	EKelMotionMissingRule Missing = EKelMotionMissingRule::Skip;
	// The entries (edited in the asset; script edits them with AddBone and
	// AddCurve).
	UPROPERTY(EditAnywhere, Category = "Kelmora|Motion")
	FKelMotionProfileEntries Entries;

	// A shipped profile by exact name, or null (with a Warning line).
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	static UKelMotionProfile* MakeShipped(const FString& name);
	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	static TArray<FString> GetShippedNames();
	// The profile of a JSON text; null with error set when it does not read.
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	static UKelMotionProfile* FromJson(const FString& json, FString& error);
	// A profile of both lists (a body profile and a face profile).
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	static UKelMotionProfile* Combine(UKelMotionProfile* body, UKelMotionProfile* face, const FString& name);

	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	FString ToJson() const;
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	void AddBone(const FString& source, const FString& target);
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	void AddCurve(const FString& source, const FString& target, float multiplier, float offset);
	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	TArray<FString> GetBoneTargets() const;
	UFUNCTION(BlueprintPure, Category = "Kelmora|Motion")
	TArray<FString> GetCurveTargets() const;

	// Checks the profile against the character; logs every finding.
	UFUNCTION(BlueprintCallable, Category = "Kelmora|Motion")
	FKelMotionBindReport Bind(const FKelMotionTarget& target) const;

	// ---- Native ----
	// Bind, and the indices of what binds.
	FKelMotionBindReport BindTo(const FKelMotionTarget& Target, FKelMotionBinding& OutBinding) const;
	// The report without log lines (kelutils prints it itself).
	FKelMotionBindReport Check(const FKelMotionTarget& Target, FKelMotionBinding& OutBinding) const;
};

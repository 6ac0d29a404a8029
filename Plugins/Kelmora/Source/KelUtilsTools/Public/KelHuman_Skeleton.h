// KelHuman_Skeleton: the fixed bone and facial-curve name tables of the
// digital human, in the service's naming (dm...) and the engine mannequin's
// (ue...).
//
// Construction fills eleven lists; they are read directly and never change
// afterwards. Paired lists translate by index: dmBody[i] and ueBody[i] name
// the same bone, likewise dmHands/ueHands and dmTree/ueTree.
//  - dmBody (22), ueBody (22): body bones. "Spine1" pairs with "spine_03" and
//    "Spine2" with "spine_05"; "Spine2" stands last although it lies between
//    "Spine1" and "Neck" in the skeleton.
//  - dmBodyForeArm1 (24): dmBody with "LeftForeArm1" after "LeftForeArm" and
//    "RightForeArm1" after "RightForeArm".
//  - dmHands (30), ueHands (30): finger joints, left hand then right; per
//    hand Thumb, Index, Middle, Ring, Pinky; per finger joints 1, 2, 3.
//  - ueAll (52): ueBody followed by ueHands.
//  - dmTree (52), ueTree (52): every bone after its parent.
//  - faceBones (3): "LeftEye", "RightEye", "Jaw_End".
//  - blendShapeNames (51), faceCurveNames (51): the facial curves, with the
//    "blendShape." prefix and capitalised without it; the same order except
//    at 15 and 16, where the first list has jawRight, jawLeft and the second
//    JawLeft, JawRight.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "KelUtilsTools.h"

class KELUTILSTOOLS_API KelHuman_Skeleton
{
public:
	KelHuman_Skeleton();
	KelHuman_Skeleton(const KelHuman_Skeleton& Other);
	KelHuman_Skeleton& operator=(const KelHuman_Skeleton& Other);
	~KelHuman_Skeleton();

	TArray<FString> dmBody;
	TArray<FString> dmBodyForeArm1;
	TArray<FString> dmHands;
	TArray<FString> ueBody;
	TArray<FString> ueHands;
	TArray<FString> ueAll;
	TArray<FString> dmTree;
	TArray<FString> ueTree;
	TArray<FString> faceBones;
	TArray<FString> blendShapeNames;
	TArray<FString> faceCurveNames;
};

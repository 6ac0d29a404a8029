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
#include "CoreTypes.h"
#include "KelUtilsTools.h"

#include <iterator>

// The same tables as constants, the one source of the lists above and of
// every count taken from them (slots of the face records, bones the motion
// service writes). Plain ASCII names, valid for the whole program.
namespace KelHumanNames
{
inline constexpr const ANSICHAR* DmBody[] = {
    "Hips",         "LeftUpLeg", "RightUpLeg", "LeftLeg",      "RightLeg",      "LeftFoot", "RightFoot", "Spine",
    "Spine1",       "Neck",      "Head",       "LeftShoulder", "RightShoulder", "LeftArm",  "RightArm",  "LeftForeArm",
    "RightForeArm", "LeftHand",  "RightHand",  "LeftToeBase",  "RightToeBase",  "Spine2"};
inline constexpr const ANSICHAR* DmBodyForeArm1[] = {
    "Hips",          "LeftUpLeg", "RightUpLeg", "LeftLeg",     "RightLeg",     "LeftFoot",
    "RightFoot",     "Spine",     "Spine1",     "Neck",        "Head",         "LeftShoulder",
    "RightShoulder", "LeftArm",   "RightArm",   "LeftForeArm", "LeftForeArm1", "RightForeArm",
    "RightForeArm1", "LeftHand",  "RightHand",  "LeftToeBase", "RightToeBase", "Spine2"};
inline constexpr const ANSICHAR* DmHands[] = {
    "LeftHandThumb1",  "LeftHandThumb2",  "LeftHandThumb3",  "LeftHandIndex1",   "LeftHandIndex2",   "LeftHandIndex3",
    "LeftHandMiddle1", "LeftHandMiddle2", "LeftHandMiddle3", "LeftHandRing1",    "LeftHandRing2",    "LeftHandRing3",
    "LeftHandPinky1",  "LeftHandPinky2",  "LeftHandPinky3",  "RightHandThumb1",  "RightHandThumb2",  "RightHandThumb3",
    "RightHandIndex1", "RightHandIndex2", "RightHandIndex3", "RightHandMiddle1", "RightHandMiddle2", "RightHandMiddle3",
    "RightHandRing1",  "RightHandRing2",  "RightHandRing3",  "RightHandPinky1",  "RightHandPinky2",  "RightHandPinky3"};
inline constexpr const ANSICHAR* UeBody[] = {
    "pelvis",     "thigh_l", "thigh_r", "calf_l",     "calf_r",     "foot_l",     "foot_r",     "spine_01",
    "spine_03",   "neck_01", "head",    "clavicle_l", "clavicle_r", "upperarm_l", "upperarm_r", "lowerarm_l",
    "lowerarm_r", "hand_l",  "hand_r",  "ball_l",     "ball_r",     "spine_05"};
inline constexpr const ANSICHAR* UeHands[] = {
    "thumb_01_l",  "thumb_02_l", "thumb_03_l", "index_01_l", "index_02_l", "index_03_l",  "middle_01_l", "middle_02_l",
    "middle_03_l", "ring_01_l",  "ring_02_l",  "ring_03_l",  "pinky_01_l", "pinky_02_l",  "pinky_03_l",  "thumb_01_r",
    "thumb_02_r",  "thumb_03_r", "index_01_r", "index_02_r", "index_03_r", "middle_01_r", "middle_02_r", "middle_03_r",
    "ring_01_r",   "ring_02_r",  "ring_03_r",  "pinky_01_r", "pinky_02_r", "pinky_03_r"};
inline constexpr const ANSICHAR* DmTree[] = {"Hips",
                                             "LeftUpLeg",
                                             "LeftLeg",
                                             "LeftFoot",
                                             "LeftToeBase",
                                             "RightUpLeg",
                                             "RightLeg",
                                             "RightFoot",
                                             "RightToeBase",
                                             "Spine",
                                             "Spine1",
                                             "Spine2",
                                             "Neck",
                                             "Head",
                                             "LeftShoulder",
                                             "LeftArm",
                                             "LeftForeArm",
                                             "LeftHand",
                                             "LeftHandThumb1",
                                             "LeftHandThumb2",
                                             "LeftHandThumb3",
                                             "LeftHandIndex1",
                                             "LeftHandIndex2",
                                             "LeftHandIndex3",
                                             "LeftHandMiddle1",
                                             "LeftHandMiddle2",
                                             "LeftHandMiddle3",
                                             "LeftHandRing1",
                                             "LeftHandRing2",
                                             "LeftHandRing3",
                                             "LeftHandPinky1",
                                             "LeftHandPinky2",
                                             "LeftHandPinky3",
                                             "RightShoulder",
                                             "RightArm",
                                             "RightForeArm",
                                             "RightHand",
                                             "RightHandThumb1",
                                             "RightHandThumb2",
                                             "RightHandThumb3",
                                             "RightHandIndex1",
                                             "RightHandIndex2",
                                             "RightHandIndex3",
                                             "RightHandMiddle1",
                                             "RightHandMiddle2",
                                             "RightHandMiddle3",
                                             "RightHandRing1",
                                             "RightHandRing2",
                                             "RightHandRing3",
                                             "RightHandPinky1",
                                             "RightHandPinky2",
                                             "RightHandPinky3"};
inline constexpr const ANSICHAR* UeTree[] = {
    "pelvis",     "thigh_l",     "calf_l",      "foot_l",      "ball_l",      "thigh_r",     "calf_r",
    "foot_r",     "ball_r",      "spine_01",    "spine_03",    "spine_05",    "neck_01",     "head",
    "clavicle_l", "upperarm_l",  "lowerarm_l",  "hand_l",      "thumb_01_l",  "thumb_02_l",  "thumb_03_l",
    "index_01_l", "index_02_l",  "index_03_l",  "middle_01_l", "middle_02_l", "middle_03_l", "ring_01_l",
    "ring_02_l",  "ring_03_l",   "pinky_01_l",  "pinky_02_l",  "pinky_03_l",  "clavicle_r",  "upperarm_r",
    "lowerarm_r", "hand_r",      "thumb_01_r",  "thumb_02_r",  "thumb_03_r",  "index_01_r",  "index_02_r",
    "index_03_r", "middle_01_r", "middle_02_r", "middle_03_r", "ring_01_r",   "ring_02_r",   "ring_03_r",
    "pinky_01_r", "pinky_02_r",  "pinky_03_r"};
inline constexpr const ANSICHAR* FaceBones[] = {"LeftEye", "RightEye", "Jaw_End"};
inline constexpr const ANSICHAR* BlendShapeNames[] = {"blendShape.eyeBlinkRight",
                                                      "blendShape.eyeLookDownRight",
                                                      "blendShape.eyeLookInRight",
                                                      "blendShape.eyeLookOutRight",
                                                      "blendShape.eyeLookUpRight",
                                                      "blendShape.eyeSquintRight",
                                                      "blendShape.eyeWideRight",
                                                      "blendShape.eyeBlinkLeft",
                                                      "blendShape.eyeLookDownLeft",
                                                      "blendShape.eyeLookInLeft",
                                                      "blendShape.eyeLookOutLeft",
                                                      "blendShape.eyeLookUpLeft",
                                                      "blendShape.eyeSquintLeft",
                                                      "blendShape.eyeWideLeft",
                                                      "blendShape.jawForward",
                                                      "blendShape.jawRight",
                                                      "blendShape.jawLeft",
                                                      "blendShape.jawOpen",
                                                      "blendShape.mouthClose",
                                                      "blendShape.mouthFunnel",
                                                      "blendShape.mouthPucker",
                                                      "blendShape.mouthRight",
                                                      "blendShape.mouthLeft",
                                                      "blendShape.mouthSmileLeft",
                                                      "blendShape.mouthSmileRight",
                                                      "blendShape.mouthFrownRight",
                                                      "blendShape.mouthFrownLeft",
                                                      "blendShape.mouthDimpleRight",
                                                      "blendShape.mouthDimpleLeft",
                                                      "blendShape.mouthStretchRight",
                                                      "blendShape.mouthStretchLeft",
                                                      "blendShape.mouthRollLower",
                                                      "blendShape.mouthRollUpper",
                                                      "blendShape.mouthShrugLower",
                                                      "blendShape.mouthShrugUpper",
                                                      "blendShape.mouthPressRight",
                                                      "blendShape.mouthPressLeft",
                                                      "blendShape.mouthLowerDownRight",
                                                      "blendShape.mouthLowerDownLeft",
                                                      "blendShape.mouthUpperUpRight",
                                                      "blendShape.mouthUpperUpLeft",
                                                      "blendShape.browDownRight",
                                                      "blendShape.browDownLeft",
                                                      "blendShape.browInnerUp",
                                                      "blendShape.browOuterUpRight",
                                                      "blendShape.browOuterUpLeft",
                                                      "blendShape.cheekPuff",
                                                      "blendShape.cheekSquintRight",
                                                      "blendShape.cheekSquintLeft",
                                                      "blendShape.noseSneerRight",
                                                      "blendShape.noseSneerLeft"};
inline constexpr const ANSICHAR* FaceCurveNames[] = {"EyeBlinkRight",      "EyeLookDownRight",
                                                     "EyeLookInRight",     "EyeLookOutRight",
                                                     "EyeLookUpRight",     "EyeSquintRight",
                                                     "EyeWideRight",       "EyeBlinkLeft",
                                                     "EyeLookDownLeft",    "EyeLookInLeft",
                                                     "EyeLookOutLeft",     "EyeLookUpLeft",
                                                     "EyeSquintLeft",      "EyeWideLeft",
                                                     "JawForward",         "JawLeft",
                                                     "JawRight",           "JawOpen",
                                                     "MouthClose",         "MouthFunnel",
                                                     "MouthPucker",        "MouthRight",
                                                     "MouthLeft",          "MouthSmileLeft",
                                                     "MouthSmileRight",    "MouthFrownRight",
                                                     "MouthFrownLeft",     "MouthDimpleRight",
                                                     "MouthDimpleLeft",    "MouthStretchRight",
                                                     "MouthStretchLeft",   "MouthRollLower",
                                                     "MouthRollUpper",     "MouthShrugLower",
                                                     "MouthShrugUpper",    "MouthPressRight",
                                                     "MouthPressLeft",     "MouthLowerDownRight",
                                                     "MouthLowerDownLeft", "MouthUpperUpRight",
                                                     "MouthUpperUpLeft",   "BrowDownRight",
                                                     "BrowDownLeft",       "BrowInnerUp",
                                                     "BrowOuterUpRight",   "BrowOuterUpLeft",
                                                     "CheekPuff",          "CheekSquintRight",
                                                     "CheekSquintLeft",    "NoseSneerRight",
                                                     "NoseSneerLeft"};

inline constexpr int32 NumDmBody = int32(std::size(DmBody));
inline constexpr int32 NumDmHands = int32(std::size(DmHands));
// The service's bones: the body bones, then the finger joints.
inline constexpr int32 NumServiceBones = NumDmBody + NumDmHands;
// The facial curves (either spelling).
inline constexpr int32 NumFaceCurves = int32(std::size(FaceCurveNames));
static_assert(int32(std::size(BlendShapeNames)) == NumFaceCurves, "the two facial curve lists pair by index");
static_assert(int32(std::size(UeBody)) == NumDmBody && int32(std::size(UeHands)) == NumDmHands &&
                  int32(std::size(DmTree)) == NumServiceBones && int32(std::size(UeTree)) == NumServiceBones,
              "paired lists translate by index");
} // namespace KelHumanNames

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

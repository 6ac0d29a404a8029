// FHumanRig: the humanoid skeleton the BVH and glTF writers put a body motion
// on, and the sampling of a body record into per-frame local rotations and
// root positions in the rig's frame, the one frame of every export.
//
// Joints. The 52 joints of the service's tree order (KelHuman_Skeleton's
// dmTree, every joint after its parent), named by dmTree or, with
// EBoneNames::UE, by the index-paired ueTree. Joint 0 ("Hips") is the root.
//
// The rig's frame is the one BVH and glTF readers assume: right-handed, Y
// up, metres, the figure facing +Z with its left side at +X (glTF's own
// convention). The engine's frame (left-handed, Z up, X forward, Y right,
// centimetres) maps to it as x = -Y / 100, y = Z / 100, z = X / 100; a change
// of handedness, so a rotation (X, Y, Z, W) of the engine maps to
// (Y, -Z, -X, W). Each offset is the joint's place in its parent's frame in
// the rest pose (every local rotation the identity: a T-pose, arms straight
// out along +X and -X). Right-side joints mirror the left (X negated). A
// figure of about 1.72 m, hips at 0.95 m:
//
//   joint            parent        offset (x, y, z)       end site
//   Hips             -             (0, 0, 0) + the track
//   LeftUpLeg        Hips          ( 0.09, -0.06,  0)
//   LeftLeg          LeftUpLeg     ( 0,    -0.43,  0)
//   LeftFoot         LeftLeg       ( 0,    -0.42,  0)
//   LeftToeBase      LeftFoot      ( 0,    -0.07,  0.12)  (0, 0, 0.06)
//   Spine            Hips          ( 0,     0.10,  0)
//   Spine1           Spine         ( 0,     0.12,  0)
//   Spine2           Spine1        ( 0,     0.12,  0)
//   Neck             Spine2        ( 0,     0.15,  0)
//   Head             Neck          ( 0,     0.10,  0)     (0, 0.18, 0)
//   LeftShoulder     Spine2        ( 0.04,  0.11,  0)
//   LeftArm          LeftShoulder  ( 0.13,  0,     0)
//   LeftForeArm      LeftArm       ( 0.28,  0,     0)
//   LeftHand         LeftForeArm   ( 0.25,  0,     0)
//   LeftHandThumb1   LeftHand      ( 0.025, -0.01, 0.03), then (0.03, 0, 0.015), (0.03, 0, 0.01)
//   LeftHandIndex1   LeftHand      ( 0.09,  0,     0.03), then (0.04, 0, 0), (0.025, 0, 0)
//   LeftHandMiddle1  LeftHand      ( 0.09,  0,     0.01), then (0.045, 0, 0), (0.028, 0, 0)
//   LeftHandRing1    LeftHand      ( 0.085, 0,    -0.01), then (0.04, 0, 0), (0.026, 0, 0)
//   LeftHandPinky1   LeftHand      ( 0.08,  0,    -0.03), then (0.03, 0, 0), (0.02, 0, 0)
//   (finger joints 2 and 3 hang off joints 1 and 2; every joint 3 ends in
//   an end site (0.02, 0, 0))
//
// Sampling (SampleBody). Frames lie at j / 30 s, j = 0 .. Frames - 1, where
// Frames covers the latest key of any rotation curve or of the hips
// position curve (round(last key time * 30) + 1; 0 for a record without
// keys). Each joint takes the record's bone of the same service name
// (letter case ignored; the first such bone), its curve evaluated at the
// frame time; before the curve's first key its first key's rotation holds,
// after its last key the last key's. A
// joint the record lacks stays the identity. Record bones outside the tree
// (e.g. "LeftForeArm1") are listed in Ignored. Rotations and root positions
// are turned into the rig's frame (ToRigRotation, ToRigPosition; the hips
// curve holds its last value past its last key); a record without a
// position track keeps the hips at (0, 0.95, 0).
#pragma once

#include "KelBodyData.h"

#include <array>
#include <string>
#include <vector>

namespace KelMotionView
{
constexpr double FrameSeconds = 0.03333333333333333;
// The rig's joints: as many as KelHuman_Skeleton's dmTree names (52).
int32 RigJointCount();

enum class EBoneNames : uint8
{
	DM, // the service's names ("Hips", "LeftUpLeg", ...)
	UE, // the mannequin's ("pelvis", "thigh_l", ...)
};

struct FRigJoint
{
	std::string Name;
	int32 Parent = -1; // index of the parent joint; -1 for the root
	std::array<double, 3> Offset{};
	bool bHasEndSite = false;
	std::array<double, 3> EndSite{};
};

struct FHumanRig
{
	// RigJointCount() entries in tree order.
	std::vector<FRigJoint> Joints;

	explicit FHumanRig(EBoneNames Names = EBoneNames::DM);
	// Joint indices of the children of Joint, in tree order.
	std::vector<int32> Children(int32 Joint) const;
};

// A rotation or position in the rig's frame.
struct FRigQuat
{
	double X = 0.0, Y = 0.0, Z = 0.0, W = 1.0;
};
struct FRigVec
{
	double X = 0.0, Y = 0.0, Z = 0.0;
};

struct FSampledBody
{
	int32 Frames = 0;
	// Rotations[j * RigJointCount() + i]: joint i in frame j.
	std::vector<FRigQuat> Rotations;
	// Root position per frame, metres.
	std::vector<FRigVec> HipsPositions;
	// Joints the record lacks (service names).
	std::vector<std::string> Missing;
	// Record bones that are not joints of the rig.
	std::vector<std::string> Ignored;

	const FRigQuat& At(int32 Frame, int32 Joint) const
	{
		return Rotations[size_t(Frame) * size_t(RigJointCount()) + size_t(Joint)];
	}
};

// An engine-frame rotation and position (centimetres) of the record in the
// rig's frame (see the header comment).
FRigQuat ToRigRotation(const FQuat4d& Q);
FRigVec ToRigPosition(const FVector& P);

// Frames of the record at 30 fps (see the header comment).
int32 CountFrames(const FKelBodyData& Body);
FSampledBody SampleBody(const FKelBodyData& Body);
} // namespace KelMotionView

// Exports of a body motion (and, for glTF, a face motion) to the files other
// programs read: BVH and glTF 2.0 (JSON .gltf or binary .glb).
//
// Both put the motion on FHumanRig (HumanRig.h: 52 joints in the service's
// tree order, default proportions in metres) sampled by SampleBody at 30
// frames per second: per joint its local rotation, and the hips' position
// track. Both are in the rig's frame, the one BVH and glTF readers assume:
// right-handed, Y up, metres, the figure facing +Z with its left side at +X.
// Read by the same reader, the two files of one motion put every joint at
// the same world position in every frame. Names are the service's
// (EBoneNames::DM) or the mannequin's (EBoneNames::UE) as FExportOptions
// says.
//
// BVH (BvhText, WriteBvh): the hierarchy in tree order, every joint with its
// offset, joint 3 of a finger, the toes and the head ending in an "End
// Site"; the root with the channels "Xposition Yposition Zposition Zrotation
// Xrotation Yrotation" and its OFFSET 0 (the position channels carry the
// whole hips position), every other joint "Zrotation Xrotation Yrotation".
// Angles are degrees with six decimals; the channel order means
// R = Rz(a) Rx(b) Ry(c) (EulerZXY), the rotation applied first being the
// last listed, as BVH readers compose them. "Frame Time: 0.0333333". A
// record without keys gives a hierarchy and "Frames: 0".
//
// glTF (GltfText: a .gltf with its one buffer embedded as a base64 data URI;
// GlbBytes: the same document in the binary container, the buffer in its
// BIN chunk). Content:
//  - a node per joint (name, rest translation = the offset; the hips' rest
//    translation = the first frame's position), children by the tree, the
//    hips a root of the one scene;
//  - a skin "skeleton" of the 52 joint nodes (the hips its skeleton root),
//    with inverse bind matrices of the rest pose, and the node "Figure"
//    (the other root of the scene, no transform) with the mesh "Figure": a
//    low-poly body, one box along every bone and past every end site, each
//    vertex bound to the box's joint alone (JOINTS_0, WEIGHTS_0 = 1), so
//    readers load an armature with a skinned mesh;
//  - an animation "motion" with LINEAR samplers: per joint a rotation
//    track, the hips a translation track, over the frame times j / 30 s;
//  - with a face record (its slots named by its names, else by
//    faceCurveNames; at most 51 taken from a record without names): a small
//    placeholder mesh (a square of two triangles, 0.1 m, in front of the
//    head) on a node "FacePlaceholder" under the head joint, with one morph
//    target per curve (each lifts one corner of the square by up to 1 cm
//    along Z), the names in the mesh's extras.targetNames, and a "weights"
//    track sampled from the face curves at the face's own frame times
//    (weights as the record holds them: 0 to 1 for the percent forms).
// Nodes: the joints 0 .. 51, the figure 52, the face placeholder 53.
// Accessors carry min and max where glTF asks for them, written as exact
// doubles of the float values.
//
// Write* create or replace the file with WriteTextFile (MotionFiles.h: an
// atomic save); WriteGltf writes the binary container when Path ends in
// ".glb" (any letter case), the JSON form otherwise. False with Error when
// the file cannot be written, the old file then left whole. Nothing here
// keeps state; calls may run on several threads.
#pragma once

#include "HumanRig.h"
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "MotionFiles.h"

#include <string>

namespace KelMotionView
{
struct FExportOptions
{
	EBoneNames Names = EBoneNames::DM;
};

// Z, X, Y angles in degrees with Q = Rz(Z) Rx(X) Ry(Y) (Hamilton product,
// each a right-hand-rule rotation about its axis). Q need not be exactly
// unit; it is normalised first. X lies in [-90, 90]; at X = +-90 degrees Y
// is 0 and Z takes the whole remaining turn.
struct FEulerZXY
{
	double Z = 0.0, X = 0.0, Y = 0.0;
};
FEulerZXY EulerZXY(const FRigQuat& Q);

std::string BvhText(const FKelBodyData& Body, const FExportOptions& Options = {});
bool WriteBvh(const FKelBodyData& Body, const std::string& Path, std::string& Error,
              const FExportOptions& Options = {});

// Face is optional: nullptr (or a record without curves) writes no mesh.
std::string GltfText(const FKelBodyData& Body, const FKelFaceData* Face, const FExportOptions& Options = {});
std::string GlbBytes(const FKelBodyData& Body, const FKelFaceData* Face, const FExportOptions& Options = {});
bool WriteGltf(const FKelBodyData& Body, const FKelFaceData* Face, const std::string& Path, std::string& Error,
               const FExportOptions& Options = {});

// V as a BVH number: fixed notation with six decimals, as "%.6f" writes it,
// every digit of the largest doubles included; -0 as 0.
void AppendFixed6(std::string& Out, double V);
} // namespace KelMotionView

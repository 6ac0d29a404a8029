#include "HumanRig.h"

#include "KelHuman_Skeleton.h"

#include <cmath>

namespace KelMotionView
{
namespace
{
constexpr float KeyTolerance = 0.0001f;

struct FSideJoint
{
	const char* Name; // without the side prefix
	int32 Parent;     // index into the side table, -1: the side's attachment
	double X, Y, Z;
	bool bEnd;
	double EX, EY, EZ;
};

// One side, the left (X positive); the right mirrors it. Leg joints attach
// to the hips, arm joints to Spine2.
const FSideJoint LegJoints[] = {
    {"UpLeg", -1, 0.09, -0.06, 0.0, false, 0, 0, 0},
    {"Leg", 0, 0.0, -0.43, 0.0, false, 0, 0, 0},
    {"Foot", 1, 0.0, -0.42, 0.0, false, 0, 0, 0},
    {"ToeBase", 2, 0.0, -0.07, 0.12, true, 0.0, 0.0, 0.06},
};

struct FFinger
{
	const char* Name;
	double X1, Y1, Z1, X2, Y2, Z2, X3, Y3, Z3;
};
const FFinger Fingers[] = {
    {"Thumb", 0.025, -0.01, 0.03, 0.03, 0.0, 0.015, 0.03, 0.0, 0.01},
    {"Index", 0.09, 0.0, 0.03, 0.04, 0.0, 0.0, 0.025, 0.0, 0.0},
    {"Middle", 0.09, 0.0, 0.01, 0.045, 0.0, 0.0, 0.028, 0.0, 0.0},
    {"Ring", 0.085, 0.0, -0.01, 0.04, 0.0, 0.0, 0.026, 0.0, 0.0},
    {"Pinky", 0.08, 0.0, -0.03, 0.03, 0.0, 0.0, 0.02, 0.0, 0.0},
};

void Add(std::vector<FRigJoint>& Joints, int32 Parent, double X, double Y, double Z)
{
	FRigJoint J;
	J.Parent = Parent;
	J.Offset = {X, Y, Z};
	Joints.push_back(J);
}

void EndSite(std::vector<FRigJoint>& Joints, double X, double Y, double Z)
{
	Joints.back().bHasEndSite = true;
	Joints.back().EndSite = {X, Y, Z};
}

// Side: +1 left, -1 right (the sign of X).
void AddLeg(std::vector<FRigJoint>& Joints, double Side)
{
	const int32 First = int32(Joints.size());
	for (const FSideJoint& S : LegJoints)
	{
		Add(Joints, S.Parent < 0 ? 0 : First + S.Parent, Side * S.X, S.Y, S.Z);
		if (S.bEnd)
			EndSite(Joints, Side * S.EX, S.EY, S.EZ);
	}
}

void AddArm(std::vector<FRigJoint>& Joints, double Side, int32 Spine2)
{
	const int32 Shoulder = int32(Joints.size());
	Add(Joints, Spine2, Side * 0.04, 0.11, 0.0);
	Add(Joints, Shoulder, Side * 0.13, 0.0, 0.0);
	Add(Joints, Shoulder + 1, Side * 0.28, 0.0, 0.0);
	Add(Joints, Shoulder + 2, Side * 0.25, 0.0, 0.0);
	const int32 Hand = Shoulder + 3;
	for (const FFinger& F : Fingers)
	{
		const int32 First = int32(Joints.size());
		Add(Joints, Hand, Side * F.X1, F.Y1, F.Z1);
		Add(Joints, First, Side * F.X2, F.Y2, F.Z2);
		Add(Joints, First + 1, Side * F.X3, F.Y3, F.Z3);
		EndSite(Joints, Side * 0.02, 0.0, 0.0);
	}
}

float FrameTime(int32 Frame)
{
	return float(double(Frame) * FrameSeconds);
}

int32 FramesUpTo(float LastKeyTime)
{
	if (!(LastKeyTime >= 0.0f))
		return 1;
	return int32(std::lround(double(LastKeyTime) / FrameSeconds)) + 1;
}
} // namespace

int32 RigJointCount()
{
	static const int32 Count = KelHuman_Skeleton().dmTree.Num();
	return Count;
}

FHumanRig::FHumanRig(EBoneNames Names)
{
	Joints.reserve(RigJointCount());
	Add(Joints, -1, 0.0, 0.0, 0.0); // Hips
	AddLeg(Joints, 1.0);
	AddLeg(Joints, -1.0);
	Add(Joints, 0, 0.0, 0.10, 0.0);  // Spine
	Add(Joints, 9, 0.0, 0.12, 0.0);  // Spine1
	Add(Joints, 10, 0.0, 0.12, 0.0); // Spine2
	Add(Joints, 11, 0.0, 0.15, 0.0); // Neck
	Add(Joints, 12, 0.0, 0.10, 0.0); // Head
	EndSite(Joints, 0.0, 0.18, 0.0);
	AddArm(Joints, 1.0, 11);
	AddArm(Joints, -1.0, 11);
	check(int32(Joints.size()) == RigJointCount());

	const KelHuman_Skeleton Skeleton;
	const TArray<FString>& Table = Names == EBoneNames::UE ? Skeleton.ueTree : Skeleton.dmTree;
	for (int32 I = 0; I < RigJointCount(); ++I)
		Joints[size_t(I)].Name = Table[I].ToUtf8();
}

std::vector<int32> FHumanRig::Children(int32 Joint) const
{
	std::vector<int32> Out;
	for (int32 I = 0; I < int32(Joints.size()); ++I)
		if (Joints[size_t(I)].Parent == Joint)
			Out.push_back(I);
	return Out;
}

FRigQuat ToRigRotation(const FQuat4d& Q)
{
	return FRigQuat{Q.Y, -Q.Z, -Q.X, Q.W};
}

FRigVec ToRigPosition(const FVector& P)
{
	return FRigVec{-P.Y / 100.0, P.Z / 100.0, P.X / 100.0};
}

int32 CountFrames(const FKelBodyData& Body)
{
	bool bAny = false;
	float Last = 0.0f;
	for (const FKelQuatCurve& C : Body.curves)
		if (!C.Keys.IsEmpty())
		{
			Last = bAny ? std::max(Last, C.Keys.Last().Time) : C.Keys.Last().Time;
			bAny = true;
		}
	for (const FRichCurve& C : Body.hipsPosCurve.FloatCurves)
		if (!C.Keys.IsEmpty())
		{
			Last = bAny ? std::max(Last, C.Keys.Last().Time) : C.Keys.Last().Time;
			bAny = true;
		}
	return bAny ? FramesUpTo(Last) : 0;
}

FSampledBody SampleBody(const FKelBodyData& Body)
{
	FSampledBody Out;
	Out.Frames = CountFrames(Body);
	const KelHuman_Skeleton Skeleton;

	// Record bone of each joint, by service name ignoring case.
	std::vector<int32> Source(RigJointCount(), -1);
	std::vector<bool> Used(size_t(Body.names.Num()), false);
	for (int32 I = 0; I < RigJointCount(); ++I)
	{
		for (int32 B = 0; B < Body.names.Num() && B < Body.curves.Num(); ++B)
			if (Body.names[B].Equals(Skeleton.dmTree[I], ESearchCase::IgnoreCase))
			{
				Source[size_t(I)] = B;
				break;
			}
		if (Source[size_t(I)] < 0)
			Out.Missing.push_back(Skeleton.dmTree[I].ToUtf8());
	}
	for (int32 B = 0; B < Body.names.Num(); ++B)
	{
		bool bJoint = false;
		for (const FString& Name : Skeleton.dmTree)
			bJoint = bJoint || Body.names[B].Equals(Name, ESearchCase::IgnoreCase);
		if (!bJoint)
			Out.Ignored.push_back(Body.names[B].ToUtf8());
	}

	Out.Rotations.resize(size_t(Out.Frames) * RigJointCount());
	Out.HipsPositions.resize(size_t(Out.Frames));
	bool bHasPosition = false;
	for (const FRichCurve& C : Body.hipsPosCurve.FloatCurves)
		bHasPosition = bHasPosition || !C.Keys.IsEmpty();
	for (int32 J = 0; J < Out.Frames; ++J)
	{
		const float T = FrameTime(J);
		for (int32 I = 0; I < RigJointCount(); ++I)
		{
			const int32 B = Source[size_t(I)];
			if (B < 0 || Body.curves[B].Keys.IsEmpty())
				continue;
			const FKelQuatCurve& Curve = Body.curves[B];
			const FQuat4d Q =
			    T > Curve.Keys.Last().Time + KeyTolerance ? Curve.Keys.Last().Value : Curve.Evaluate(T, KeyTolerance);
			Out.Rotations[size_t(J) * RigJointCount() + size_t(I)] = ToRigRotation(Q);
		}
		Out.HipsPositions[size_t(J)] =
		    bHasPosition ? ToRigPosition(Body.hipsPosCurve.Evaluate(T)) : FRigVec{0.0, 0.95, 0.0};
	}
	return Out;
}
} // namespace KelMotionView

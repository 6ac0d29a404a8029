#include "KelHuman_Skeleton.h"
#include "KelMotionProfile.h"
#include "KelMotionSampler.h"
#include "PlayerTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
using namespace KelPlayerTest;

UKelMotionProfile* BodyAndFace()
{
	return UKelMotionProfile::Combine(UKelMotionProfile::MakeShipped(TEXT("Mannequin")),
	                                  UKelMotionProfile::MakeShipped(TEXT("ARKitFace")), TEXT("both"));
}

void ExpectSameQuat(const FQuat4d& A, const FQuat4d& B, float Time)
{
	EXPECT_TRUE(A.X == B.X && A.Y == B.Y && A.Z == B.Z && A.W == B.W)
	    << "at " << Time << ": " << A.ToString().ToUtf8() << " vs " << B.ToString().ToUtf8();
}

// Every value of the pose at Time against the record's own curves.
void ExpectPoseIsTheCurves(const FKelMotionPose& Pose, const FKelBodyData& Body, const FKelFaceData& Face,
                           const UKelMotionProfile& Profile, float Time)
{
	ASSERT_EQ(Pose.BoneRotations.Num(), Profile.Entries.Bones.Num());
	for (int32 I = 0; I < Profile.Entries.Bones.Num(); ++I)
	{
		const int32 Slot = Body.names.Find(Profile.Entries.Bones[I].Source);
		ASSERT_NE(Slot, INDEX_NONE);
		ExpectSameQuat(Pose.BoneRotations[I], Body.curves[Slot].Evaluate(Time, FKelMotionSampler::OneKeyTolerance),
		               Time);
	}
	const FVector Root = Body.hipsPosCurve.Evaluate(Time);
	EXPECT_TRUE(Pose.RootPosition.X == Root.X && Pose.RootPosition.Y == Root.Y && Pose.RootPosition.Z == Root.Z)
	    << "root at " << Time;
	for (int32 I = 0; I < Profile.Entries.Curves.Num(); ++I)
	{
		const int32 Slot = Face.names.Find(Profile.Entries.Curves[I].Source);
		ASSERT_NE(Slot, INDEX_NONE);
		EXPECT_EQ(Pose.CurveValues[I], Face.curves[Slot].Evaluate(Time)) << "curve " << I << " at " << Time;
	}
}
} // namespace

// Forward in small and large steps, the ends and beyond, on a key and
// within the key tolerance of one, then backwards and forwards again: every
// value is the curves' own, bit for bit.
TEST(MotionSamplerTest, SamplesAreTheCurvesValuesForwardBackwardAndAtTheEnds)
{
	const FKelBodyData Body = MakeBody(3.0);
	const FKelFaceData Face = MakeFace(3.0);
	UKelMotionProfile* Profile = BodyAndFace();
	FKelMotionSampler Sampler;
	Sampler.Prepare(&Body, &Face, *Profile);
	EXPECT_EQ(Sampler.NumUnresolvedBones(), 0);
	EXPECT_EQ(Sampler.NumUnresolvedCurves(), 0);
	EXPECT_FLOAT_EQ(Sampler.GetDuration(), 3.0f);

	std::vector<float> Times = {-0.5f, 0.0f, 0.00005f, float(1.0 / 30.0), float(1.0 / 30.0) - 0.00008f};
	for (float T = 0.05f; T < 3.0f; T += 1.0f / 60.0f)
		Times.push_back(T);
	Times.insert(Times.end(), {2.5f, 2.9999f, 3.0f, 3.2f, 0.4f, 0.41f, 1.7f, 0.0f, 2.2f});
	std::mt19937 Random(7);
	std::uniform_real_distribution<float> Any(-0.2f, 3.2f);
	for (int I = 0; I < 200; ++I)
		Times.push_back(Any(Random));

	FKelMotionCursor Cursor;
	Sampler.ResetCursor(Cursor);
	FKelMotionPose Pose;
	for (const float T : Times)
	{
		Sampler.Sample(T, Cursor, Pose);
		EXPECT_EQ(Pose.Time, T);
		ExpectPoseIsTheCurves(Pose, Body, Face, *Profile, T);
		if (HasFailure())
			return;
	}
}

// A record in the mannequin's naming is read through the tables; a face
// record without names in the order of faceCurveNames; curves of one key or
// none, or keyed at times of their own, are the curve's own values.
TEST(MotionSamplerTest, RecordsInEitherNamingAndCurvesOfOneKeyOrNone)
{
	const KelHuman_Skeleton Tables;
	FKelBodyData Body = MakeBody(1.0, false, &Tables.ueTree);
	Body.curves[3].Keys.Reset();
	Body.curves[4].Keys.SetNum(1);
	// A bone keyed at times of its own (every other frame).
	for (int32 Key = Body.curves[5].Keys.Num() - 2; Key > 0; Key -= 2)
		Body.curves[5].Keys.RemoveAt(Key);
	FKelFaceData Face = MakeFace(1.0);
	Face.names.Reset();
	for (int32 Key = Face.curves[7].GetNumKeys() - 2; Key > 0; Key -= 2)
		Face.curves[7].FloatCurve.Keys.RemoveAt(Key);
	UKelMotionProfile* Profile = BodyAndFace();
	FKelMotionSampler Sampler;
	Sampler.Prepare(&Body, &Face, *Profile);
	EXPECT_EQ(Sampler.NumUnresolvedBones(), 0);
	EXPECT_EQ(Sampler.NumUnresolvedCurves(), 0);
	FKelMotionCursor Cursor;
	FKelMotionPose Pose;
	for (const float T : {0.0f, 0.00005f, 0.5f, 0.52f, 0.61f, 0.95f, 1.0f, 0.2f})
	{
		Sampler.Sample(T, Cursor, Pose);
		for (int32 I = 0; I < Tables.dmTree.Num(); ++I)
			ExpectSameQuat(Pose.BoneRotations[I], Body.curves[I].Evaluate(T, FKelMotionSampler::OneKeyTolerance), T);
		for (int32 I = 0; I < Tables.faceCurveNames.Num(); ++I)
			EXPECT_EQ(Pose.CurveValues[51 > I ? I : 0], Face.curves[I].Evaluate(T));
	}
}

// Without records: the identity, a zero root, and each curve's offset.
TEST(MotionSamplerTest, MissingRecordsGiveTheNeutralValues)
{
	UKelMotionProfile* Profile = UKelMotionProfile::MakeShipped(TEXT("ARKitFace"));
	Profile->Entries.Curves[0].Offset = 0.25f;
	Profile->AddBone(TEXT("Hips"), TEXT("pelvis"));
	FKelMotionSampler Sampler;
	Sampler.Prepare(nullptr, nullptr, *Profile);
	FKelMotionCursor Cursor;
	FKelMotionPose Pose;
	Sampler.Sample(0.5f, Cursor, Pose);
	ASSERT_EQ(Pose.BoneRotations.Num(), 1);
	ExpectSameQuat(Pose.BoneRotations[0], FQuat4d::Identity, 0.5f);
	EXPECT_EQ(Pose.RootPosition, FVector(0.0, 0.0, 0.0));
	EXPECT_EQ(Pose.CurveValues[0], 0.25f);
	EXPECT_EQ(Pose.CurveValues[1], 0.0f);
}

// Keys packed by frame keep every branch of the slerp exact: keys in
// opposite hemispheres (the second key's weight negated), keys within
// 0.9999 of each other (linear weights), wide angles and a key that
// repeats; shared and own timelines alike.
TEST(MotionSamplerTest, EveryBranchOfTheSlerpIsTheCurvesOwn)
{
	FKelBodyData Body = MakeBody(1.0);
	for (int32 Bone = 0; Bone < Body.curves.Num(); ++Bone)
	{
		TArray<FKelQuatCurveKey>& Keys = Body.curves[Bone].Keys;
		for (int32 Key = 0; Key < Keys.Num(); ++Key)
		{
			FQuat4d& Q = Keys[Key].Value;
			switch (Bone % 4)
			{
			case 0: // every other key negated
				Q = Key % 2 ? FQuat4d(-Q.X, -Q.Y, -Q.Z, -Q.W) : Q;
				break;
			case 1: // nearly still: linear weights
				Q = BoneRotation(Bone, 0.001 * Key, false);
				break;
			case 2: // wide steps
				Q = BoneRotation(Bone, 0.37 * Key, false) * BoneRotation(Bone + 7, 0.21 * Key, false);
				break;
			default: // a key held for two frames
				Q = BoneRotation(Bone, double(Key / 2), false);
				break;
			}
		}
	}
	// One bone on times of its own.
	for (int32 Key = Body.curves[2].Keys.Num() - 2; Key > 0; Key -= 3)
		Body.curves[2].Keys.RemoveAt(Key);
	const FKelFaceData Face = MakeFace(1.0);
	UKelMotionProfile* Profile = BodyAndFace();
	FKelMotionSampler Sampler;
	Sampler.Prepare(&Body, &Face, *Profile);
	FKelMotionCursor Cursor;
	FKelMotionPose Pose;
	for (float T = 0.0f; T <= 1.05f; T += 1.0f / 97.0f)
	{
		Sampler.Sample(T, Cursor, Pose);
		ExpectPoseIsTheCurves(Pose, Body, Face, *Profile, T);
		if (HasFailure())
			return;
	}
}

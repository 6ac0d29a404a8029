// The development service's speaking person: the body stands and moves as a
// person does (posed on the exports' rig, in the readers' frame, joint by
// joint, frame by frame),
// the length follows the text, and the audio, face and body agree with
// each other and pass the inspector.
#include "HumanRig.h"
#include "MotionView.h"
#include "SpeakingMotion.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace KelMotionView;

namespace
{
const char* const Texts[] = {
    "Hi.",
    "Hello! I am a digital human, and this motion was made for these words.",
    "Good morning, everyone. Today we look at three things: where the motion comes from, how it reaches the "
    "engine, and what the project does with it. Questions are welcome at any time; just raise your hand!",
};

struct FVec
{
	double X = 0.0, Y = 0.0, Z = 0.0;
};

FVec Rotate(const FRigQuat& Q, const FVec& V)
{
	// v + 2w (u x v) + 2 u x (u x v), u the vector part.
	const FVec U{Q.X, Q.Y, Q.Z};
	const FVec C{U.Y * V.Z - U.Z * V.Y, U.Z * V.X - U.X * V.Z, U.X * V.Y - U.Y * V.X};
	const FVec CC{U.Y * C.Z - U.Z * C.Y, U.Z * C.X - U.X * C.Z, U.X * C.Y - U.Y * C.X};
	return {V.X + 2.0 * (Q.W * C.X + CC.X), V.Y + 2.0 * (Q.W * C.Y + CC.Y), V.Z + 2.0 * (Q.W * C.Z + CC.Z)};
}

FRigQuat Multiply(const FRigQuat& A, const FRigQuat& B)
{
	return {A.W * B.X + A.X * B.W + A.Y * B.Z - A.Z * B.Y, A.W * B.Y - A.X * B.Z + A.Y * B.W + A.Z * B.X,
	        A.W * B.Z + A.X * B.Y - A.Y * B.X + A.Z * B.W, A.W * B.W - A.X * B.X - A.Y * B.Y - A.Z * B.Z};
}

double AngleDegrees(const FRigQuat& Q)
{
	return 2.0 * std::acos(std::min(1.0, std::abs(Q.W))) * 180.0 / 3.14159265358979323846;
}

// World positions of every joint of the rig in one frame.
std::vector<FVec> Pose(const FHumanRig& Rig, const FSampledBody& S, int32 Frame)
{
	std::vector<FVec> Position(Rig.Joints.size());
	std::vector<FRigQuat> Rotation(Rig.Joints.size());
	for (size_t I = 0; I < Rig.Joints.size(); ++I)
	{
		const FRigJoint& J = Rig.Joints[I];
		const FVec Offset{J.Offset[0], J.Offset[1], J.Offset[2]};
		if (J.Parent < 0)
		{
			const FRigVec& Hips = S.HipsPositions[size_t(Frame)];
			Position[I] = {Hips.X, Hips.Y, Hips.Z};
			Rotation[I] = S.At(Frame, int32(I));
			continue;
		}
		const size_t P = size_t(J.Parent);
		const FVec Turned = Rotate(Rotation[P], Offset);
		Position[I] = {Position[P].X + Turned.X, Position[P].Y + Turned.Y, Position[P].Z + Turned.Z};
		Rotation[I] = Multiply(Rotation[P], S.At(Frame, int32(I)));
	}
	return Position;
}

// The largest turn a standing, talking person gives each joint here, in
// degrees (a joint not listed: a finger joint).
double Limit(const std::string& Joint)
{
	static const std::map<std::string, double> Limits = {
	    {"Hips", 15},     {"UpLeg", 20},  {"Leg", 30},      {"Foot", 20}, {"ToeBase", 10},
	    {"Spine", 15},    {"Spine1", 15}, {"Spine2", 15},   {"Neck", 20}, {"Head", 30},
	    {"Shoulder", 10}, {"Arm", 95},    {"ForeArm", 100}, {"Hand", 40},
	};
	std::string Part = Joint;
	for (const char* Side : {"Left", "Right"})
		if (Part.rfind(Side, 0) == 0)
			Part = Part.substr(std::string(Side).size());
	const auto It = Limits.find(Part);
	return It == Limits.end() ? 45.0 : It->second;
}
} // namespace

TEST(SpeakingMotionTest, APersonStandsBreathesAndGesturesWithinItsJoints)
{
	const FHumanRig Rig;
	std::map<std::string, int32> Index;
	for (int32 I = 0; I < int32(Rig.Joints.size()); ++I)
		Index[Rig.Joints[size_t(I)].Name] = I;
	for (const char* Text : Texts)
	{
		SCOPED_TRACE(Text);
		const KelDevMotion::FSpeakingMotion Motion = KelDevMotion::MakeSpeakingMotion(Text);
		const FDocumentRecords Doc = ReadMotion(Motion.Body);
		ASSERT_TRUE(Doc.IsBody()) << Doc.Error;
		const FSampledBody S = SampleBody(Doc.Body);
		ASSERT_EQ(S.Frames, Motion.Frames);
		EXPECT_TRUE(S.Missing.empty() && S.Ignored.empty());

		double HandLow = 10.0, HandHigh = -10.0;
		std::vector<FVec> FirstFeet;
		for (int32 F = 0; F < S.Frames; ++F)
		{
			const std::vector<FVec> P = Pose(Rig, S, F);
			const FVec& Hips = P[size_t(Index["Hips"])];
			for (const char* Side : {"Left", "Right"})
			{
				const std::string L = Side;
				const FVec& Knee = P[size_t(Index[L + "Leg"])];
				const FVec& Foot = P[size_t(Index[L + "Foot"])];
				const FVec& Toe = P[size_t(Index[L + "ToeBase"])];
				const FVec& Shoulder = P[size_t(Index[L + "Arm"])];
				const FVec& Hand = P[size_t(Index[L + "Hand"])];
				// Upright on both feet, flat on the floor.
				ASSERT_GT(Hips.Y - Foot.Y, 0.85) << L << " frame " << F;
				ASSERT_GT(Knee.Y, Foot.Y + 0.35) << L << " frame " << F;
				ASSERT_NEAR(Toe.Y, 0.0, 0.03) << L << " frame " << F;
				ASSERT_NEAR(Foot.Y - Toe.Y, 0.07, 0.02) << L << " frame " << F;
				// Arms at the sides or gesturing in front, hands below the shoulders.
				ASSERT_LT(Hand.Y, Shoulder.Y - 0.1) << L << " frame " << F;
				ASSERT_GT(Hand.Y, Knee.Y) << L << " frame " << F;
				ASSERT_GT(Hand.Z, Hips.Z - 0.15) << L << " frame " << F;
				ASSERT_GT(std::abs(Hand.X - Hips.X), 0.15) << L << " hand inside the body, frame " << F;
				HandLow = std::min(HandLow, Hand.Y);
				HandHigh = std::max(HandHigh, Hand.Y);
			}
			const FVec& Head = P[size_t(Index["Head"])];
			ASSERT_GT(Head.Y, P[size_t(Index["Neck"])].Y) << F;
			ASSERT_GT(P[size_t(Index["Neck"])].Y, P[size_t(Index["Spine2"])].Y) << F;
			ASSERT_NEAR(Head.X, Hips.X, 0.08) << F;
			// The feet stay where they were.
			const std::vector<FVec> Feet = {P[size_t(Index["LeftFoot"])], P[size_t(Index["RightFoot"])]};
			if (F == 0)
				FirstFeet = Feet;
			for (size_t I = 0; I < Feet.size(); ++I)
				ASSERT_LT(std::hypot(Feet[I].X - FirstFeet[I].X, Feet[I].Z - FirstFeet[I].Z), 0.03) << F;

			for (size_t J = 0; J < Rig.Joints.size(); ++J)
			{
				const FRigQuat& Q = S.At(F, int32(J));
				const std::string& Name = Rig.Joints[J].Name;
				ASSERT_LE(AngleDegrees(Q), Limit(Name)) << Name << " frame " << F;
				// Knees bend backwards only, elbows forwards only. In the rig's
				// frame (right-handed, the left arm along +X) the left elbow's
				// forward bend turns about -Y, the right's about +Y.
				const double Hinge = Name == "LeftLeg" || Name == "RightLeg" ? Q.X * Q.W
				                     : Name == "LeftForeArm"                 ? -Q.Y * Q.W
				                     : Name == "RightForeArm"                ? Q.Y * Q.W
				                                                             : 0.0;
				ASSERT_GE(Hinge, 0.0) << Name << " frame " << F;
			}
		}
		// It is no statue: a speech longer than a word has gestures.
		EXPECT_TRUE(std::string(Text).size() < 10 || HandHigh - HandLow > 0.15) << HandHigh - HandLow;
	}
}

TEST(SpeakingMotionTest, TheLengthFollowsTheTextAndTheThreeFilesAgree)
{
	KelTest::FScopedTempDir Dir;
	int32 Previous = 0;
	for (const char* Text : Texts)
	{
		SCOPED_TRACE(Text);
		const KelDevMotion::FSpeakingMotion Motion = KelDevMotion::MakeSpeakingMotion(Text);
		EXPECT_EQ(Motion.Frames, KelDevMotion::FramesForText(Text));
		EXPECT_GT(Motion.Frames, Previous + 30) << "a longer text lasts longer";
		Previous = Motion.Frames;
		EXPECT_EQ(Motion.Body, KelDevMotion::MakeSpeakingMotion(Text).Body) << "the same text, the same motion";

		const std::string Wav = Dir / "speech.wav";
		KelTest::WriteFileBytes(Wav, Motion.Audio);
		FInspectOptions Options;
		Options.AudioPath = Wav;
		for (const std::string* Document : {&Motion.Body, &Motion.Face})
		{
			const FInspectReport R = Inspect(*Document, "motion", Options);
			EXPECT_EQ(R.Frames, Motion.Frames);
			EXPECT_EQ(R.Errors() + R.Warnings(), 0) << ReportText(R);
			EXPECT_DOUBLE_EQ(R.Audio.Duration, double(Motion.Frames) / 30.0);
		}
	}
	// The shortest motion: an empty text, and text without a character.
	EXPECT_EQ(KelDevMotion::FramesForText(""), 30);
	EXPECT_EQ(KelDevMotion::FramesForText("\x80\x80"), 30);
}

// The BVH writer: Euler decomposition, file layout, and three.js's BVH
// loader reading back what was written.
#include "MotionExport.h"
#include "ViewTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>

using namespace KelViewTest;

namespace
{
FRigQuat Multiply(const FRigQuat& A, const FRigQuat& B)
{
	return FRigQuat{A.W * B.X + A.X * B.W + A.Y * B.Z - A.Z * B.Y, A.W * B.Y - A.X * B.Z + A.Y * B.W + A.Z * B.X,
	                A.W * B.Z + A.X * B.Y - A.Y * B.X + A.Z * B.W, A.W * B.W - A.X * B.X - A.Y * B.Y - A.Z * B.Z};
}

FRigQuat AxisAngle(double Ax, double Ay, double Az, double Degrees)
{
	const double H = Degrees * std::numbers::pi / 360.0;
	return FRigQuat{Ax * std::sin(H), Ay * std::sin(H), Az * std::sin(H), std::cos(H)};
}

// Rz(Z) Rx(X) Ry(Y), as a BVH reader composes "Zrotation Xrotation Yrotation".
FRigQuat Compose(const FEulerZXY& E)
{
	return Multiply(Multiply(AxisAngle(0, 0, 1, E.Z), AxisAngle(1, 0, 0, E.X)), AxisAngle(0, 1, 0, E.Y));
}

double Distance(const FRigQuat& A, const FRigQuat& B)
{
	const double Same =
	    std::max({std::fabs(A.X - B.X), std::fabs(A.Y - B.Y), std::fabs(A.Z - B.Z), std::fabs(A.W - B.W)});
	const double Flip =
	    std::max({std::fabs(A.X + B.X), std::fabs(A.Y + B.Y), std::fabs(A.Z + B.Z), std::fabs(A.W + B.W)});
	return std::min(Same, Flip);
}

// A whole body document of one frame per rotation given, every bone of the
// rig turning alike.
std::string BodyDocument(const std::vector<FRigQuat>& Frames)
{
	std::string Doc = "{\"totalTime\":" + std::to_string(Frames.size() / 30.0) + ",\"curves\":[";
	const std::vector<std::string>& Bones = KelMotionGen::BoneNames();
	for (size_t B = 0; B < Bones.size(); ++B)
	{
		Doc += (B > 0 ? ",{\"name\":\"" : "{\"name\":\"") + Bones[B] + "\",\"rotas\":[";
		for (size_t F = 0; F < Frames.size(); ++F)
		{
			char Q[200];
			std::snprintf(Q, sizeof(Q), "%s{\"x\":%.17g,\"y\":%.17g,\"z\":%.17g,\"w\":%.17g}", F > 0 ? "," : "",
			              Frames[F].X, Frames[F].Y, Frames[F].Z, Frames[F].W);
			Doc += Q;
		}
		Doc += "]}";
	}
	Doc += "],\"Hips\":{\"pos\":[";
	for (size_t F = 0; F < Frames.size(); ++F)
		Doc += (F > 0 ? "," : "") + std::string("{\"x\":0.1,\"y\":0.9,\"z\":") + std::to_string(0.01 * F) + "}";
	return Doc + "]}}";
}

// Rotations where the decomposition is hard: X at and near +-90 degrees,
// half turns, and the identity.
std::vector<FRigQuat> HardRotations()
{
	std::vector<FRigQuat> Out = {FRigQuat{}};
	for (const double X : {90.0, -90.0, 89.9999, -89.99, 45.0})
		for (const double Z : {0.0, 30.0, -170.0})
			Out.push_back(Compose(FEulerZXY{Z, X, 60.0}));
	Out.push_back(AxisAngle(1, 0, 0, 180.0));
	Out.push_back(AxisAngle(0, 1, 0, 180.0));
	Out.push_back(AxisAngle(0, 0, 1, 180.0));
	return Out;
}
} // namespace

TEST(BvhEuler, DecompositionComposesBackToTheRotation)
{
	std::mt19937_64 Random(11);
	std::normal_distribution<double> Normal;
	std::vector<FRigQuat> Cases = HardRotations();
	for (int32 I = 0; I < 2000; ++I)
	{
		FRigQuat Q{Normal(Random), Normal(Random), Normal(Random), Normal(Random)};
		const double N = std::sqrt(Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W);
		Cases.push_back(FRigQuat{Q.X / N, Q.Y / N, Q.Z / N, Q.W / N});
	}
	for (const FRigQuat& Q : Cases)
	{
		const FEulerZXY E = EulerZXY(Q);
		EXPECT_LE(std::fabs(E.X), 90.0);
		EXPECT_LT(Distance(Compose(E), Q), 1e-9) << Q.X << " " << Q.Y << " " << Q.Z << " " << Q.W;
	}
	// Axis rotations land in their own channel.
	const FEulerZXY AboutX = EulerZXY(AxisAngle(1, 0, 0, 30.0));
	EXPECT_NEAR(AboutX.X, 30.0, 1e-12);
	EXPECT_NEAR(AboutX.Z, 0.0, 1e-12);
	EXPECT_NEAR(AboutX.Y, 0.0, 1e-12);
	const FEulerZXY AboutY = EulerZXY(AxisAngle(0, 1, 0, -40.0));
	EXPECT_NEAR(AboutY.Y, -40.0, 1e-12);
}

TEST(BvhText, LayoutOfHierarchyAndMotion)
{
	const FKelBodyData Body = ReadBody(KelMotionGen::BodyWhole(Gen(45)));
	const std::string Text = BvhText(Body);
	std::istringstream In(Text);
	std::string Line;
	int32 Joints = 0, EndSites = 0, Frames = -1;
	bool bMotion = false;
	std::vector<std::string> FrameLines;
	while (std::getline(In, Line))
	{
		if (bMotion && Frames >= 0 && Line.rfind("Frame", 0) != 0)
			FrameLines.push_back(Line);
		if (Line.find("ROOT ") != std::string::npos || Line.find("JOINT ") != std::string::npos)
			++Joints;
		if (Line.find("End Site") != std::string::npos)
			++EndSites;
		if (Line == "MOTION")
			bMotion = true;
		if (Line.rfind("Frames: ", 0) == 0)
			Frames = std::stoi(Line.substr(8));
	}
	EXPECT_EQ(Text.rfind("HIERARCHY\nROOT Hips\n{\n\tOFFSET 0.000000 0.000000 0.000000\n\tCHANNELS 6 Xposition "
	                     "Yposition Zposition Zrotation Xrotation Yrotation\n\tJOINT LeftUpLeg\n",
	                     0),
	          0u);
	EXPECT_EQ(Joints, 52);
	EXPECT_EQ(EndSites, 2 + 1 + 10); // toes, head, finger tips
	EXPECT_EQ(Frames, 45);
	EXPECT_NE(Text.find("\nFrame Time: 0.0333333\n"), std::string::npos);
	ASSERT_EQ(FrameLines.size(), 45u);
	for (const std::string& F : FrameLines)
	{
		std::istringstream Numbers(F);
		int32 Count = 0;
		double V;
		while (Numbers >> V)
			++Count;
		ASSERT_EQ(Count, 3 + 52 * 3) << F;
	}

	FExportOptions Ue;
	Ue.Names = EBoneNames::UE;
	const std::string UeText = BvhText(Body, Ue);
	EXPECT_EQ(UeText.rfind("HIERARCHY\nROOT pelvis\n", 0), 0u);
	EXPECT_NE(UeText.find("JOINT pinky_03_r\n"), std::string::npos);
	EXPECT_EQ(UeText.find("Hips"), std::string::npos);
}

TEST(BvhText, RecordWithoutKeysGivesTheHierarchyAndNoFrames)
{
	const std::string Text = BvhText(FKelBodyData());
	EXPECT_NE(Text.find("\nMOTION\nFrames: 0\nFrame Time: 0.0333333\n"), std::string::npos);
	EXPECT_EQ(Text.back(), '\n');
}

// Every BVH here goes through three.js's loader: joints, frames, frame
// time, every rotation and the hips track against the record.
TEST(BvhReaders, ThreeJsReadsBackGeneratedMotions)
{
	KEL_REQUIRE_READERS();
	KelTest::FScopedTempDir Dir;
	struct FCase
	{
		const char* Name;
		std::string Doc;
		int32 Frames;
		int32 Step;
		EBoneNames Names;
	};
	const FCase Cases[] = {
	    {"whole-60s", KelMotionGen::BodyWhole(Gen(1800, 52, 3)), 1800, 7, EBoneNames::DM},
	    {"frames-60s", KelMotionGen::BodyFrameArray(Gen(1800, 52, 4)), 1800, 11, EBoneNames::DM},
	    {"body-only-ue", KelMotionGen::BodyWhole(Gen(60, 22, 5)), 60, 1, EBoneNames::UE},
	    {"hard-rotations", BodyDocument(HardRotations()), int32(HardRotations().size()), 1, EBoneNames::DM},
	};
	for (const FCase& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		const FKelBodyData Body = ReadBody(C.Doc);
		FExportOptions Options;
		Options.Names = C.Names;
		const std::string Path = Dir / (std::string(C.Name) + ".bvh");
		std::string Error;
		ASSERT_TRUE(WriteBvh(Body, Path, Error, Options)) << Error;
		EXPECT_TRUE(BvhReadsBack(Path, Body, C.Frames, C.Step, C.Names));
	}
}

// Numbers of any size are written whole, as "%.6f" writes them: the largest
// doubles have 309 integer digits.
TEST(BvhText, HugeNumbersAreWrittenWhole)
{
	for (const double V : {1e33, -1.00000004e33, 1e300, -1e308, std::numeric_limits<double>::max(), 0.5, -0.0})
	{
		std::string Text = "[";
		AppendFixed6(Text, V);
		Text += ']';
		char Expected[400];
		std::snprintf(Expected, sizeof(Expected), "[%.6f]", V + 0.0);
		EXPECT_EQ(Text, Expected) << V;
	}

	// A hips track far out (the record keeps single-precision
	// centimetres)
	// reads back from the file with every digit.
	const FKelBodyData Body =
	    ReadBody("{\"curves\":[{\"name\":\"Hips\",\"rotas\":[{\"x\":0,\"y\":0,\"z\":0,\"w\":1}]}],"
	             "\"Hips\":{\"pos\":[{\"x\":1e33,\"y\":-3e36,\"z\":2.5}]}}");
	KelTest::FScopedTempDir Dir;
	std::string Error;
	ASSERT_TRUE(WriteBvh(Body, Dir / "far.bvh", Error)) << Error;
	const std::string Text = KelTest::ReadFileBytes(Dir / "far.bvh");
	const size_t Motion = Text.find("Frame Time: 0.0333333\n");
	ASSERT_NE(Motion, std::string::npos);
	std::istringstream Frame(Text.substr(Motion + 22));
	std::vector<std::string> Tokens;
	for (std::string Token; Frame >> Token;)
		Tokens.push_back(Token);
	ASSERT_EQ(Tokens.size(), size_t(3 + 52 * 3));
	const FRigVec Hips = SampleBody(Body).HipsPositions[0];
	const double Axes[] = {Hips.X, Hips.Y, Hips.Z};
	EXPECT_EQ(std::count_if(std::begin(Axes), std::end(Axes), [](double V) { return std::fabs(V) > 1e32; }), 2)
	    << "the record lost the far position";
	for (int32 I = 0; I < 3; ++I)
	{
		char* End = nullptr;
		EXPECT_EQ(std::strtod(Tokens[size_t(I)].c_str(), &End), Axes[I]) << Tokens[size_t(I)];
		EXPECT_EQ(*End, '\0') << Tokens[size_t(I)];
	}
}

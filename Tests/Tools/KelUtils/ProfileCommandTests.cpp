// kelutils profile: the shipped profiles listed and shown, the JSON form
// read back, and the binding report against a names list and against the
// glTF kelutils export writes.
#include "KelUtilsProcess.h"
#include "MotionGen.h"

#include <gtest/gtest.h>

#include <string>

using KelUtilsTest::FToolResult;
using KelUtilsTest::RunKelUtils;

TEST(KelUtilsProfileTest, ListsShowsAndReadsBackTheShippedProfiles)
{
	const FToolResult List = RunKelUtils({"profile", "list"});
	ASSERT_EQ(List.Code, 0) << List.Err;
	EXPECT_EQ(List.Out, "Mannequin\nMannequin5\nARKitFace\n");

	KelTest::FScopedTempDir Dir;
	const FToolResult Show = RunKelUtils({"profile", "show", "ARKitFace"});
	ASSERT_EQ(Show.Code, 0) << Show.Err;
	EXPECT_NE(Show.Out.find("\"source\": \"JawLeft\",\n\t\t\t\"target\": \"jawLeft\""), std::string::npos) << Show.Out;
	KelTest::WriteFileBytes(Dir / "face.json", Show.Out);
	const FToolResult Again = RunKelUtils({"profile", "show", Dir / "face.json"});
	EXPECT_EQ(Again.Out, Show.Out);

	const FToolResult Unknown = RunKelUtils({"profile", "show", "arkitface"});
	EXPECT_EQ(Unknown.Code, 1);
	EXPECT_NE(Unknown.Err.find("kelutils profile: arkitface: neither a shipped profile"), std::string::npos)
	    << Unknown.Err;
}

TEST(KelUtilsProfileTest, CheckReportsEveryNameAgainstANamesListAndAGltf)
{
	KelTest::FScopedTempDir Dir;
	// The mannequin without its left hand, and a face with one curve of its
	// own.
	KelTest::WriteFileBytes(Dir / "names.txt", "# bones\npelvis\nspine_01\nspine_03\nspine_05\nneck_01\nhead\n"
	                                           "curves:\njawOpen\ntongueOut\n");
	const FToolResult Check = RunKelUtils({"profile", "check", "Mannequin", Dir / "names.txt"});
	EXPECT_EQ(Check.Code, 0) << Check.Err;
	EXPECT_NE(Check.Out.find("missing bone 'hand_l': the profile maps it, the target has none\n"), std::string::npos);
	EXPECT_EQ(Check.Out.find("missing bone 'head'"), std::string::npos);
	EXPECT_NE(Check.Out.find("unmapped curve 'tongueOut': nothing drives it\n"), std::string::npos);
	EXPECT_EQ(Check.Out.substr(Check.Out.size() - 6), "bound\n");

	// Refused: the same through a profile file whose rule refuses.
	FToolResult Show = RunKelUtils({"profile", "show", "Mannequin"});
	const size_t Rule = Show.Out.find("\"skip\"");
	ASSERT_NE(Rule, std::string::npos);
	KelTest::WriteFileBytes(Dir / "strict.json", Show.Out.replace(Rule, 6, "\"refuse\""));
	const FToolResult Strict = RunKelUtils({"profile", "check", Dir / "strict.json", Dir / "names.txt", "--json"});
	EXPECT_EQ(Strict.Code, 1);
	EXPECT_NE(Strict.Out.find("\"bound\": false"), std::string::npos) << Strict.Out;
	EXPECT_NE(Strict.Err.find("kelutils profile: the profile does not bind"), std::string::npos) << Strict.Err;

	// Our export's rig, in the mannequin's names, with the face's morph
	// targets: the mannequin's bones all meet.
	KelMotionGen::FOptions Motion;
	Motion.Frames = 30;
	KelTest::WriteFileBytes(Dir / "body.json", KelMotionGen::BodyWhole(Motion));
	KelTest::WriteFileBytes(Dir / "face.json", KelMotionGen::FaceWhole(Motion));
	const FToolResult Export = RunKelUtils(
	    {"export", Dir / "body.json", "--face", Dir / "face.json", "--gltf", Dir / "rig.glb", "--names", "ue"});
	ASSERT_EQ(Export.Code, 0) << Export.Err;
	const FToolResult Rig = RunKelUtils({"profile", "check", "Mannequin", Dir / "rig.glb"});
	EXPECT_EQ(Rig.Code, 0) << Rig.Err;
	EXPECT_EQ(Rig.Out.find("bone"), std::string::npos) << Rig.Out;
	EXPECT_NE(Rig.Out.find("unmapped curve 'JawOpen'"), std::string::npos) << Rig.Out;
}

// kelutils play: a fetched motion played through the motion player on the
// exports' rig, in step with its voice through 100 ms hitches.
#include "KelUtilsProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using KelUtilsTest::FToolResult;
using KelUtilsTest::RunKelUtils;

TEST(KelUtilsPlayTest, PlaysTheFetchedMotionInStepWithItsVoice)
{
	const FToolResult Play = RunKelUtils({"play", "Hello there.", "--hitch-ms", "100"});
	ASSERT_EQ(Play.Code, 0) << Play.Err;
	EXPECT_NE(Play.Out.find("Profile Mannequin+ARKitFace on the exports' rig: bound, 0 missing and 0 unmapped bones, "
	                        "0 missing curves\n"),
	          std::string::npos)
	    << Play.Out;
	EXPECT_NE(Play.Out.find("  upperarm_l   ("), std::string::npos) << Play.Out;
	// The trailing "0." admits a jawOpen of at least 0 and below 1; a negative value or 1.0 would
	// not match.
	EXPECT_NE(Play.Out.find("  jawOpen         0."), std::string::npos) << Play.Out;
	const size_t Offset = Play.Out.find("Largest offset between voice and motion: ");
	// Must stop the test here: npos + 41 wraps round to 40, so the atof below would read from an
	// unrelated place in the output.
	ASSERT_NE(Offset, std::string::npos) << Play.Out;
	// 41 is the length of the label, so atof starts on the number.
	EXPECT_LT(std::atof(Play.Out.c_str() + Offset + 41), 33.0) << Play.Out;
	EXPECT_NE(Play.Out.find("finished: yes\n"), std::string::npos) << Play.Out;

	// ARKit is only a prefix of the shipped ARKitFace, so names have to match whole.
	const FToolResult Bad = RunKelUtils({"play", "--profile", "ARKit"});
	EXPECT_EQ(Bad.Code, 1);
	EXPECT_NE(Bad.Err.find("kelutils play: ARKit: no such shipped profile"), std::string::npos) << Bad.Err;
}

// kelutils demo against its embedded service: the motion it fetches is the
// speaking person made for --text, as long as that text takes to say.
#include "KelUtilsProcess.h"
#include "SpeakingMotion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(DemoMotionTest, TheMotionIsMadeForTheText)
{
	for (const char* Text : {"Hi.", "A longer sentence, with a pause, takes longer to say than a greeting does."})
	{
		KelTest::FScopedTempDir Views;
		const KelUtilsTest::FToolResult R = KelUtilsTest::RunKelUtils({"demo", "--text", Text, "--out", Views.Path()});
		ASSERT_EQ(R.Code, 0) << R.Out << R.Err;
		const double Seconds = double(KelDevMotion::FramesForText(Text)) / KelDevMotion::FramesPerSecond;
		char Expected[160];
		std::snprintf(Expected, sizeof Expected, "Motion: %.2f s of body motion (52 bones), %.2f s of face motion",
		              Seconds, Seconds);
		EXPECT_NE(R.Out.find(Expected), std::string::npos) << Expected << "\n" << R.Out;
	}
}

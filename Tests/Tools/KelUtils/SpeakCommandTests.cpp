// kelutils speak as a user runs it: against its embedded service the first
// utterance is fetched and the same text again comes from the cache in
// --out (another process, the same folder); a service nobody answers at
// fails with exit code 1 and the transport reason.
#include "KelUtilsProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool Has(const std::string& Text, const std::string& Piece)
{
	return Text.find(Piece) != std::string::npos;
}
} // namespace

TEST(SpeakCommandTest, TheSameTextAgainComesFromTheCache)
{
	KelTest::FScopedTempDir Out;
	const KelUtilsTest::FToolResult First = KelUtilsTest::RunKelUtils({"speak", "Hello there.", "--out", Out.Path()});
	ASSERT_EQ(First.Code, 0) << First.Out << First.Err;
	EXPECT_EQ(First.Err, "") << "a good run shows none of the module's chatter";
	EXPECT_TRUE(Has(First.Out, "\"ok\":true")) << First.Out;
	EXPECT_TRUE(Has(First.Out, "\"fromCache\":false")) << First.Out;
	const std::string Audio = KelTest::ReadFileBytes(Out / "speech.wav");
	ASSERT_GT(Audio.size(), 44u);
	EXPECT_EQ(Audio.substr(0, 4), "RIFF");

	const KelUtilsTest::FToolResult Again = KelUtilsTest::RunKelUtils({"speak", "Hello there.", "--out", Out.Path()});
	ASSERT_EQ(Again.Code, 0) << Again.Out << Again.Err;
	EXPECT_TRUE(Has(Again.Out, "\"fromCache\":true")) << Again.Out;
	EXPECT_EQ(KelTest::ReadFileBytes(Out / "speech.wav"), Audio);

	// Another text is another entry.
	const KelUtilsTest::FToolResult Other = KelUtilsTest::RunKelUtils({"speak", "Goodbye.", "--out", Out.Path()});
	ASSERT_EQ(Other.Code, 0) << Other.Out << Other.Err;
	EXPECT_TRUE(Has(Other.Out, "\"fromCache\":false")) << Other.Out;
}

TEST(SpeakCommandTest, AServiceNobodyAnswersIsATransportFailure)
{
	// Port 1 on loopback: nothing listens there.
	const KelUtilsTest::FToolResult R =
	    KelUtilsTest::RunKelUtils({"speak", "Hello.", "--service", "http://127.0.0.1:1"});
	EXPECT_EQ(R.Code, 1) << R.Out << R.Err;
	EXPECT_TRUE(Has(R.Out, "\"ok\":false")) << R.Out;
	EXPECT_TRUE(Has(R.Out, "\"reason\":\"Transport\"")) << R.Out;
	// The log's warnings of the attempt, then the reason.
	EXPECT_LT(R.Err.find("KelDM: Warning: "), R.Err.find("kelutils speak: no motion: Transport: ")) << R.Err;
}

// Texts longer than the engine's 32-bit counts hold: every motion form
// refuses them as its own failure before reading a byte. The text is an
// inaccessible mapping of 2 GiB and more (reserving address space only), so
// a parser that touched it would crash the test.
#include "MotionTestUtil.h"

#include "KelDM_TextLimits.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

using namespace KelMotionTest;

namespace
{
class HugeText : public ::testing::Test
{
protected:
	static constexpr size_t Bytes = KelDM_Text::MaxUtf8Bytes + 4097; // 2 GiB + 1
	void SetUp() override
	{
		QuietJsonLog();
		Map = mmap(nullptr, Bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		ASSERT_NE(Map, MAP_FAILED);
	}
	void TearDown() override
	{
		if (Map != MAP_FAILED)
			munmap(Map, Bytes);
	}
	std::string_view View() const { return std::string_view(static_cast<const char*>(Map), Bytes); }
	void* Map = MAP_FAILED;
};
} // namespace

TEST_F(HugeText, EveryFormRefusesItWithoutReadingIt)
{
	const KelMotion::FKelMotionText Text(View());
	const TArray<FString> Bones{TEXT("Hips")};
	FString Error;
	auto ExpectRefused = [&](bool bParsed, const char* Form)
	{
		EXPECT_FALSE(bParsed) << Form;
		EXPECT_TRUE(Error.Contains(TEXT("longer than"))) << Form << ": " << Error.ToUtf8();
		Error.Reset();
	};

	FKelBodyData Body = SentinelBody();
	FKelFaceData Face = SentinelFace();
	float Total = SentinelTime;
	ExpectRefused(KelMotion::TryParseJsonToBodydata(Text, Body, Error), "body whole");
	ExpectRefused(KelMotion::TryParseJsonToBodydataRecommend(Text, Body, Total, Error), "body recommend");
	ExpectRefused(KelMotion::TryParseJsonToFacedata(Text, Face, Error), "face whole");
	ExpectRefused(KelMotion::TryParseJsonToFacedataRecommend(Text, Face, Total, Error), "face recommend");
	ExpectRefused(KelMotion::TryParseJsonToFaceControlRigData(Text, Face, Error), "control rig");
	KelMotion::ParseJsonToBodydata(Text, Body);
	KelMotion::ParseJsonToFacedata(Text, Face);
	EXPECT_EQ(Body.id, SentinelId);
	EXPECT_EQ(Face.id, SentinelId);
	EXPECT_EQ(Total, SentinelTime);

	// The frame-array forms give their empty record, as for malformed text.
	ExpectRefused(KelMotion::TryParseJsonToBodydataV2Response(Text, Bones, Body, Total, Error), "body array");
	EXPECT_NE(Body.id, SentinelId);
	EXPECT_TRUE(Body.names.IsEmpty());
	EXPECT_EQ(Total, 0.0f);
	ExpectRefused(KelMotion::TryParseJsonToFacedataV2Response(Text, Face, Total, Error), "face array");
	EXPECT_EQ(Face.frameValues.Num(), 51);
	EXPECT_TRUE(Face.frameValues[0].IsEmpty());

	// Frame documents: not read, not applied.
	KelMotion::FKelBodyV2Frame BodyFrame;
	KelMotion::FKelFaceV2Frame FaceFrame;
	ExpectRefused(KelMotion::ReadBodydataV2Frame(Text, Bones, BodyFrame, Error), "body frame");
	ExpectRefused(KelMotion::ReadFacedataV2Frame(Text, FaceFrame, Error), "face frame");
	KelMotion::BeginParseJsonToBodydataV2();
	KelMotion::ParseJsonToBodydataV2(Text, Bones);
	KelMotion::EndParseJsonToBodydataV2(Body, Total);
	EXPECT_TRUE(Body.names.IsEmpty());
	KelMotion::BeginParseJsonToFacedataV2();
	KelMotion::ParseJsonToFacedataV2(Text);
	KelMotion::EndParseJsonToFacedataV2(Face, Total);
	EXPECT_TRUE(Face.frameValues[0].IsEmpty());
}

// A parser's own bound counts the text's UTF-8 bytes, engine text included:
// a document with a two-byte character inside a string is refused one byte
// below its UTF-8 size and read at it.
TEST(MotionParserBound, CountsUtf8BytesOfEitherKindOfText)
{
	const std::string Utf8 = "{\"curve_names\":[\"\xC3\xA9\"]}";
	const FString Text = FString::FromUtf8(Utf8);
	for (const KelMotion::FKelMotionText& Input : {KelMotion::FKelMotionText(Text), KelMotion::FKelMotionText(Utf8)})
	{
		KelMotion::FKelMotionParser Parser;
		FKelFaceData Face;
		FString Error;
		Parser.MaxTextBytes = Utf8.size() - 1;
		EXPECT_FALSE(KelMotion::TryParseJsonToFaceControlRigData(Input, Face, Error, Parser));
		EXPECT_TRUE(Error.Contains(TEXT("longer than")));
		Parser.MaxTextBytes = Utf8.size();
		EXPECT_TRUE(KelMotion::TryParseJsonToFaceControlRigData(Input, Face, Error, Parser)) << Error.ToUtf8();
		ASSERT_EQ(Face.names.Num(), 1);
	}
}

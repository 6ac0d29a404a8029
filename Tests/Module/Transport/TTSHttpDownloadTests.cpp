// UKelDM_TTSHttpDownload against the loopback service: three downloads in
// flight together, one outcome after the last, and the diagnostic file.
#include "KelDM_TTSHttpDownload.h"
#include "TransportFixture.h"
#include "UObject/StrongObjectPtr.h"

#include <gmock/gmock.h>

namespace
{
using namespace KelTransportTest;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

struct FSetOutcome
{
	bool bAudio = false;
	std::string AudioBytes;
	bool bFace = false;
	FString FaceText;
	bool bBody = false;
	FString BodyText;
	bool bOnGameThread = false;
};

class TTSHttpDownloadTest : public FTransportTest
{
protected:
	TStrongObjectPtr<UKelDM_TTSHttpDownload> MakeDownload()
	{
		TStrongObjectPtr<UKelDM_TTSHttpDownload> Object(UKelDM_TTSHttpDownload::CreateTTSHttpDownload());
		Object->OnCompleted.AddLambda(
		    [this](bool bAudio, const TArray<uint8>& Audio, bool bFace, const FString& Face, bool bBody,
		           const FString& Body)
		    {
			    Outcomes.push_back({bAudio,
			                        std::string(reinterpret_cast<const char*>(Audio.GetData()), size_t(Audio.Num())),
			                        bFace, Face, bBody, Body, IsInGameThread()});
			    FileLinesAtBroadcast = DiagnosticLines().size();
		    });
		return Object;
	}

	void Run(const FString& Audio, const FString& Face, const FString& Body, bool bPrintLog = true)
	{
		const auto Object = MakeDownload();
		Object->DoDownload(Audio, Face, Body, bPrintLog);
		ASSERT_TRUE(Pump([&] { return !Outcomes.empty(); }));
		Settle();
		ASSERT_EQ(Outcomes.size(), 1u);
		EXPECT_TRUE(Outcomes[0].bOnGameThread);
		EXPECT_FALSE(Object->IsRooted());
	}

	FString AudioUrl() const { return Url(FDevService::AudioFilePath); }
	FString FaceUrl() const { return Url(FDevService::FaceFilePath); }
	FString BodyUrl() const { return Url(FDevService::BodyFilePath); }

	std::vector<FSetOutcome> Outcomes;
	size_t FileLinesAtBroadcast = 0;
};

TEST_F(TTSHttpDownloadTest, CompletionsInTheOrderBodyAudioFaceGiveOneOutcomeAfterTheFace)
{
	Service.SetFault(FDevService::AudioFilePath, FDevFault::Delay(300));
	Service.SetFault(FDevService::FaceFilePath, FDevFault::Delay(900));
	Run(AudioUrl(), FaceUrl(), BodyUrl());

	EXPECT_TRUE(Outcomes[0].bAudio);
	EXPECT_TRUE(Outcomes[0].AudioBytes == FDevService::DefaultAudio());
	EXPECT_TRUE(Outcomes[0].bFace);
	EXPECT_EQ(Outcomes[0].FaceText, KelTest::Utf8(FDevService::DefaultFaceDocument()));
	EXPECT_TRUE(Outcomes[0].bBody);
	EXPECT_EQ(Outcomes[0].BodyText, KelTest::Utf8(FDevService::DefaultBodyDocument()));

	const std::vector<std::string> Lines = DiagnosticLines();
	ASSERT_EQ(Lines.size(), 6u);
	EXPECT_EQ(Lines[0], "mAudioUrl:" + AudioUrl().ToUtf8());
	EXPECT_EQ(Lines[1], "mFaceUrl:" + FaceUrl().ToUtf8());
	EXPECT_EQ(Lines[2], "mBodyUrl:" + BodyUrl().ToUtf8());
	EXPECT_THAT(Lines[3], MatchesRegex("index:2, elapsedTime:[0-9]+\\.[0-9]{6}"));
	EXPECT_THAT(Lines[4], MatchesRegex("index:0, elapsedTime:[0-9]+\\.[0-9]{6}"));
	EXPECT_THAT(Lines[5], MatchesRegex("index:1, elapsedTime:[0-9]+\\.[0-9]{6}"));
	// The broadcast came with the last (the face) completion.
	EXPECT_EQ(FileLinesAtBroadcast, 6u);
	// The diagnostics go to the file, not to the engine log.
	EXPECT_TRUE(KelDMLines().empty());

	const auto Got = Service.GetRequests();
	ASSERT_EQ(Got.size(), 3u);
	for (const FDevRequest& Request : Got)
	{
		EXPECT_EQ(Request.Method, "GET");
		EXPECT_FALSE(Request.HasHeader("access_token"));
		EXPECT_TRUE(Request.Body.empty());
	}
}

TEST_F(TTSHttpDownloadTest, TheThreeDownloadsAreInFlightTogether)
{
	// Each answer waits until all three requests have arrived (or 4 s, then 503).
	for (const char* Path : {FDevService::AudioFilePath, FDevService::FaceFilePath, FDevService::BodyFilePath})
		Service.SetFault(Path, FDevFault::Hold(3, 4000));
	Run(AudioUrl(), FaceUrl(), BodyUrl(), false);
	EXPECT_TRUE(Outcomes[0].bAudio);
	EXPECT_TRUE(Outcomes[0].bFace);
	EXPECT_TRUE(Outcomes[0].bBody);
}

TEST_F(TTSHttpDownloadTest, AFailedAudioDownloadIsReportedAndTheOthersDelivered)
{
	Service.SetFault(FDevService::AudioFilePath, FDevFault::WithStatus(404, "no audio"));
	Run(AudioUrl(), FaceUrl(), BodyUrl());
	EXPECT_FALSE(Outcomes[0].bAudio);
	EXPECT_TRUE(Outcomes[0].AudioBytes.empty());
	EXPECT_TRUE(Outcomes[0].bFace);
	EXPECT_EQ(Outcomes[0].FaceText, KelTest::Utf8(FDevService::DefaultFaceDocument()));
	EXPECT_TRUE(Outcomes[0].bBody);

	const std::vector<std::string> Lines = DiagnosticLines();
	ASSERT_EQ(Lines.size(), 8u);
	EXPECT_EQ(Lines[6], "some files cannot be downloaded");
	EXPECT_EQ(Lines[7], "download error, mAudioUrl:" + AudioUrl().ToUtf8());
	EXPECT_EQ(FileLinesAtBroadcast, 6u);
}

TEST_F(TTSHttpDownloadTest, ThreeEmptyUrlsGiveOneOutcomeWithThreeFailures)
{
	Run(FString(), FString(), FString());
	EXPECT_FALSE(Outcomes[0].bAudio);
	EXPECT_FALSE(Outcomes[0].bFace);
	EXPECT_FALSE(Outcomes[0].bBody);
	EXPECT_TRUE(Outcomes[0].AudioBytes.empty());
	EXPECT_TRUE(Outcomes[0].FaceText.IsEmpty());
	EXPECT_TRUE(Outcomes[0].BodyText.IsEmpty());
	const std::vector<std::string> Lines = DiagnosticLines();
	ASSERT_EQ(Lines.size(), 10u);
	EXPECT_THAT(std::vector<std::string>(Lines.begin() + 6, Lines.end()),
	            ElementsAre("some files cannot be downloaded",
	                        "download error, mAudioUrl:", "download error, mFaceUrl:", "download error, mBodyUrl:"));
}

TEST_F(TTSHttpDownloadTest, ContentGoesByKindWhateverTheContentType)
{
	// Text served as audio comes as bytes; bytes served as documents come as text.
	Service.SetFile(FDevService::AudioFilePath, "{\"not\":\"audio\"}", "application/json");
	Service.SetFile(FDevService::FaceFilePath, "face as octets", "application/octet-stream");
	Service.SetFile(FDevService::BodyFilePath, "body as wav", "audio/wav");
	Run(AudioUrl(), FaceUrl(), BodyUrl(), false);
	EXPECT_EQ(Outcomes[0].AudioBytes, "{\"not\":\"audio\"}");
	EXPECT_EQ(Outcomes[0].FaceText, FString(TEXT("face as octets")));
	EXPECT_EQ(Outcomes[0].BodyText, FString(TEXT("body as wav")));
	// Without printLog nothing reaches the diagnostic file.
	EXPECT_TRUE(DiagnosticFile().empty());
}

TEST_F(TTSHttpDownloadTest, ASecondDoDownloadIsRefusedAndTheOutcomeKeepsTheFirstSet)
{
	const auto Object = MakeDownload();
	Service.SetFault(FDevService::AudioFilePath, FDevFault::Delay(300));
	Object->DoDownload(AudioUrl(), FaceUrl(), BodyUrl(), true);
	Object->DoDownload(Url("/other/a"), Url("/other/f"), Url("/other/b"), true);
	ASSERT_TRUE(Pump([&] { return !Outcomes.empty(); }));
	Settle();

	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_TRUE(Outcomes[0].bAudio && Outcomes[0].bFace && Outcomes[0].bBody);
	EXPECT_EQ(Service.GetRequestCount(), 3u);
	const std::vector<FString> Lines = KelDMLines();
	ASSERT_EQ(Lines.size(), 1u);
	EXPECT_TRUE(Lines[0].Contains(TEXT("refused"), ESearchCase::CaseSensitive)) << Lines[0].ToUtf8();
	EXPECT_EQ(Object->GetDownloadItems().Num(), 3);
	// The file names the first set only.
	EXPECT_EQ(DiagnosticLines().at(0), "mAudioUrl:" + AudioUrl().ToUtf8());
	EXPECT_EQ(DiagnosticLines().size(), 6u);
}

// ---- Faults on one of the three: one outcome, that entry failed ----

struct FSetFaultCase
{
	const char* Name;
	const char* Path;
	std::function<FDevFault()> Fault;
};

void PrintTo(const FSetFaultCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class TTSHttpDownloadFaultTest : public TTSHttpDownloadTest, public ::testing::WithParamInterface<FSetFaultCase>
{
};

TEST_P(TTSHttpDownloadFaultTest, OnlyTheFaultyEntryFails)
{
	const FSetFaultCase& Case = GetParam();
	Service.SetFault(Case.Path, Case.Fault());
	Run(AudioUrl(), FaceUrl(), BodyUrl(), true);
	const std::string Path = Case.Path;
	EXPECT_EQ(Outcomes[0].bAudio, Path != FDevService::AudioFilePath);
	EXPECT_EQ(Outcomes[0].bFace, Path != FDevService::FaceFilePath);
	EXPECT_EQ(Outcomes[0].bBody, Path != FDevService::BodyFilePath);
	EXPECT_EQ(Outcomes[0].AudioBytes.empty(), Path == FDevService::AudioFilePath);
	EXPECT_EQ(Outcomes[0].FaceText.IsEmpty(), Path == FDevService::FaceFilePath);
	EXPECT_EQ(Outcomes[0].BodyText.IsEmpty(), Path == FDevService::BodyFilePath);
	EXPECT_EQ(DiagnosticLines().at(6), "some files cannot be downloaded");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TTSHttpDownloadFaultTest,
    ::testing::Values(
        FSetFaultCase{"AudioServerError", FDevService::AudioFilePath, [] { return FDevFault::HtmlErrorPage(500); }},
        FSetFaultCase{"FaceResetMidBody", FDevService::FaceFilePath, [] { return FDevFault::ResetMidBody(); }},
        FSetFaultCase{"BodyShortBody", FDevService::BodyFilePath, [] { return FDevFault::ShortBody(); }},
        FSetFaultCase{"FaceBadChunking", FDevService::FaceFilePath, [] { return FDevFault::BadChunking(); }},
        // Each download's own time-out is 5 s.
        FSetFaultCase{"BodyTimedOut", FDevService::BodyFilePath, [] { return FDevFault::Delay(8000); }}),
    [](const ::testing::TestParamInfo<FSetFaultCase>& Info) { return std::string(Info.param.Name); });
} // namespace

// URLs that carry a token in their query reach the diagnostic file with the
// token blanked, in the lines of the start and of the failures alike.
TEST_F(TTSHttpDownloadTest, TheDiagnosticFileShowsNoTokenOfTheUrls)
{
	Service.SetFault(FDevService::AudioFilePath, FDevFault::WithStatus(404, "no audio"));
	Service.SetFault(FDevService::FaceFilePath, FDevFault::WithStatus(404, "no face"));
	Service.SetFault(FDevService::BodyFilePath, FDevFault::WithStatus(404, "no body"));
	const FString Query = TEXT("?access_token=T0kDl-77&b=2");
	Run(AudioUrl() + Query, FaceUrl() + Query, BodyUrl() + Query);
	const std::vector<std::string> Lines = DiagnosticLines();
	ASSERT_GE(Lines.size(), 10u);
	for (const std::string& Line : Lines)
		EXPECT_EQ(Line.find("T0kDl-77"), std::string::npos) << Line;
	EXPECT_EQ(Lines[0], "mAudioUrl:" + AudioUrl().ToUtf8() + "?access_token=&b=2");
}

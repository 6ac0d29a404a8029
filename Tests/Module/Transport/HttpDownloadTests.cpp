// UKelDM_HttpDownload against the loopback service: outcomes, saving through
// the engine's file save, and that a failed download leaves SavePath as it was.
#include "Harness/HostSettings.h"
#include "KelDM_HttpDownload.h"
#include "TransportFixture.h"
#include "UObject/StrongObjectPtr.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace
{
using namespace KelTransportTest;

struct FDownloadOutcome
{
	bool bRet = false;
	FString Text;
	std::string Bytes;
	bool bOnGameThread = false;
};

std::string AsString(const TArray<uint8>& Bytes)
{
	return std::string(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num()));
}

// Names in a directory (files and directories), sorted.
std::vector<std::string> Listing(const std::string& Dir)
{
	std::vector<std::string> Names;
	for (const auto& Entry : std::filesystem::directory_iterator(Dir))
		Names.push_back(Entry.path().filename().string());
	std::sort(Names.begin(), Names.end());
	return Names;
}

class HttpDownloadTest : public FTransportTest
{
protected:
	TStrongObjectPtr<UKelDM_HttpDownload> MakeDownload()
	{
		TStrongObjectPtr<UKelDM_HttpDownload> Download(UKelDM_HttpDownload::CreateHttpDownload());
		Download->OnCompleted.AddLambda(
		    [this](bool bRet, FString Text, const TArray<uint8>& Bytes) {
			    Outcomes.push_back({bRet, Text, AsString(Bytes), IsInGameThread()});
		    });
		return Download;
	}

	// Downloads URL (saving to SavePath when given) and waits for the outcome.
	void Download(const FString& Url, const std::string& SavePath = {})
	{
		const auto Object = MakeDownload();
		Object->DoDownload(Url, !SavePath.empty(), KelTest::Utf8(SavePath));
		ASSERT_TRUE(Pump([&] { return !Outcomes.empty(); }));
		Settle();
		ASSERT_EQ(Outcomes.size(), 1u);
		EXPECT_TRUE(Outcomes[0].bOnGameThread);
		EXPECT_FALSE(Object->IsRooted());
	}

	std::vector<FDownloadOutcome> Outcomes;
};

TEST_F(HttpDownloadTest, WithoutSavingDeliversTextAndBytesAndTouchesNoFile)
{
	const auto Object = MakeDownload();
	const std::string SavePath = WorkDir / "never/written.json";
	Object->DoDownload(Url(FDevService::FaceFilePath), false, KelTest::Utf8(SavePath));
	EXPECT_FALSE(Object->NeedSave);
	EXPECT_EQ(Object->SavePath, KelTest::Utf8(SavePath));
	ASSERT_TRUE(Pump([&] { return !Outcomes.empty(); }));
	Settle();

	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8(FDevService::DefaultFaceDocument()));
	EXPECT_EQ(Outcomes[0].Bytes, FDevService::DefaultFaceDocument());
	EXPECT_FALSE(KelTest::PathExists(WorkDir / "never"));

	const auto Got = Service.GetRequests(FDevService::FaceFilePath);
	ASSERT_EQ(Got.size(), 1u);
	EXPECT_EQ(Got[0].Method, "GET");
	EXPECT_FALSE(Got[0].HasHeader("access_token"));
	EXPECT_TRUE(Got[0].Body.empty());
	// The object writes no lines.
	EXPECT_TRUE(KelDMLines().empty());
}

TEST_F(HttpDownloadTest, SavingCreatesTheDirectoriesAndReplacesAnOlderFileWhole)
{
	const std::string SavePath = WorkDir / "a/b/c/speech.wav";
	Download(Url(FDevService::AudioFilePath), SavePath);
	ASSERT_TRUE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Bytes, FDevService::DefaultAudio());
	EXPECT_EQ(KelTest::ReadFileBytes(SavePath), FDevService::DefaultAudio());

	// A shorter file over it: replaced, not appended to, nothing left beside it.
	Outcomes.clear();
	Service.SetFile("/short.bin", "short", "application/octet-stream");
	Download(Url("/short.bin"), SavePath);
	ASSERT_TRUE(Outcomes[0].bRet);
	EXPECT_EQ(KelTest::ReadFileBytes(SavePath), "short");
	EXPECT_EQ(Listing(WorkDir / "a/b/c"), std::vector<std::string>{"speech.wav"});
}

TEST_F(HttpDownloadTest, EmptyAnswerGivesEmptyContentAndAnEmptyFile)
{
	Service.SetFault("/empty", FDevFault::WithStatus(204));
	const std::string SavePath = WorkDir / "empty.bin";
	Download(Url("/empty"), SavePath);
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_TRUE(Outcomes[0].Text.IsEmpty());
	EXPECT_TRUE(Outcomes[0].Bytes.empty());
	ASSERT_TRUE(KelTest::PathExists(SavePath));
	EXPECT_TRUE(KelTest::ReadFileBytes(SavePath).empty());
}

TEST_F(HttpDownloadTest, LargeChunkedBodyIsSavedByteForByte)
{
	Service.SetFile("/large.bin", FDevService::PatternBytes(3 << 20), "application/octet-stream");
	Service.SetFault("/large.bin", FDevFault::Chunked());
	const std::string SavePath = WorkDir / "large.bin";
	Download(Url("/large.bin"), SavePath);
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Bytes.size(), size_t(3 << 20));
	EXPECT_TRUE(Outcomes[0].Bytes == FDevService::PatternBytes(3 << 20));
	EXPECT_TRUE(KelTest::ReadFileBytes(SavePath) == Outcomes[0].Bytes);
}

TEST_F(HttpDownloadTest, IllFormedUtf8IsDecodedInTheTextAndKeptInTheBytes)
{
	Service.SetFault("/bad.txt", FDevFault::InvalidUtf8());
	Download(Url("/bad.txt"));
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Bytes, FDevService::InvalidUtf8Text());
	EXPECT_TRUE(Outcomes[0].Text.Contains(TEXT("\xFFFD"), ESearchCase::CaseSensitive));
}

TEST_F(HttpDownloadTest, PathWithoutDirectoryIsSavedInTheWorkingDirectory)
{
	Download(Url(FDevService::BodyFilePath), "body.json");
	EXPECT_TRUE(Outcomes[0].bRet);
	EXPECT_EQ(KelTest::ReadFileBytes(WorkDir / "body.json"), FDevService::DefaultBodyDocument());
}

TEST_F(HttpDownloadTest, DirectoryThatCannotBeMadeIsReported)
{
	KelTest::WriteFileBytes(WorkDir / "blocker", "a file where a directory should be");
	const std::string SavePath = WorkDir / "blocker/sub/face.json";
	Download(Url(FDevService::FaceFilePath), SavePath);
	EXPECT_FALSE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8("error, cannot create directory:" + (WorkDir / "blocker/sub")));
	EXPECT_TRUE(Outcomes[0].Bytes.empty());
}

TEST_F(HttpDownloadTest, TargetThatIsADirectoryCannotBeWrittenAndNothingIsLeftBeside)
{
	const std::string SavePath = WorkDir / "taken";
	std::filesystem::create_directory(SavePath);
	Download(Url(FDevService::FaceFilePath), SavePath);
	EXPECT_FALSE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8("error, cannot write file:" + SavePath));
	EXPECT_TRUE(Outcomes[0].Bytes.empty());
	EXPECT_TRUE(std::filesystem::is_directory(SavePath));
	EXPECT_TRUE(std::filesystem::is_empty(SavePath));
	for (const std::string& Name : Listing(WorkDir.Path()))
		EXPECT_TRUE(Name == "taken" || Name == "dm_ue.txt") << Name;
}

TEST_F(HttpDownloadTest, FailedWriteIsReportedAndKeepsTheOldFileWhole)
{
	const std::string SavePath = WorkDir / "keep/face.json";
	std::filesystem::create_directory(WorkDir / "keep");
	KelTest::WriteFileBytes(SavePath, "the old document");
	const auto Object = MakeDownload();
	Object->DoDownload(Url(FDevService::FaceFilePath), true, KelTest::Utf8(SavePath));
	bool bDone = false;
	{
		// Writes fail past 64 bytes while the completion (and so the save)
		// runs on this thread.
		KelTest::FScopedFileSizeLimit Limit(64);
		bDone = Pump([&] { return !Outcomes.empty(); });
	}
	ASSERT_TRUE(bDone);
	Settle();
	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_FALSE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Text, KelTest::Utf8("error, cannot write file:" + SavePath));
	EXPECT_TRUE(Outcomes[0].Bytes.empty());
	EXPECT_EQ(KelTest::ReadFileBytes(SavePath), "the old document");
	EXPECT_EQ(Listing(WorkDir / "keep"), std::vector<std::string>{"face.json"});
}

// SavePath may be a link a user keeps to a file elsewhere: the link stays,
// the file it leads to gets the body and keeps its permission bits (a
// private file stays private).
// The download is written beside SavePath and moved over it: a link there is
// replaced by the file, and what it led to is not touched.
TEST_F(HttpDownloadTest, ALinkAtSavePathIsReplacedAndWhatItLedToIsUntouched)
{
	namespace fs = std::filesystem;
	fs::create_directories(WorkDir / "real");
	fs::create_directories(WorkDir / "links");
	const std::string Target = WorkDir / "real/face.json";
	const std::string SavePath = WorkDir / "links/face.json";
	KelTest::WriteFileBytes(Target, "the old document");
	fs::permissions(Target, fs::perms::owner_read | fs::perms::owner_write);
	fs::create_symlink(Target, SavePath);

	Download(Url(FDevService::FaceFilePath), SavePath);
	ASSERT_TRUE(Outcomes[0].bRet) << ::testing::PrintToString(Outcomes[0].Text);
	EXPECT_FALSE(fs::is_symlink(SavePath));
	EXPECT_EQ(KelTest::ReadFileBytes(SavePath), Service.GetFile(FDevService::FaceFilePath));
	EXPECT_EQ(KelTest::ReadFileBytes(Target), "the old document");
	EXPECT_EQ(fs::status(Target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
	EXPECT_EQ(Listing(WorkDir / "real"), std::vector<std::string>{"face.json"});
	EXPECT_EQ(Listing(WorkDir / "links"), std::vector<std::string>{"face.json"});
}

// ---- Failed downloads: one outcome, and nothing at SavePath ----

struct FFailureCase
{
	const char* Name;
	std::function<void(FDevService&)> Arrange;
	bool bClosed = false;
	int32 Code = 0;
};

void PrintTo(const FFailureCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class HttpDownloadFailureTest : public HttpDownloadTest, public ::testing::WithParamInterface<FFailureCase>
{
};

TEST_P(HttpDownloadFailureTest, ReportsTheCodeAndLeavesNoFile)
{
	const FFailureCase& Case = GetParam();
	// Downloads set no time-out of their own: the host's default applies.
	const float DefaultTimeout = FHostSettings::Get().HttpDefaultTimeoutSeconds;
	FHostSettings::Get().HttpDefaultTimeoutSeconds = 1.0f;
	if (Case.Arrange)
		Case.Arrange(Service);
	std::filesystem::create_directory(WorkDir / "out");
	const std::string SavePath = WorkDir / "out/file.bin";
	Download(Case.bClosed ? ClosedUrl("/files/x.bin") : Url(FDevService::BodyFilePath), SavePath);
	FHostSettings::Get().HttpDefaultTimeoutSeconds = DefaultTimeout;

	EXPECT_FALSE(Outcomes[0].bRet);
	EXPECT_EQ(Outcomes[0].Text, FString(TEXT("error, response code:")).AppendInt(Case.Code));
	EXPECT_TRUE(Outcomes[0].Bytes.empty());
	EXPECT_TRUE(std::filesystem::is_empty(WorkDir / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HttpDownloadFailureTest,
    ::testing::Values(
        FFailureCase{"NotFound", [](FDevService& S) { S.RemoveFile(FDevService::BodyFilePath); }, false, 404},
        FFailureCase{"ServerErrorPage",
                     [](FDevService& S) { S.SetFault(FDevService::BodyFilePath, FDevFault::HtmlErrorPage(500)); },
                     false, 500},
        FFailureCase{"Status207",
                     [](FDevService& S) { S.SetFault(FDevService::BodyFilePath, FDevFault::WithStatus(207, "multi")); },
                     false, 207},
        FFailureCase{"Unreachable", nullptr, true, 0},
        FFailureCase{"TimedOut", [](FDevService& S) { S.SetFault(FDevService::BodyFilePath, FDevFault::Delay(4000)); },
                     false, 0},
        FFailureCase{"ResetMidBody",
                     [](FDevService& S) { S.SetFault(FDevService::BodyFilePath, FDevFault::ResetMidBody()); }, false,
                     0},
        FFailureCase{"ShortBody", [](FDevService& S) { S.SetFault(FDevService::BodyFilePath, FDevFault::ShortBody()); },
                     false, 0},
        FFailureCase{"StalledPastTheTimeOut",
                     [](FDevService& S) { S.SetFault(FDevService::BodyFilePath, FDevFault::Stall(4000)); }, false, 0},
        FFailureCase{"RedirectStatusNotFollowed",
                     [](FDevService& S)
                     { S.SetFault(FDevService::BodyFilePath, FDevFault::WithStatus(300, "choices")); },
                     false, 300}),
    [](const ::testing::TestParamInfo<FFailureCase>& Info) { return std::string(Info.param.Name); });
} // namespace

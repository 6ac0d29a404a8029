#include "Support/TestSupport.h"

#include "HAL/PlatformProcess.h"
#include "Harness/HostSettings.h"
#include "KelDM_BpFuncLib.h"
#include "Misc/DateTime.h"

#include <filesystem>

namespace
{
using KelTest::FScopedTempDir;
using KelTest::ReadFileBytes;
using KelTest::Utf8;
using KelTest::WriteFileBytes;
namespace fs = std::filesystem;

// Points the project's directories at a temporary project and puts the
// settings back afterwards.
class KelFilesProject : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Saved = FHostSettings::Get();
		fs::create_directories(Dir / "Project/Plugins/Halvex");
		FHostSettings::Get().ProjectDir = Utf8(Dir / "Project/");
		FHostSettings::Get().ProjectContentDir.Reset();
		FHostSettings::Get().ProjectConfigDir.Reset();
		FHostSettings::Get().ProjectPluginsDir.Reset();
	}
	void TearDown() override { FHostSettings::Get() = Saved; }

	std::string Plugins() const { return Dir / "Project/Plugins/"; }

	FScopedTempDir Dir;
	FHostSettings Saved;
};

TEST(KelFilesPaths, CombineAndSplitFollowTheEngineRules)
{
	const struct
	{
		const TCHAR* Dir;
		const TCHAR* Name;
		const TCHAR* Joined;
	} Joins[] = {
	    {TEXT("a"), TEXT("b"), TEXT("a/b")},
	    {TEXT("a/"), TEXT("b"), TEXT("a/b")},
	    {TEXT("a"), TEXT("/b"), TEXT("a/b")},
	    {TEXT(""), TEXT("b"), TEXT("b")},
	    {TEXT("a"), TEXT(""), TEXT("a/")},
	    {TEXT("a\\"), TEXT("b"), TEXT("a\\b")},
	    {TEXT("a//"), TEXT("../b"), TEXT("a//../b")},
	};
	for (const auto& J : Joins)
		EXPECT_EQ(UKelDM_BpFuncLib::CombinePath(J.Dir, J.Name), FString(J.Joined))
		    << FString(J.Dir) << " + " << FString(J.Name);

	const struct
	{
		const TCHAR* Path;
		const TCHAR* Dir;
		const TCHAR* Base;
		const TCHAR* Ext;
	} Splits[] = {
	    {TEXT("C:/x/y/clip.face.json"), TEXT("C:/x/y"), TEXT("clip.face"), TEXT("json")},
	    {TEXT("noext"), TEXT(""), TEXT("noext"), TEXT("")},
	    {TEXT("a\\b.txt"), TEXT("a"), TEXT("b"), TEXT("txt")},
	    {TEXT("dir.d/file"), TEXT("dir.d"), TEXT("file"), TEXT("")},
	    {TEXT("dir/"), TEXT("dir"), TEXT(""), TEXT("")},
	};
	for (const auto& S : Splits)
	{
		FString OutDir = TEXT("stale"), OutBase = TEXT("stale"), OutExt = TEXT("stale");
		UKelDM_BpFuncLib::SplitFilePath(S.Path, OutDir, OutBase, OutExt);
		EXPECT_EQ(OutDir, FString(S.Dir)) << FString(S.Path);
		EXPECT_EQ(OutBase, FString(S.Base)) << FString(S.Path);
		EXPECT_EQ(OutExt, FString(S.Ext)) << FString(S.Path);
	}
}

TEST(KelFilesPaths, StringToByteArrayIsUtf8UpToTheFirstNul)
{
	const struct
	{
		std::u16string Text;
		std::string Bytes;
	} Cases[] = {
	    {u"", ""},
	    {u"a\u00E9", "a\xC3\xA9"},
	    {u"\U0001F600", "\xF0\x9F\x98\x80"},
	    {std::u16string(u"ab\0cd", 5), "ab"},
	    {u"\xD800x", "\xEF\xBF\xBDx"},
	};
	for (const auto& C : Cases)
	{
		const TArray<uint8> Bytes = UKelDM_BpFuncLib::StringToByteArray(FString(C.Text));
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num())), C.Bytes) << C.Bytes;
	}
}

TEST_F(KelFilesProject, GetDirGivesTheHostDirectoriesRelativeOrFull)
{
	FHostSettings::Get().ProjectDir = TEXT("../Project/");
	const std::string Base = FString(FPlatformProcess::BaseDir()).ToUtf8();
	const auto Full = [&](const std::string& Relative)
	{ return Utf8((fs::path(Base) / Relative).lexically_normal().string()); };
	const struct
	{
		KelDM_PathName Name;
		FString Relative;
		FString Complete;
	} Cases[] = {
	    {KelDM_PathName::ProjectDir, TEXT("../Project/"), Full("../Project/")},
	    {KelDM_PathName::ProjectContentDir, TEXT("../Project/Content/"), Full("../Project/Content/")},
	    {KelDM_PathName::ProjectConfigDir, TEXT("../Project/Config/"), Full("../Project/Config/")},
	    {KelDM_PathName::ProjectPluginsDir, TEXT("../Project/Plugins/"), Full("../Project/Plugins/")},
	    {KelDM_PathName::ExeDir, Utf8(Base), Utf8(Base)},
	    // Outside the enum: the empty string, whose full form is the executable's directory.
	    {KelDM_PathName(5), TEXT(""), Utf8(Base)},
	};
	for (const auto& C : Cases)
	{
		EXPECT_EQ(UKelDM_BpFuncLib::GetDir(C.Name, KelDM_PathType::Relative), C.Relative) << int(C.Name);
		EXPECT_EQ(UKelDM_BpFuncLib::GetDir(C.Name, KelDM_PathType::Complete), C.Complete) << int(C.Name);
		EXPECT_EQ(UKelDM_BpFuncLib::GetDir(C.Name, KelDM_PathType(7)), C.Relative) << int(C.Name);
	}
	EXPECT_FALSE(UKelDM_BpFuncLib::GetDir(KelDM_PathName::ProjectDir, KelDM_PathType::Complete).Contains(TEXT("..")));
}

TEST_F(KelFilesProject, ExistenceTestsTellFilesFromDirectories)
{
	WriteFileBytes(Dir / "file.txt", "x");
	EXPECT_TRUE(UKelDM_BpFuncLib::FileExists(Utf8(Dir / "file.txt")));
	EXPECT_FALSE(UKelDM_BpFuncLib::DirExists(Utf8(Dir / "file.txt")));
	EXPECT_FALSE(UKelDM_BpFuncLib::FileExists(Utf8(Dir.Path())));
	EXPECT_TRUE(UKelDM_BpFuncLib::DirExists(Utf8(Dir.Path())));
	EXPECT_FALSE(UKelDM_BpFuncLib::FileExists(Utf8(Dir / "missing")));
	EXPECT_FALSE(UKelDM_BpFuncLib::DirExists(Utf8(Dir / "missing")));
}

TEST_F(KelFilesProject, WriteTxtThenLoadFromTheSiblingContentGivesTheTextBack)
{
	const FString Text = Utf8("caf\xC3\xA9 \xE6\x98\x9F\r\nline \xF0\x9F\x98\x80");
	const std::string Target = Plugins() + "Halvex/Content/sub/clip.txt";
	FLogCapture Capture;
	UKelDM_BpFuncLib::WriteTxt(TEXT("a much longer first text"), Utf8(Target));
	UKelDM_BpFuncLib::WriteTxt(Text, Utf8(Target));
	// The engine's automatic encoding: text beyond 7 bits as UTF-16 after its
	// mark, replacing the file whole.
	EXPECT_EQ(ReadFileBytes(Target), KelTest::Utf16LeWithMark(Text));

	EXPECT_EQ(UKelDM_BpFuncLib::LoadFileFromPluginContentDir(TEXT("sub/clip.txt")), Text);
	EXPECT_EQ(UKelDM_BpFuncLib::LoadFileFromPluginContentDir(TEXT("sub/missing.txt")), FString());
	UKelDM_BpFuncLib::WriteTxt(FString(), Utf8(Target));
	EXPECT_EQ(UKelDM_BpFuncLib::LoadFileFromPluginContentDir(TEXT("/sub/clip.txt")), FString());
	EXPECT_TRUE(fs::exists(Target)) << "an empty text gives an empty file";

	const TArray<FString> Expected = {
	    FString::Printf(TEXT("load local rawdata: :[%d]"), Text.Len()),
	    TEXT("load local rawdata: :[0]"),
	    TEXT("load local rawdata: :[0]"),
	};
	EXPECT_EQ(Capture.Texts(TEXT("KelDM")), Expected);
}

TEST_F(KelFilesProject, FailedSavesAreReportedAndLeaveNoPartialFile)
{
	WriteFileBytes(Dir / "plain", "keep me");
	fs::create_directory(Dir / "folder");
	const std::string Targets[] = {Dir / "folder", Dir / "plain/child.txt"};
	FLogCapture Capture;
	for (const std::string& Target : Targets)
		UKelDM_BpFuncLib::WriteTxt(TEXT("new"), Utf8(Target));
	UKelDM_BpFuncLib::WriteTxtFileWithPrefix(TEXT("new"), Utf8(Dir / "plain/answer"));

	ASSERT_EQ(Capture.Texts(TEXT("KelDM")).Num(), 3);
	EXPECT_EQ(Capture.Texts(TEXT("KelDM"))[0], Utf8("failed to save file: " + Targets[0]));
	EXPECT_EQ(Capture.Texts(TEXT("KelDM"))[1], Utf8("failed to save file: " + Targets[1]));
	EXPECT_TRUE(Capture.Texts(TEXT("KelDM"))[2].StartsWith(Utf8("failed to save file: " + Dir / "plain/answer_")));
	EXPECT_EQ(ReadFileBytes(Dir / "plain"), "keep me");
}

TEST_F(KelFilesProject, WriteFailingMidSaveKeepsTheOldFile)
{
	WriteFileBytes(Dir / "good.txt", "old contents");
	FLogCapture Capture;
	{
		KelTest::FScopedFileSizeLimit Limit(64);
		UKelDM_BpFuncLib::WriteTxt(FString(std::u16string(4096, u'x')), Utf8(Dir / "good.txt"));
	}

	EXPECT_EQ(ReadFileBytes(Dir / "good.txt"), "old contents");
	EXPECT_EQ(Capture.Texts(TEXT("KelDM")), TArray<FString>{Utf8("failed to save file: " + Dir / "good.txt")});
}

TEST_F(KelFilesProject, WriteWithPrefixNamesTheFileByTheLocalMillisecond)
{
	FScopedTempDir WorkDir(true);
	FScopedHostClockFreeze Clock(FDateTime(2023, 8, 24, 9, 4, 42, 75), FDateTime(2023, 8, 24, 1, 4, 42, 75));
	UKelDM_BpFuncLib::WriteTxtFileWithPrefix(TEXT("first"), TEXT("logs/answer"));
	UKelDM_BpFuncLib::WriteTxtFileWithPrefix(Utf8("second \xC3\xA9"), TEXT("logs/answer"));
	EXPECT_EQ(ReadFileBytes(WorkDir / "logs/answer_2023_08_24_09_04_42_075.txt"),
	          KelTest::Utf16LeWithMark(Utf8("second \xC3\xA9")));
	EXPECT_EQ(std::distance(fs::directory_iterator(WorkDir / "logs"), fs::directory_iterator()), 1);
}

TEST_F(KelFilesProject, PluginContentDirCreatesOnlyTheLastLevel)
{
	fs::create_directory(Plugins() + "Present");
	EXPECT_EQ(UKelDM_BpFuncLib::GetProjectPluginContentDir(TEXT("Present")), Utf8(Plugins() + "Present/Content"));
	EXPECT_TRUE(fs::is_directory(Plugins() + "Present/Content"));
	EXPECT_EQ(UKelDM_BpFuncLib::GetProjectPluginContentDir(TEXT("Present")), Utf8(Plugins() + "Present/Content"))
	    << "an existing directory is fine";

	EXPECT_EQ(UKelDM_BpFuncLib::GetProjectPluginContentDir(TEXT("Absent")), Utf8(Plugins() + "Absent/Content"));
	EXPECT_FALSE(fs::exists(Plugins() + "Absent")) << "parents are not created";

	EXPECT_EQ(UKelDM_BpFuncLib::GetProjectPluginContentDir_Halvex(), Utf8(Plugins() + "Halvex/Content"));
	EXPECT_TRUE(fs::is_directory(Plugins() + "Halvex/Content"));

	FHostSettings::Get().ProjectPluginsDir = Utf8(Dir / "NoPlugins/");
	EXPECT_EQ(UKelDM_BpFuncLib::GetProjectPluginContentDir_Halvex(), Utf8(Dir / "NoPlugins/Halvex/Content"));
	EXPECT_FALSE(fs::exists(Dir / "NoPlugins"));
}
} // namespace

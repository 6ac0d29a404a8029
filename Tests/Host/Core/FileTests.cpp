#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/FileHelper.h"
#include "Support/TestSupport.h"

#include <filesystem>
#include <memory>

#include <unistd.h>

namespace
{
using KelTest::FScopedFileSizeLimit;
using KelTest::FScopedTempDir;
using KelTest::ReadFileBytes;
using KelTest::Utf8;
using KelTest::WriteFileBytes;

// "Grüße, 世界 😀" CR LF "line2"
const std::string NonAsciiUtf8 = "Gr\xC3\xBC\xC3\x9F"
                                 "e, \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80\r\nline2";

// Names of the entries of a directory, sorted.
std::vector<std::string> Entries(const std::string& Dir)
{
	std::vector<std::string> Names;
	for (const auto& E : std::filesystem::directory_iterator(Dir))
		Names.push_back(E.path().filename().string());
	std::sort(Names.begin(), Names.end());
	return Names;
}

IPlatformFile& PlatformFile()
{
	return FPlatformFileManager::Get().GetPlatformFile();
}

// The engine's encodings: each option's bytes, and every one reads back.
TEST(FileHelper, SaveWritesTheEncodingTheEngineChoosesAndEachReadsBack)
{
	using E = FFileHelper::EEncodingOptions;
	FScopedTempDir Dir;
	const FString Path = Utf8(Dir / "text.txt");
	const FString Text = Utf8(NonAsciiUtf8);
	const struct
	{
		const char* Name;
		E Option;
		FString Text;
		std::string Bytes;
	} Cases[] = {
	    {"auto, beyond 7 bits", E::AutoDetect, Text, KelTest::Utf16LeWithMark(Text)},
	    {"auto, 7 bits", E::AutoDetect, TEXT("plain\r\n"), "plain\r\n"},
	    {"utf8 with mark", E::ForceUTF8, Text, "\xEF\xBB\xBF" + NonAsciiUtf8},
	    {"utf8", E::ForceUTF8WithoutBOM, Text, NonAsciiUtf8},
	    {"unicode", E::ForceUnicode, TEXT("A"), std::string("\xFF\xFE\x41\x00", 4)},
	};
	for (const auto& C : Cases)
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(C.Text, *Path, C.Option)) << C.Name;
		EXPECT_EQ(ReadFileBytes(Dir / "text.txt"), C.Bytes) << C.Name;
		FString Loaded;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Loaded, *Path)) << C.Name;
		EXPECT_TRUE(Loaded.Equals(C.Text, ESearchCase::CaseSensitive)) << C.Name;
	}
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(u"a\u00E9"), *Path, E::ForceAnsi));
	EXPECT_EQ(ReadFileBytes(Dir / "text.txt"), "a?");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(), *Path, E::ForceUnicode));
	EXPECT_EQ(ReadFileBytes(Dir / "text.txt"), "");
	EXPECT_EQ(Entries(Dir.Path()), std::vector<std::string>{"text.txt"});
}

TEST(FileHelper, LoadDecodesByByteOrderMark)
{
	// "é😀" in each encoding.
	const struct
	{
		const char* Name;
		std::string Bytes;
	} Cases[] = {
	    {"utf8", "\xC3\xA9\xF0\x9F\x98\x80"},
	    {"utf8 bom", "\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80"},
	    {"utf16le bom", std::string("\xFF\xFE\xE9\x00\x3D\xD8\x00\xDE", 8)},
	    {"utf16be bom", std::string("\xFE\xFF\x00\xE9\xD8\x3D\xDE\x00", 8)},
	};
	FScopedTempDir Dir;
	for (const auto& C : Cases)
	{
		WriteFileBytes(Dir / "in.txt", C.Bytes);
		FString Loaded;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Loaded, *Utf8(Dir / "in.txt"))) << C.Name;
		EXPECT_EQ(Loaded.Native(), std::u16string(u"\u00E9\U0001F600")) << C.Name;
	}
	WriteFileBytes(Dir / "odd.txt", std::string("\xFF\xFE\x41\x00\x42", 5));
	FString Odd;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Odd, *Utf8(Dir / "odd.txt")));
	EXPECT_EQ(Odd.Native(), std::u16string(u"A\uFFFD"));
}

TEST(FileHelper, ForceUnicodeWritesUtf16LittleEndianWithMark)
{
	FScopedTempDir Dir;
	const FString Path = Utf8(Dir / "wide.txt");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(u"A\u00E9"), *Path, FFileHelper::EEncodingOptions::ForceUnicode));
	EXPECT_EQ(ReadFileBytes(Dir / "wide.txt"), std::string("\xFF\xFE\x41\x00\xE9\x00", 6));
	FString Loaded;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Loaded, *Path));
	EXPECT_EQ(Loaded, FString(u"A\u00E9"));
}

TEST(FileHelper, SaveCreatesParentsAndReplacesTheWholeFile)
{
	FScopedTempDir Dir;
	const FString Path = Utf8(Dir / "a/b\\c/out.txt");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("a much longer first text"), *Path));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("short"), *Path));
	EXPECT_EQ(ReadFileBytes(Dir / "a/b/c/out.txt"), "short");
	EXPECT_EQ(Entries(Dir / "a/b/c"), std::vector<std::string>{"out.txt"});
}

TEST(FileHelper, FailedSavesLeaveTheOldStateAndNoTemporaryFile)
{
	FScopedTempDir Dir;
	WriteFileBytes(Dir / "plain", "keep me");
	std::filesystem::create_directory(Dir / "folder");
	WriteFileBytes(Dir / "folder/inner.txt", "inner");
	const struct
	{
		const char* Name;
		std::string Target;
	} Cases[] = {
	    {"target is a directory", Dir / "folder"},
	    {"parent is a regular file", Dir / "plain/child.txt"},
	    {"name too long", Dir / std::string(300, 'n')},
	    {"no file name", Dir / "folder/"},
	};
	for (const auto& C : Cases)
	{
		EXPECT_FALSE(FFileHelper::SaveStringToFile(TEXT("new"), *Utf8(C.Target))) << C.Name;
		EXPECT_FALSE(FFileHelper::SaveArrayToFile({1, 2, 3}, *Utf8(C.Target))) << C.Name;
	}
	EXPECT_EQ(Entries(Dir.Path()), (std::vector<std::string>{"folder", "plain"}));
	EXPECT_EQ(Entries(Dir / "folder"), std::vector<std::string>{"inner.txt"});
	EXPECT_EQ(ReadFileBytes(Dir / "plain"), "keep me");
}

// A save writes in place: a link stays a link and its target gets the text;
// the permission bits stay; a file that cannot be written is refused.
TEST(FileHelper, SaveKeepsLinksAndPermissionsAndRefusesWhatCannotBeWritten)
{
	namespace fs = std::filesystem;
	FScopedTempDir Dir;
	fs::create_directory(Dir / "real");
	WriteFileBytes(Dir / "real/target.txt", "old");
	fs::create_symlink("real/target.txt", Dir / "link.txt");
	fs::create_symlink("link.txt", Dir / "link-to-link.txt");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("through the link"), *Utf8(Dir / "link-to-link.txt")));
	EXPECT_TRUE(fs::is_symlink(Dir / "link.txt"));
	EXPECT_TRUE(fs::is_symlink(Dir / "link-to-link.txt"));
	EXPECT_EQ(ReadFileBytes(Dir / "real/target.txt"), "through the link");
	EXPECT_EQ(Entries(Dir / "real"), std::vector<std::string>{"target.txt"});

	WriteFileBytes(Dir / "private.txt", "secret");
	fs::permissions(Dir / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("still private"), *Utf8(Dir / "private.txt")));
	EXPECT_EQ(fs::status(Dir / "private.txt").permissions() & fs::perms::all,
	          fs::perms::owner_read | fs::perms::owner_write);
	EXPECT_EQ(ReadFileBytes(Dir / "private.txt"), "still private");

	// Root may write a read-only file in place, so the save may too.
	WriteFileBytes(Dir / "read-only.txt", "fixed");
	fs::permissions(Dir / "read-only.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
	const bool bSaved = FFileHelper::SaveStringToFile(TEXT("changed"), *Utf8(Dir / "read-only.txt"));
	EXPECT_EQ(bSaved, ::geteuid() == 0);
	EXPECT_EQ(ReadFileBytes(Dir / "read-only.txt"), bSaved ? "changed" : "fixed");
	EXPECT_EQ(fs::status(Dir / "read-only.txt").permissions() & fs::perms::all,
	          fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// The engine writes in place: a failure part way is reported and leaves the
// part written (code that must not leave one writes beside and moves).
TEST(FileHelper, WriteFailureMidSaveIsReportedAndLeavesThePartWritten)
{
	FScopedTempDir Dir;
	WriteFileBytes(Dir / "good.txt", "old contents");
	bool bSaved = false;
	{
		FScopedFileSizeLimit Limit(64);
		bSaved = FFileHelper::SaveStringToFile(FString(std::u16string(4096, u'x')), *Utf8(Dir / "good.txt"));
	}
	EXPECT_FALSE(bSaved);
	EXPECT_EQ(ReadFileBytes(Dir / "good.txt"), std::string(64, 'x'));
	EXPECT_EQ(Entries(Dir.Path()), std::vector<std::string>{"good.txt"});
}

TEST(FileHelper, LoadFailuresLeaveTheResultUntouched)
{
	FScopedTempDir Dir;
	FString Text = TEXT("untouched");
	TArray<uint8> Bytes = {9};
	for (const std::string& Path : {Dir / "missing.txt", Dir.Path(), std::string()})
	{
		EXPECT_FALSE(FFileHelper::LoadFileToString(Text, *Utf8(Path))) << Path;
		EXPECT_FALSE(FFileHelper::LoadFileToArray(Bytes, *Utf8(Path))) << Path;
	}
	EXPECT_EQ(Text, FString(TEXT("untouched")));
	EXPECT_EQ(Bytes, TArray<uint8>({9}));
}

TEST(FileHelper, ArrayRoundTripKeepsEveryByte)
{
	FScopedTempDir Dir;
	TArray<uint8> Bytes;
	for (int32 I = 0; I < 256; ++I)
		Bytes.Add(uint8(I));
	const FString Path = Utf8(Dir / "bytes.bin");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path));
	TArray<uint8> Loaded = {7, 7};
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Loaded, *Path));
	EXPECT_EQ(Loaded, Bytes);
	ASSERT_TRUE(FFileHelper::SaveArrayToFile({}, *Path));
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Loaded, *Path));
	EXPECT_TRUE(Loaded.IsEmpty());
}

TEST(PlatformFile, CreateDirectoryOneLevelAndTree)
{
	FScopedTempDir Dir;
	IPlatformFile& F = PlatformFile();
	EXPECT_FALSE(F.CreateDirectory(*Utf8(Dir / "x/y")));
	EXPECT_TRUE(F.CreateDirectory(*Utf8(Dir / "x")));
	EXPECT_TRUE(F.CreateDirectory(*Utf8(Dir / "x")));
	EXPECT_TRUE(F.CreateDirectoryTree(*Utf8(Dir / "t/a//b\\c/")));
	EXPECT_TRUE(F.DirectoryExists(*Utf8(Dir / "t/a/b/c")));
	EXPECT_TRUE(F.CreateDirectoryTree(*Utf8(Dir / "t/a/b/c")));
	WriteFileBytes(Dir / "file", "f");
	EXPECT_FALSE(F.CreateDirectoryTree(*Utf8(Dir / "file/sub/deeper")));
	EXPECT_FALSE(F.CreateDirectory(*Utf8(Dir / "file")));
	EXPECT_FALSE(F.CreateDirectoryTree(TEXT("")));
	{
		FScopedTempDir Cwd(true);
		EXPECT_TRUE(F.CreateDirectoryTree(TEXT("rel/one/two")));
		EXPECT_TRUE(KelTest::PathExists(Cwd / "rel/one/two"));
	}
}

TEST(PlatformFile, OpenWriteReplacesAndAppendsOnRequest)
{
	FScopedTempDir Dir;
	IPlatformFile& F = PlatformFile();
	const FString Path = Utf8(Dir / "out.bin");
	const auto WriteText = [&](const std::string& Text, bool bAppend)
	{
		std::unique_ptr<IFileHandle> H(F.OpenWrite(*Path, bAppend));
		ASSERT_TRUE(H);
		ASSERT_TRUE(H->Write(reinterpret_cast<const uint8*>(Text.data()), int64(Text.size())));
		EXPECT_TRUE(H->Flush());
		EXPECT_EQ(H->Tell(), H->Size());
	};
	WriteText("a longer first content", false);
	WriteText("abc", false);
	EXPECT_EQ(ReadFileBytes(Dir / "out.bin"), "abc");
	WriteText("def", true);
	EXPECT_EQ(ReadFileBytes(Dir / "out.bin"), "abcdef");
	EXPECT_EQ(F.FileSize(*Path), 6);

	std::unique_ptr<IFileHandle> R(F.OpenRead(*Path));
	ASSERT_TRUE(R);
	uint8 Buffer[4] = {};
	ASSERT_TRUE(R->Seek(2));
	ASSERT_TRUE(R->Read(Buffer, 4));
	EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer), 4), "cdef");
	EXPECT_FALSE(R->Read(Buffer, 1));

	EXPECT_EQ(F.OpenWrite(*Utf8(Dir.Path())), nullptr);
	EXPECT_EQ(F.OpenRead(*Utf8(Dir.Path())), nullptr);
	EXPECT_EQ(F.OpenWrite(*Utf8(Dir / "missing/x.bin")), nullptr);
	EXPECT_EQ(F.OpenRead(*Utf8(Dir / "missing.bin")), nullptr);
}

TEST(PlatformFile, MoveDeleteAndSize)
{
	FScopedTempDir Dir;
	IPlatformFile& F = PlatformFile();
	WriteFileBytes(Dir / "from", "12345");
	WriteFileBytes(Dir / "to", "old");
	EXPECT_TRUE(F.MoveFile(*Utf8(Dir / "to"), *Utf8(Dir / "from")));
	EXPECT_EQ(ReadFileBytes(Dir / "to"), "12345");
	EXPECT_FALSE(F.FileExists(*Utf8(Dir / "from")));
	EXPECT_EQ(F.FileSize(*Utf8(Dir / "to")), 5);
	EXPECT_EQ(F.FileSize(*Utf8(Dir.Path())), -1);
	EXPECT_EQ(F.FileSize(*Utf8(Dir / "from")), -1);
	EXPECT_FALSE(F.DeleteFile(*Utf8(Dir.Path())));
	EXPECT_TRUE(F.DeleteFile(*Utf8(Dir / "to")));
	EXPECT_FALSE(F.DeleteFile(*Utf8(Dir / "to")));
	std::filesystem::create_directory(Dir / "empty");
	EXPECT_TRUE(F.DeleteDirectory(*Utf8(Dir / "empty")));
	EXPECT_FALSE(F.DirectoryExists(*Utf8(Dir / "empty")));
}
} // namespace

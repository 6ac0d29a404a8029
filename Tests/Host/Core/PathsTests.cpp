#include "HAL/PlatformProcess.h"
#include "Harness/HostSettings.h"
#include "Misc/Paths.h"
#include "Support/TestSupport.h"

#include <filesystem>

namespace
{
TEST(Paths, CombineTable)
{
	const struct
	{
		const TCHAR* A;
		const TCHAR* B;
		const TCHAR* Expected;
	} Cases[] = {
	    {TEXT("a"), TEXT("b"), TEXT("a/b")},     {TEXT("a/"), TEXT("b"), TEXT("a/b")},
	    {TEXT("a"), TEXT("/b"), TEXT("a/b")},    {TEXT(""), TEXT("b"), TEXT("b")},
	    {TEXT("a"), TEXT(""), TEXT("a/")},       {TEXT("a/"), TEXT(""), TEXT("a/")},
	    {TEXT(""), TEXT(""), TEXT("")},          {TEXT("a\\"), TEXT("b"), TEXT("a\\b")},
	    {TEXT("a\\"), TEXT(""), TEXT("a\\")},    {TEXT("a/"), TEXT("/b"), TEXT("a//b")},
	    {TEXT("a"), TEXT("\\b"), TEXT("a/\\b")}, {TEXT("x/y"), TEXT("../z"), TEXT("x/y/../z")},
	};
	for (const auto& C : Cases)
		EXPECT_EQ(FPaths::Combine(C.A, C.B), FString(C.Expected)) << FString(C.A) << " + " << FString(C.B);
	EXPECT_EQ(FPaths::Combine(TEXT("a"), TEXT("b/"), TEXT("c.txt")), FString(TEXT("a/b/c.txt")));
	EXPECT_EQ(FPaths::Combine(TEXT("/r"), TEXT("s"), TEXT(""), TEXT("t")), FString(TEXT("/r/s/t")));
}

TEST(Paths, SplitTable)
{
	const struct
	{
		const TCHAR* Path;
		const TCHAR* Dir;
		const TCHAR* Name;
		const TCHAR* Ext;
	} Cases[] = {
	    {TEXT("C:/x/y/clip.face.json"), TEXT("C:/x/y"), TEXT("clip.face"), TEXT("json")},
	    {TEXT("noext"), TEXT(""), TEXT("noext"), TEXT("")},
	    {TEXT("C:\\x\\y\\clip.json"), TEXT("C:\\x\\y"), TEXT("clip"), TEXT("json")},
	    {TEXT("a/b\\c.txt"), TEXT("a/b"), TEXT("c"), TEXT("txt")},
	    {TEXT("dir.d/file"), TEXT("dir.d"), TEXT("file"), TEXT("")},
	    {TEXT("/root.txt"), TEXT(""), TEXT("root"), TEXT("txt")},
	    {TEXT("a/.hidden"), TEXT("a"), TEXT(""), TEXT("hidden")},
	    {TEXT("a/b."), TEXT("a"), TEXT("b"), TEXT("")},
	    {TEXT("a/"), TEXT("a"), TEXT(""), TEXT("")},
	    {TEXT(""), TEXT(""), TEXT(""), TEXT("")},
	};
	for (const auto& C : Cases)
	{
		FString Dir = TEXT("stale"), Name = TEXT("stale"), Ext = TEXT("stale");
		FPaths::Split(C.Path, Dir, Name, Ext);
		EXPECT_EQ(Dir, FString(C.Dir)) << FString(C.Path);
		EXPECT_EQ(Name, FString(C.Name)) << FString(C.Path);
		EXPECT_EQ(Ext, FString(C.Ext)) << FString(C.Path);
	}
	const FString Clip = TEXT("C:/x/y/clip.face.json");
	EXPECT_EQ(FPaths::GetCleanFilename(Clip), FString(TEXT("clip.face.json")));
	EXPECT_EQ(FPaths::GetExtension(Clip, true), FString(TEXT(".json")));
	EXPECT_EQ(FPaths::GetBaseFilename(Clip, false), FString(TEXT("C:/x/y/clip.face")));
	EXPECT_EQ(FPaths::GetBaseFilename(TEXT("dir.d/file"), false), FString(TEXT("dir.d/file")));
}

TEST(Paths, ConvertRelativePathToFullTable)
{
	const struct
	{
		const TCHAR* Base;
		const TCHAR* Path;
		const TCHAR* Expected;
	} Cases[] = {
	    {TEXT("/base/dir/"), TEXT("a\\b/../c/./d.txt"), TEXT("/base/dir/a/c/d.txt")},
	    {TEXT("/base/dir"), TEXT("../x"), TEXT("/base/x")},
	    {TEXT("/base/dir/"), TEXT("../"), TEXT("/base/")},
	    {TEXT("/base/dir/"), TEXT(""), TEXT("/base/dir/")},
	    {TEXT("/base/dir/"), TEXT("./"), TEXT("/base/dir/")},
	    {TEXT("/base/"), TEXT("/abs/./p"), TEXT("/abs/p")},
	    {TEXT("/base/dir/"), TEXT("..\\..\\..\\.."), TEXT("/")},
	    {TEXT("/base/"), TEXT("x//y"), TEXT("/base/x/y")},
	    {TEXT("/b/"), TEXT("C:\\x\\..\\y"), TEXT("C:/y")},
	    {TEXT("rel/"), TEXT("../../z"), TEXT("../z")},
	};
	for (const auto& C : Cases)
		EXPECT_EQ(FPaths::ConvertRelativePathToFull(C.Base, C.Path), FString(C.Expected))
		    << FString(C.Base) << " + " << FString(C.Path);

	const FString BaseDir = FPlatformProcess::BaseDir();
	EXPECT_EQ(FPaths::ConvertRelativePathToFull(TEXT("sub/../f.txt")), BaseDir + TEXT("f.txt"));
	const FString Project = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
	EXPECT_FALSE(Project.Contains(TEXT(".."))) << Project;
	EXPECT_FALSE(FPaths::IsRelative(Project));
	EXPECT_TRUE(Project.EndsWith(TEXT("/")));
}

TEST(Paths, CollapseRelativeDirectories)
{
	const struct
	{
		const TCHAR* Path;
		bool bOk;
		const TCHAR* Expected;
	} Cases[] = {
	    {TEXT("a/./b/../c"), true, TEXT("a/c")},
	    {TEXT("/a/b/../../c/"), true, TEXT("/c/")},
	    {TEXT("./a"), true, TEXT("a")},
	    {TEXT("a/.."), true, TEXT("")},
	    {TEXT("C:/x/../y"), true, TEXT("C:/y")},
	    {TEXT("a/b/.."), true, TEXT("a")},
	    {TEXT("../a"), false, TEXT("../a")},
	    {TEXT("/.."), false, TEXT("/..")},
	    {TEXT("a/../.."), false, TEXT("a/../..")},
	    {TEXT("C:/.."), false, TEXT("C:/..")},
	    {TEXT("a..b/c"), true, TEXT("a..b/c")},
	};
	for (const auto& C : Cases)
	{
		FString Path = C.Path;
		EXPECT_EQ(FPaths::CollapseRelativeDirectories(Path), C.bOk) << FString(C.Path);
		EXPECT_EQ(Path, FString(C.Expected)) << FString(C.Path);
	}
}

TEST(Paths, IsRelativeAndNormalize)
{
	EXPECT_TRUE(FPaths::IsRelative(TEXT("")));
	EXPECT_TRUE(FPaths::IsRelative(TEXT("a/b")));
	EXPECT_TRUE(FPaths::IsRelative(TEXT("../a")));
	EXPECT_TRUE(FPaths::IsRelative(TEXT("1:/a")));
	EXPECT_FALSE(FPaths::IsRelative(TEXT("/a")));
	EXPECT_FALSE(FPaths::IsRelative(TEXT("\\\\server\\share")));
	EXPECT_FALSE(FPaths::IsRelative(TEXT("c:/a")));
	FString P = TEXT("a\\b\\\\c/d");
	FPaths::NormalizeFilename(P);
	EXPECT_EQ(P, FString(TEXT("a/b//c/d")));
}

TEST(Paths, ProjectDirectoriesFollowTheSettings)
{
	FHostSettings& S = FHostSettings::Get();
	const FHostSettings Saved = S;
	EXPECT_EQ(FPaths::ProjectDir(), FString(TEXT("../")));
	EXPECT_EQ(FPaths::ProjectContentDir(), FString(TEXT("../Content/")));
	EXPECT_EQ(FPaths::ProjectConfigDir(), FString(TEXT("../Config/")));
	EXPECT_EQ(FPaths::ProjectPluginsDir(), FString(TEXT("../Plugins/")));
	S.ProjectDir = TEXT("/srv/project");
	S.ProjectConfigDir = TEXT("/etc/kel");
	EXPECT_EQ(FPaths::ProjectDir(), FString(TEXT("/srv/project/")));
	EXPECT_EQ(FPaths::ProjectContentDir(), FString(TEXT("/srv/project/Content/")));
	EXPECT_EQ(FPaths::ProjectConfigDir(), FString(TEXT("/etc/kel/")));
	EXPECT_EQ(FPaths::ProjectPluginsDir(), FString(TEXT("/srv/project/Plugins/")));
	S = Saved;
}

TEST(Paths, FileAndDirectoryExist)
{
	KelTest::FScopedTempDir Dir;
	KelTest::WriteFileBytes(Dir / "file.txt", "x");
	const FString File = KelTest::Utf8(Dir / "file.txt");
	const FString Folder = KelTest::Utf8(Dir.Path());
	EXPECT_TRUE(FPaths::FileExists(File));
	EXPECT_FALSE(FPaths::DirectoryExists(File));
	EXPECT_TRUE(FPaths::DirectoryExists(Folder));
	EXPECT_TRUE(FPaths::DirectoryExists(Folder + TEXT("/")));
	EXPECT_FALSE(FPaths::FileExists(Folder));
	EXPECT_FALSE(FPaths::FileExists(KelTest::Utf8(Dir / "missing")));
	EXPECT_FALSE(FPaths::DirectoryExists(KelTest::Utf8(Dir / "missing")));
	EXPECT_FALSE(FPaths::FileExists(TEXT("")));
	EXPECT_FALSE(FPaths::DirectoryExists(TEXT("")));
}
} // namespace

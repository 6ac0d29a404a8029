// Whole-file reads and writes of the motion view tools: only regular files
// are read, and a save that cannot complete leaves the old file whole.
#include "MotionFiles.h"
#include "ViewTestSupport.h"

#include <sys/stat.h>

#include <filesystem>

using namespace KelViewTest;

TEST(MotionFiles, OnlyRegularFilesAreRead)
{
	KelTest::FScopedTempDir Dir;
	KelTest::WriteFileBytes(Dir / "doc.json", "[[50]]");
	ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
	std::string Bytes = "untouched", Error;
	ASSERT_TRUE(ReadWholeFile(Dir / "doc.json", Bytes, Error)) << Error;
	EXPECT_EQ(Bytes, "[[50]]");

	// A FIFO with no writer is refused at once rather than waited on.
	for (const std::string& Path : {Dir / "fifo", Dir.Path(), std::string("/dev/null")})
	{
		Bytes = "untouched";
		EXPECT_FALSE(ReadWholeFile(Path, Bytes, Error)) << Path;
		EXPECT_EQ(Error, Path + ": not a regular file");
		EXPECT_EQ(Bytes, "untouched");
	}
	EXPECT_FALSE(ReadWholeFile(Dir / "none.json", Bytes, Error));
	EXPECT_EQ(Error, "cannot open " + (Dir / "none.json") + ": No such file or directory");
}

TEST(MotionFiles, ASaveReplacesWholeOrLeavesTheOldFile)
{
	KelTest::FScopedTempDir Dir;
	const std::string File = Dir / "out.bvh";
	std::string Error;
	ASSERT_TRUE(WriteTextFile(File, "first", Error)) << Error;
	ASSERT_TRUE(WriteTextFile(File, "second", Error)) << Error;
	EXPECT_EQ(KelTest::ReadFileBytes(File), "second");
	EXPECT_TRUE(Error.empty());

	// Targets a rename would replace or fail on: refused, left as they were.
	const std::string Folder = Dir / "folder.bvh";
	std::filesystem::create_directory(Folder);
	KelTest::WriteFileBytes(Folder + "/inside", "kept");
	ASSERT_EQ(::mkfifo((Dir / "fifo.bvh").c_str(), 0600), 0);
	std::filesystem::create_symlink(Folder, Dir / "link.bvh");
	for (const std::string& Path : {Folder, Dir / "fifo.bvh", Dir / "link.bvh"})
	{
		EXPECT_FALSE(WriteTextFile(Path, "new", Error)) << Path;
		EXPECT_EQ(Error, "cannot write " + Path + ": not a regular file");
	}
	EXPECT_EQ(KelTest::ReadFileBytes(Folder + "/inside"), "kept");
	EXPECT_TRUE(std::filesystem::is_fifo(Dir / "fifo.bvh"));
	EXPECT_TRUE(std::filesystem::is_symlink(Dir / "link.bvh"));

	EXPECT_FALSE(WriteTextFile(Dir / "no/such/out.bvh", "new", Error));
	EXPECT_EQ(Error, "cannot write " + (Dir / "no/such/out.bvh") + ": no such folder");
	// out.bvh, folder.bvh, fifo.bvh, link.bvh: no temporary file stayed.
	EXPECT_EQ(EntryCount(Dir.Path()), 4u);
}

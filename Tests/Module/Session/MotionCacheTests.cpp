// The motion cache's folder against what others put in it: forged entries
// under a right digest, index lines no cache wrote, links planted at its
// names, and twenty processes sharing it at once.
#include "CoreMinimal.h"
#include "Harness/EngineLoop.h"
#include "KelDM_MotionCache.h"
#include "Sha1.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

std::string KeyOf(int N)
{
	return Sha1::sha1("motion " + std::to_string(N));
}

// An entry file with the given header lines (after the magic) and payload,
// sealed with its right digest.
std::string Forge(const std::string& Lengths, const std::string& Payload)
{
	const std::string Body = "KELMOTION1\n" + Lengths + Payload;
	return Body + Sha1::sha1(Body);
}

std::shared_ptr<FKelCachedMotion> Motion(int N, size_t AudioBytes = 100)
{
	auto M = std::make_shared<FKelCachedMotion>();
	M->Audio.SetNumUninitialized(int32(AudioBytes));
	std::fill_n(M->Audio.GetData(), AudioBytes, uint8(N));
	M->Face = "{\"face\":" + std::to_string(N) + "}";
	M->Body = "{\"body\":" + std::to_string(N) + "}";
	M->Answer = TEXT("answer");
	return M;
}

bool Pump(const std::function<bool()>& Done, double Seconds = 20.0)
{
	return FEngineLoop::Get().TickUntil(Done, Seconds);
}

// Stores and waits; the outcome.
bool StoreAndWait(FKelMotionCache& Cache, const std::string& Key, std::shared_ptr<FKelCachedMotion> M)
{
	int Outcome = -1;
	Cache.Store(KelTest::Utf8(Key), std::move(M), [&](bool bStored) { Outcome = bStored ? 1 : 0; });
	EXPECT_TRUE(Pump([&] { return Outcome >= 0; }));
	return Outcome == 1;
}

struct FLoaded
{
	bool bDone = false;
	bool bFound = false;
	bool bDamaged = false;
	std::shared_ptr<FKelCachedMotion> Motion;
};

FLoaded LoadAndWait(FKelMotionCache& Cache, const std::string& Key)
{
	FLoaded Out;
	Cache.Load(KelTest::Utf8(Key),
	           [&](bool bFound, bool bDamaged, std::shared_ptr<FKelCachedMotion> M) {
		           Out = {true, bFound, bDamaged, std::move(M)};
	           });
	EXPECT_TRUE(Pump([&] { return Out.bDone; }));
	return Out;
}

int64 BytesOnDisk(const std::string& Dir, int* Count = nullptr)
{
	int64 Sum = 0;
	int N = 0;
	for (const auto& E : fs::directory_iterator(Dir))
		if (E.path().extension() == ".kelmotion")
		{
			Sum += int64(fs::file_size(E.path()));
			++N;
		}
	if (Count)
		*Count = N;
	return Sum;
}
} // namespace

// Entries whose digest is right but whose lengths lie: each is damaged, is
// dropped, and nothing reads or writes past a buffer.
TEST(MotionCache, ForgedEntriesUnderARightDigestAreDamagedAndDropped)
{
	const std::string Payload = "AUDIOfacebodyanswer";
	const struct
	{
		const char* Name;
		std::string Entry;
		bool bWhole;
	} Cases[] = {
	    {"the fixture itself", Forge("5\n4\n4\n6\n", Payload), true},
	    // 19 digits each, summing to 2^64 + 19: the payload's size modulo 2^64.
	    {"lengths that wrap modulo 2^64 to the payload's size",
	     Forge("5\n9999999999999999999\n8446744073709551627\n4\n", Payload), false},
	    {"an audio length past int32, the rest wrapping back",
	     Forge("4294967296\n9999999999999999999\n8446744069414584340\n0\n", Payload), false},
	    {"a length of 20 digits past 2^64", Forge("18446744073709551635\n0\n0\n0\n", Payload), false},
	    {"a length past the file's end", Forge("5\n4\n4\n7\n", Payload), false},
	    {"lengths short of the file's end", Forge("5\n4\n4\n5\n", Payload), false},
	    {"a length of 20 digits", Forge("00000000000000000005\n4\n4\n6\n", Payload), false},
	    {"a signed length", Forge("+5\n4\n4\n6\n", Payload), false},
	    {"three lengths", Forge("5\n4\n10\n", Payload), false},
	    {"no lengths at all", Forge("", ""), false},
	    {"a wrong digest", Forge("5\n4\n4\n6\n", Payload).substr(0, 60) + std::string(40, '0'), false},
	    {"only the magic", "KELMOTION1\n", false},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Case.Entry.data()), int32(Case.Entry.size()));
		const std::shared_ptr<FKelCachedMotion> Decoded = FKelMotionCache::Decode(Bytes);
		EXPECT_EQ(Decoded != nullptr, Case.bWhole);
		if (Decoded)
		{
			EXPECT_EQ(Decoded->Body, "body");
		}

		// The same through a cache folder: the entry goes.
		KelTest::FScopedTempDir Dir;
		const std::string Key = KeyOf(1);
		KelTest::WriteFileBytes(Dir / (Key + ".kelmotion"), Case.Entry);
		FKelMotionCache Cache(KelTest::Utf8(Dir.Path()), 1 << 20);
		ASSERT_TRUE(Cache.Contains(KelTest::Utf8(Key)));
		const FLoaded L = LoadAndWait(Cache, Key);
		EXPECT_EQ(L.bFound, Case.bWhole);
		EXPECT_EQ(L.bDamaged, !Case.bWhole);
		EXPECT_EQ(KelTest::PathExists(Dir / (Key + ".kelmotion")), Case.bWhole);
		EXPECT_EQ(Cache.Contains(KelTest::Utf8(Key)), Case.bWhole);
	}
}

// Index lines another writer made: sizes past 2^63, negative, huge uses.
// The sizes that count are the files'; the cap holds.
TEST(MotionCache, IndexSizesAreNotTrustedAndTheCapHolds)
{
	KelTest::FScopedTempDir Dir;
	const FString Folder = KelTest::Utf8(Dir.Path());
	{
		FKelMotionCache Cache(Folder, 1 << 20);
		ASSERT_TRUE(StoreAndWait(Cache, KeyOf(1), Motion(1)));
		ASSERT_TRUE(StoreAndWait(Cache, KeyOf(2), Motion(2)));
	}
	const int64 Entry = BytesOnDisk(Dir.Path()) / 2;
	KelTest::WriteFileBytes(Dir / "index.txt", KeyOf(1) + " 9223372036854775807 5\n" + KeyOf(2) +
	                                               " 9223372036854775807 6\n" + KeyOf(3) + " -1 7\n" + KeyOf(4) +
	                                               " 10 18446744073709551615\n" + "garbage line\n" + KeyOf(1) +
	                                               " 10\n");
	const TMap<FString, uint64> Uses = FKelMotionCache::ParseIndex(KelTest::ReadFileBytes(Dir / "index.txt"));
	EXPECT_EQ(Uses.Num(), 0) << "every line has a number past 2^62 or is malformed";

	// Room for two entries: a third store drops one, by the files' sizes.
	FKelMotionCache Cache(Folder, 2 * Entry + Entry / 2);
	EXPECT_EQ(Cache.Num(), 2);
	EXPECT_EQ(Cache.GetTotalBytes(), 2 * Entry);
	ASSERT_TRUE(StoreAndWait(Cache, KeyOf(3), Motion(3)));
	EXPECT_EQ(Cache.Num(), 2);
	EXPECT_LE(BytesOnDisk(Dir.Path()), 2 * Entry + Entry / 2);
	EXPECT_TRUE(Cache.Contains(KelTest::Utf8(KeyOf(3))));
}

// Links planted at the index, at an entry's name and at the lock, pointing
// outside the folder (to a file, or to none): nothing outside is written or
// created, and the cache works on.
TEST(MotionCache, LinksAtItsNamesAreNeverFollowedForWriting)
{
	for (const char* Name : {"index.txt", "entry", "cache.lock"})
	{
		SCOPED_TRACE(Name);
		for (const bool bTargetExists : {true, false})
		{
			KelTest::FScopedTempDir Outside;
			KelTest::FScopedTempDir Dir;
			const std::string Target = Outside / "victim";
			if (bTargetExists)
				KelTest::WriteFileBytes(Target, "precious");
			const std::string Key = KeyOf(7);
			const std::string At = std::string(Name) == "entry" ? Key + ".kelmotion" : Name;
			fs::create_symlink(Target, Dir / At);

			FKelMotionCache Cache(KelTest::Utf8(Dir.Path()), 1 << 20);
			ASSERT_TRUE(StoreAndWait(Cache, Key, Motion(7)));
			EXPECT_TRUE(LoadAndWait(Cache, Key).bFound);
			ASSERT_TRUE(StoreAndWait(Cache, KeyOf(8), Motion(8)));
			Cache.Remove(KelTest::Utf8(KeyOf(8)));
			Pump([&] { return !KelTest::PathExists(Dir / (KeyOf(8) + ".kelmotion")); });

			EXPECT_EQ(KelTest::PathExists(Target), bTargetExists);
			if (bTargetExists)
			{
				EXPECT_EQ(KelTest::ReadFileBytes(Target), "precious");
			}
		}
	}
}

// A child of the test below (skipped unless it is one): stores one entry in
// the shared folder, reads back every entry it finds there, and exits.
TEST(MotionCacheChild, StoresOneEntry)
{
	const char* Folder = std::getenv("KEL_CACHE_CHILD_DIR");
	if (!Folder)
		GTEST_SKIP() << "run by SharedByTwentyProcesses";
	const int N = std::atoi(std::getenv("KEL_CACHE_CHILD_N"));
	const int64 Max = std::atoll(std::getenv("KEL_CACHE_CHILD_MAX"));
	FKelMotionCache Cache(FString(Folder), Max);
	ASSERT_TRUE(StoreAndWait(Cache, KeyOf(N), Motion(N, 20000)) || Max < (int64(1) << 30));
	for (int Other = 0; Other < 20; ++Other)
		if (Cache.Contains(KelTest::Utf8(KeyOf(Other))))
		{
			const FLoaded L = LoadAndWait(Cache, KeyOf(Other));
			EXPECT_FALSE(L.bDamaged) << Other;
		}
}

// Twenty processes store at once into one folder: with room for all, every
// entry is there and listed; with room for a few, the folder stays within
// its cap and its index lists what is on disk.
TEST(MotionCache, SharedByTwentyProcesses)
{
	for (const int64 Max : {int64(1) << 30, int64(100000)})
	{
		SCOPED_TRACE(Max);
		KelTest::FScopedTempDir Dir;
		std::vector<pid_t> Children;
		for (int N = 0; N < 20; ++N)
		{
			const std::string Env[] = {"KEL_CACHE_CHILD_DIR=" + Dir.Path(), "KEL_CACHE_CHILD_N=" + std::to_string(N),
			                           "KEL_CACHE_CHILD_MAX=" + std::to_string(Max)};
			std::vector<char*> Envp;
			for (char** E = environ; *E; ++E)
				Envp.push_back(*E);
			for (const std::string& E : Env)
				Envp.push_back(const_cast<char*>(E.c_str()));
			Envp.push_back(nullptr);
			std::string Self = fs::read_symlink("/proc/self/exe").string();
			std::string Filter = "--gtest_filter=MotionCacheChild.StoresOneEntry";
			char* Argv[] = {Self.data(), Filter.data(), nullptr};
			posix_spawn_file_actions_t Quiet;
			posix_spawn_file_actions_init(&Quiet);
			posix_spawn_file_actions_addopen(&Quiet, 1, "/dev/null", O_WRONLY, 0);
			pid_t Pid = 0;
			const int Spawned = posix_spawn(&Pid, Self.c_str(), &Quiet, nullptr, Argv, Envp.data());
			posix_spawn_file_actions_destroy(&Quiet);
			ASSERT_EQ(Spawned, 0);
			Children.push_back(Pid);
		}
		for (const pid_t Pid : Children)
		{
			int Status = 0;
			ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
			EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "child " << Pid;
		}
		int OnDisk = 0;
		const int64 Bytes = BytesOnDisk(Dir.Path(), &OnDisk);
		const TMap<FString, uint64> Listed = FKelMotionCache::ParseIndex(KelTest::ReadFileBytes(Dir / "index.txt"));
		EXPECT_EQ(Listed.Num(), OnDisk);
		for (const auto& Pair : Listed)
			EXPECT_TRUE(KelTest::PathExists(Dir / (Pair.Key.ToUtf8() + ".kelmotion")));
		if (Max > (int64(1) << 29))
			EXPECT_EQ(OnDisk, 20);
		else
		{
			EXPECT_LE(Bytes, Max);
			EXPECT_GT(OnDisk, 0);
		}
		for (const auto& E : fs::directory_iterator(Dir.Path()))
			EXPECT_NE(E.path().extension(), ".tmp") << "a temporary file left behind";
	}
}

#include "HAL/PlatformProcess.h"
#include "HAL/PlatformStackWalk.h"
#include "HAL/ThreadManager.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Support/TestSupport.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <elf.h>
#include <unistd.h>

namespace
{
template <typename TFunc> auto OnOtherThread(TFunc Func)
{
	decltype(Func()) Result{};
	std::thread T([&] { Result = Func(); });
	T.join();
	return Result;
}

TEST(Threads, GameThreadIsTheMainThread)
{
	EXPECT_TRUE(IsInGameThread());
	EXPECT_FALSE(IsInRenderingThread());
	EXPECT_FALSE(IsInRHIThread());
	EXPECT_EQ(FPlatformTLS::GetCurrentThreadId(), uint32(::gettid()));
	EXPECT_EQ(FHostThreads::GetGameThreadId(), FPlatformTLS::GetCurrentThreadId());
	EXPECT_EQ(FThreadManager::Get().GetThreadName(FPlatformTLS::GetCurrentThreadId()), FString(TEXT("GameThread")));
	EXPECT_FALSE(OnOtherThread([] { return IsInGameThread(); }));
	EXPECT_FALSE(OnOtherThread([] { return IsInRenderingThread() || IsInRHIThread(); }));
	const uint32 Other = OnOtherThread([] { return FPlatformTLS::GetCurrentThreadId(); });
	EXPECT_NE(Other, FPlatformTLS::GetCurrentThreadId());
	EXPECT_NE(Other, 0u);
}

TEST(Threads, SetGameThreadMovesTheRoleAndTheName)
{
	const uint32 Main = FPlatformTLS::GetCurrentThreadId();
	const uint32 Worker = OnOtherThread(
	    []
	    {
		    FHostThreads::SetGameThread();
		    return IsInGameThread() ? FPlatformTLS::GetCurrentThreadId() : 0u;
	    });
	ASSERT_NE(Worker, 0u);
	EXPECT_FALSE(IsInGameThread());
	EXPECT_EQ(FThreadManager::GetThreadName(Worker), FString(TEXT("GameThread")));
	EXPECT_TRUE(FThreadManager::GetThreadName(Main).IsEmpty());
	FHostThreads::SetGameThread();
	EXPECT_TRUE(IsInGameThread());
	EXPECT_TRUE(FThreadManager::GetThreadName(Worker).IsEmpty());
	EXPECT_EQ(FThreadManager::GetThreadName(Main), FString(TEXT("GameThread")));
}

TEST(Threads, NameRegistry)
{
	FThreadManager& M = FThreadManager::Get();
	EXPECT_TRUE(M.GetThreadName(0xFFFFFFF0u).IsEmpty());
	const uint32 Id = OnOtherThread(
	    []
	    {
		    const uint32 Self = FPlatformTLS::GetCurrentThreadId();
		    FThreadManager::SetThreadName(Self, TEXT("HttpThread"));
		    return Self;
	    });
	const FString& Name = M.GetThreadName(Id);
	EXPECT_EQ(Name, FString(TEXT("HttpThread")));
	M.SetThreadName(Id, TEXT("Renamed"));
	EXPECT_EQ(M.GetThreadName(Id), FString(TEXT("Renamed")));
	EXPECT_EQ(Name, FString(TEXT("HttpThread"))); // an earlier answer stays valid
	M.RemoveThreadName(Id);
	EXPECT_TRUE(M.GetThreadName(Id).IsEmpty());

	// Many threads registering and reading at once.
	std::vector<std::thread> Threads;
	for (int32 I = 0; I < 8; ++I)
		Threads.emplace_back(
		    [I]
		    {
			    const uint32 Self = FPlatformTLS::GetCurrentThreadId();
			    for (int32 N = 0; N < 200; ++N)
			    {
				    FThreadManager::SetThreadName(Self, FString::Printf(TEXT("Worker%d"), I));
				    EXPECT_EQ(FThreadManager::GetThreadName(Self), FString::Printf(TEXT("Worker%d"), I));
				    FThreadManager::RemoveThreadName(Self);
			    }
		    });
	for (auto& T : Threads)
		T.join();
}

// True when this test executable carries DWARF line tables (.debug_line).
bool ExecutableHasLineTables()
{
	std::ifstream In("/proc/self/exe", std::ios::binary);
	Elf64_Ehdr Header{};
	if (!In.read(reinterpret_cast<char*>(&Header), sizeof(Header)) || Header.e_ident[EI_CLASS] != ELFCLASS64)
		return false;
	std::vector<Elf64_Shdr> Sections(Header.e_shnum);
	In.seekg(std::streamoff(Header.e_shoff));
	In.read(reinterpret_cast<char*>(Sections.data()), std::streamsize(Sections.size() * sizeof(Elf64_Shdr)));
	if (!In || Header.e_shstrndx >= Sections.size())
		return false;
	const Elf64_Shdr& Names = Sections[Header.e_shstrndx];
	std::string Table(Names.sh_size, '\0');
	In.seekg(std::streamoff(Names.sh_offset));
	In.read(Table.data(), std::streamsize(Table.size()));
	for (const auto& S : Sections)
		if (S.sh_name < Table.size() && std::strcmp(Table.c_str() + S.sh_name, ".debug_line") == 0)
			return true;
	return false;
}

int32 GCaptureLine = 0;

__attribute__((noinline)) TArray<FProgramCounterSymbolInfo> CaptureHereForTest(int32 IgnoreCount, int32 MaxDepth)
{
	GCaptureLine = __LINE__ + 1;
	TArray<FProgramCounterSymbolInfo> Frames = FPlatformStackWalk::GetStack(IgnoreCount, MaxDepth);
	asm volatile("" ::: "memory"); // no tail call: this frame stays on the stack
	return Frames;
}

__attribute__((noinline)) TArray<FProgramCounterSymbolInfo> CallerOfCaptureForTest()
{
	TArray<FProgramCounterSymbolInfo> Frames = CaptureHereForTest(1, 3);
	asm volatile("" ::: "memory");
	return Frames;
}

TEST(StackWalk, InnermostFrameIsTheCaller)
{
	const TArray<FProgramCounterSymbolInfo> Frames = CaptureHereForTest(0, 20);
	ASSERT_GE(Frames.Num(), 2);
	EXPECT_LE(Frames.Num(), 20);
	const FProgramCounterSymbolInfo& Top = Frames[0];
	EXPECT_TRUE(FString(Top.FunctionName).Contains(TEXT("CaptureHereForTest"))) << FString(Top.FunctionName);
	EXPECT_NE(Top.ProgramCounter, 0u);
	EXPECT_FALSE(FString(Top.ModuleName).IsEmpty());
	bool bFoundTest = false;
	for (const auto& F : Frames)
		bFoundTest |= FString(F.FunctionName).Contains(TEXT("InnermostFrameIsTheCaller"));
	EXPECT_TRUE(bFoundTest);
	if (ExecutableHasLineTables())
	{
		EXPECT_TRUE(FString(Top.Filename).EndsWith(TEXT("/PlatformTests.cpp"))) << FString(Top.Filename);
		EXPECT_EQ(Top.LineNumber, GCaptureLine);
	}
	// Library frames without debug information still have a module.
	for (const auto& F : Frames)
	{
		EXPECT_FALSE(FString(F.FunctionName).IsEmpty());
		if (FString(F.Filename).IsEmpty())
		{
			EXPECT_EQ(F.LineNumber, 0);
		}
	}
}

TEST(StackWalk, IgnoreCountAndDepth)
{
	const TArray<FProgramCounterSymbolInfo> Skipped = CallerOfCaptureForTest();
	ASSERT_EQ(Skipped.Num(), 3);
	EXPECT_TRUE(FString(Skipped[0].FunctionName).Contains(TEXT("CallerOfCaptureForTest")))
	    << FString(Skipped[0].FunctionName);
	EXPECT_TRUE(CaptureHereForTest(0, 0).IsEmpty());
	EXPECT_TRUE(CaptureHereForTest(0, -4).IsEmpty());
	EXPECT_TRUE(CaptureHereForTest(100000, 5).IsEmpty());
	EXPECT_EQ(CaptureHereForTest(-3, 1).Num(), 1);
	EXPECT_TRUE(FString(CaptureHereForTest(-3, 1)[0].FunctionName).Contains(TEXT("CaptureHereForTest")));
}

TEST(StackWalk, WorksFromManyThreads)
{
	std::vector<std::thread> Threads;
	std::atomic<int32> Good{0};
	for (int32 I = 0; I < 4; ++I)
		Threads.emplace_back(
		    [&]
		    {
			    const auto Frames = CaptureHereForTest(0, 8);
			    if (!Frames.IsEmpty() && FString(Frames[0].FunctionName).Contains(TEXT("CaptureHereForTest")))
				    ++Good;
		    });
	for (auto& T : Threads)
		T.join();
	EXPECT_EQ(Good.load(), 4);
}

TEST(PlatformProcess, BaseDirIsTheExecutablesAbsoluteDirectory)
{
	const FString Base = FPlatformProcess::BaseDir();
	EXPECT_TRUE(Base.EndsWith(TEXT("/")));
	EXPECT_FALSE(FPaths::IsRelative(Base));
	const std::string Expected = std::filesystem::canonical(KEL_BIN_DIR).string() + "/";
	EXPECT_EQ(Base.ToUtf8(), Expected);
	EXPECT_EQ(FPlatformProcess::BaseDir(), FPlatformProcess::BaseDir()); // the same stored text
}

TEST(PlatformProcess, LibrariesLoadResolveAndFree)
{
	EXPECT_EQ(FPlatformProcess::GetDllHandle(TEXT("libkel-missing-library.so")), nullptr);
	EXPECT_EQ(FPlatformProcess::GetDllHandle(TEXT("")), nullptr);
	EXPECT_EQ(FPlatformProcess::GetDllHandle(nullptr), nullptr);
	FPlatformProcess::FreeDllHandle(nullptr);

	void* LibM = FPlatformProcess::GetDllHandle(TEXT("libm.so.6"));
	ASSERT_NE(LibM, nullptr);
	using FCos = double (*)(double);
	const auto Cos = reinterpret_cast<FCos>(FPlatformProcess::GetDllExport(LibM, TEXT("cos")));
	ASSERT_NE(Cos, nullptr);
	EXPECT_DOUBLE_EQ(Cos(0.0), 1.0);
	EXPECT_EQ(FPlatformProcess::GetDllExport(LibM, TEXT("no_such_symbol_here")), nullptr);
	EXPECT_EQ(FPlatformProcess::GetDllExport(nullptr, TEXT("cos")), nullptr);
	FPlatformProcess::FreeDllHandle(LibM);
}
} // namespace

namespace
{
TEST(Guid, NewGuidsDifferAndPrintInTheEngineFormats)
{
	const FGuid First = FGuid::NewGuid();
	const FGuid Second = FGuid::NewGuid();
	EXPECT_TRUE(First.IsValid());
	EXPECT_NE(First, Second);
	const FGuid Known(0x01234567u, 0x89ABCDEFu, 0x02468ACEu, 0x13579BDFu);
	EXPECT_EQ(Known.ToString(), FString(TEXT("0123456789ABCDEF02468ACE13579BDF")));
	EXPECT_EQ(Known.ToString(EGuidFormats::DigitsWithHyphens), FString(TEXT("01234567-89AB-CDEF-0246-8ACE13579BDF")));
	EXPECT_EQ(Known.ToString(EGuidFormats::DigitsWithHyphensInBraces),
	          FString(TEXT("{01234567-89AB-CDEF-0246-8ACE13579BDF}")));
}
} // namespace

// The inspect, plot and export commands and WriteAll, on the generator's
// 60 s documents; every file written goes through the readers.
#include "MotionView.h"
#include "ViewTestSupport.h"

#include <simdjson.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace KelViewTest;

namespace
{
struct FRun
{
	int32 Status = -1;
	std::string Out, Err;
};

template <typename FArgs, typename FCommand> FRun Call(FCommand&& Command, const FArgs& Args)
{
	std::ostringstream Out, Err;
	FRun R;
	R.Status = Command(Args, Out, Err);
	R.Out = Out.str();
	R.Err = Err.str();
	return R;
}

// The generator's documents of every form (60 s unless told), written into
// Dir.
struct FDocuments
{
	KelTest::FScopedTempDir Dir;
	std::string BodyWhole = Dir / "body.json";
	std::string BodyFrames = Dir / "body_frames.json";
	std::string FaceWhole = Dir / "face.json";
	std::string FaceFrames = Dir / "face_frames.json";
	std::string ControlRig = Dir / "face_rig.json";

	explicit FDocuments(int32 Frames = 1800)
	{
		const KelMotionGen::FOptions O = Gen(Frames);
		KelTest::WriteFileBytes(BodyWhole, KelMotionGen::BodyWhole(O));
		KelTest::WriteFileBytes(BodyFrames, KelMotionGen::BodyFrameArray(O));
		KelTest::WriteFileBytes(FaceWhole, KelMotionGen::FaceWhole(O));
		KelTest::WriteFileBytes(FaceFrames, KelMotionGen::FaceFrameArray(O));
		KelTest::WriteFileBytes(ControlRig, KelMotionGen::FaceControlRig(O));
	}
};
// kelutils run with Args as a child process, stdout and stderr together in
// the output. FileLimit > 0 caps the size of every file it writes
// (RLIMIT_FSIZE with SIGXFSZ ignored: a write past the cap fails with
// EFBIG, as one on a full disk fails, and root is held to it too). While
// the child runs, Poll() is called between looks at it.
template <typename FPoll = void (*)()>
std::pair<int, std::string> RunKelutils(
    const std::vector<std::string>& Args, rlim_t FileLimit = 0, FPoll&& Poll = [] {})
{
	int Pipe[2];
	if (::pipe2(Pipe, O_CLOEXEC) != 0)
		return {-1, "no pipe"};
	std::string Exe = std::string(KEL_BIN_DIR) + "/kelutils";
	std::vector<std::string> Copies = Args;
	std::vector<char*> Argv = {Exe.data()};
	for (std::string& Arg : Copies)
		Argv.push_back(Arg.data());
	Argv.push_back(nullptr);
	const pid_t Pid = ::fork();
	if (Pid == 0)
	{
		::dup2(Pipe[1], STDOUT_FILENO);
		::dup2(Pipe[1], STDERR_FILENO);
		if (FileLimit > 0)
		{
			::signal(SIGXFSZ, SIG_IGN);
			const rlimit Limit{FileLimit, FileLimit};
			::setrlimit(RLIMIT_FSIZE, &Limit);
		}
		::execv(Exe.c_str(), Argv.data());
		::_exit(127);
	}
	::close(Pipe[1]);
	std::string Output;
	for (;;)
	{
		pollfd Ready{Pipe[0], POLLIN, 0};
		if (::poll(&Ready, 1, 1) > 0)
		{
			char Buffer[4096];
			const ssize_t N = ::read(Pipe[0], Buffer, sizeof(Buffer));
			if (N == 0)
				break;
			if (N > 0)
				Output.append(Buffer, size_t(N));
		}
		Poll();
	}
	::close(Pipe[0]);
	int Status = 0;
	::waitpid(Pid, &Status, 0);
	return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Output};
}
} // namespace

TEST(Commands, InspectExitStatusAndJson)
{
	FDocuments Docs;
	const std::string Wav = Docs.Dir / "speech.wav";
	KelTest::WriteFileBytes(Wav, MakeWav(60000));
	for (const std::string& Path : {Docs.BodyWhole, Docs.BodyFrames, Docs.FaceWhole, Docs.FaceFrames, Docs.ControlRig})
	{
		const FRun R = Call(RunInspect, FInspectArgs{Path, Wav, false});
		EXPECT_EQ(R.Status, 0) << R.Out;
		EXPECT_NE(R.Out.find("result     OK: 0 errors, 0 warnings"), std::string::npos) << R.Out;
	}
	const std::string Bad = Docs.Dir / "bad.json";
	KelTest::WriteFileBytes(Bad, "[[50, 150]]");
	const FRun R = Call(RunInspect, FInspectArgs{Bad, "", true});
	EXPECT_EQ(R.Status, 1);
	simdjson::dom::parser Parser;
	simdjson::dom::element Root;
	ASSERT_EQ(Parser.parse(R.Out).get(Root), simdjson::SUCCESS) << R.Out;
	EXPECT_EQ(std::string_view(Root["form"].get_string().value()), "face-whole");
	EXPECT_GE(Root["errors"].get_int64().value(), 2); // out of range, curves missing
	EXPECT_EQ(Call(RunInspect, FInspectArgs{Docs.Dir / "none.json", "", false}).Status, 1);
}

TEST(Commands, PlotEveryForm)
{
	FDocuments Docs;
	for (const std::string& Path : {Docs.BodyWhole, Docs.BodyFrames, Docs.FaceWhole, Docs.FaceFrames, Docs.ControlRig})
	{
		const std::string Png = Path + ".png";
		const FRun R = Call(RunPlot, FPlotArgs{Path, Png, 640, 320});
		ASSERT_EQ(R.Status, 0) << R.Err;
		EXPECT_NE(R.Out.find("wrote " + Png), std::string::npos);
		EXPECT_EQ(KelTest::ReadFileBytes(Png).rfind("\x89PNG", 0), 0u);
	}
	const FRun Svg = Call(RunPlot, FPlotArgs{Docs.FaceWhole, Docs.Dir / "face.svg"});
	EXPECT_EQ(Svg.Status, 0) << Svg.Err;
	EXPECT_NE(KelTest::ReadFileBytes(Docs.Dir / "face.svg").find("<svg"), std::string::npos);

	const std::string NotMotion = Docs.Dir / "list.json";
	KelTest::WriteFileBytes(NotMotion, "[1, 2]");
	const FRun Bad = Call(RunPlot, FPlotArgs{NotMotion, Docs.Dir / "x.png"});
	EXPECT_EQ(Bad.Status, 1);
	EXPECT_NE(Bad.Err.find(NotMotion + ": "), std::string::npos) << Bad.Err;
	EXPECT_EQ(Call(RunPlot, FPlotArgs{Docs.FaceWhole, Docs.Dir / "x.gif"}).Status, 1);
}

TEST(Commands, ExportBothFormsThroughTheReaders)
{
	KEL_REQUIRE_READERS();
	FDocuments Docs;
	const std::string Bvh = Docs.Dir / "out.bvh", Gltf = Docs.Dir / "out.gltf";
	FExportArgs Args{Docs.BodyFrames, Bvh, Gltf, Docs.FaceWhole, EBoneNames::DM};
	FRun R = Call(RunExport, Args);
	ASSERT_EQ(R.Status, 0) << R.Err;
	EXPECT_NE(R.Out.find("wrote " + Bvh + ": 52 joints, 1800 frames at 30 fps"), std::string::npos) << R.Out;
	EXPECT_NE(R.Out.find("51 face curves as morph weights"), std::string::npos) << R.Out;
	const FKelBodyData Body = ReadMotionFile(Docs.BodyFrames).Body;
	const FKelFaceData Face = ReadMotionFile(Docs.FaceWhole).Face;
	EXPECT_TRUE(BvhReadsBack(Bvh, Body, 1800, 13));
	EXPECT_TRUE(GltfReadsBack(Gltf, Body, 1800, &Face, 1800, 13));

	// Mannequin names, BVH only.
	const std::string UeBvh = Docs.Dir / "ue.bvh";
	R = Call(RunExport, FExportArgs{Docs.BodyWhole, UeBvh, "", "", EBoneNames::UE});
	ASSERT_EQ(R.Status, 0) << R.Err;
	EXPECT_TRUE(BvhReadsBack(UeBvh, ReadMotionFile(Docs.BodyWhole).Body, 1800, 17, EBoneNames::UE));
}

TEST(Commands, ExportRefusals)
{
	FDocuments Docs(30);
	const std::string Out = Docs.Dir / "x.bvh";
	struct FCase
	{
		FExportArgs Args;
		const char* InError;
	};
	const FCase Cases[] = {
	    {{Docs.BodyWhole, "", "", "", EBoneNames::DM}, "give --bvh, --gltf or both"},
	    {{Docs.BodyWhole, Out, "", Docs.FaceWhole, EBoneNames::DM}, "--face goes into the glTF"},
	    {{Docs.FaceWhole, Out, "", "", EBoneNames::DM}, "a face motion, not a body motion"},
	    {{Docs.BodyWhole, "", Docs.Dir / "x.gltf", Docs.BodyFrames, EBoneNames::DM}, "a body motion, not a face"},
	    {{Docs.Dir / "none.json", Out, "", "", EBoneNames::DM}, "cannot open"},
	    {{Docs.BodyWhole, Docs.Dir / "no/such/x.bvh", "", "", EBoneNames::DM}, "cannot write"},
	};
	for (const FCase& C : Cases)
	{
		const FRun R = Call(RunExport, C.Args);
		EXPECT_EQ(R.Status, 1) << C.InError;
		EXPECT_NE(R.Err.find(C.InError), std::string::npos) << R.Err;
	}
	// A body-only motion names the joints left at rest.
	const std::string Small = Docs.Dir / "small.json";
	KelTest::WriteFileBytes(Small, KelMotionGen::BodyWhole(Gen(10, 22)));
	const FRun R = Call(RunExport, FExportArgs{Small, Out, "", "", EBoneNames::DM});
	EXPECT_EQ(R.Status, 0);
	EXPECT_NE(R.Out.find("not in the motion, left at rest: LeftHandThumb1,"), std::string::npos) << R.Out;
	if (!ReadersOff())
	{
		EXPECT_TRUE(BvhReadsBack(Out, ReadMotionFile(Small).Body, 10));
	}
}

// What demo calls with the motion it fetched: both charts, both exports,
// every file accepted by its reader.
TEST(Commands, WriteAllWritesChartsAndExportsTheReadersAccept)
{
	KEL_REQUIRE_READERS();
	KelTest::FScopedTempDir Dir;
	const FKelBodyData Body = ReadBody(KelMotionGen::BodyWhole(Gen(1800)));
	const FKelFaceData Face = ReadFace(KelMotionGen::FaceWhole(Gen(1800)));
	const std::string Folder = Dir / "demo/out";
	const FWriteAllResult R = WriteAll(Body, Face, Folder);
	ASSERT_TRUE(R.bOk) << R.Error;
	EXPECT_EQ(R.Files, (std::vector<std::string>{Folder + "/body_chart.png", Folder + "/face_chart.png",
	                                             Folder + "/motion.bvh", Folder + "/motion.gltf"}));
	for (const std::string& F : R.Files)
		EXPECT_TRUE(KelTest::PathExists(F)) << F;
	EXPECT_TRUE(BvhReadsBack(Folder + "/motion.bvh", Body, 1800, 29));
	EXPECT_TRUE(GltfReadsBack(Folder + "/motion.gltf", Body, 1800, &Face, 1800, 29));

	// Without a face: no face chart, no morphs.
	const FWriteAllResult BodyOnly = WriteAll(Body, FKelFaceData(), Dir / "body-only");
	ASSERT_TRUE(BodyOnly.bOk) << BodyOnly.Error;
	EXPECT_EQ(BodyOnly.Files.size(), 3u);
	EXPECT_TRUE(GltfReadsBack(Dir / "body-only/motion.gltf", Body, 1800, nullptr, 0, 29));
	EXPECT_TRUE(BvhReadsBack(Dir / "body-only/motion.bvh", Body, 1800, 29));

	KelTest::WriteFileBytes(Dir / "file", "x");
	const FWriteAllResult Blocked = WriteAll(Body, Face, Dir / "file/sub");
	EXPECT_FALSE(Blocked.bOk);
	EXPECT_NE(Blocked.Error.find("cannot create"), std::string::npos) << Blocked.Error;
}

// The subcommands as kelutils runs them: arguments, output files and exit
// codes (0 done, 1 the work failed, 2 the command line was wrong).
TEST(Commands, KelutilsBinary)
{
	FDocuments Docs(60);
	const std::string Kelutils = std::string(KEL_BIN_DIR) + "/kelutils";
	auto Shell = [&](const std::string& Args)
	{
		FILE* Pipe = popen((Quote(Kelutils) + " " + Args + " 2>&1").c_str(), "r");
		std::string Output;
		char Buffer[4096];
		size_t N;
		while ((N = fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0)
			Output.append(Buffer, N);
		const int Raw = pclose(Pipe);
		return std::make_pair(WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1, Output);
	};
	const std::string Bad = Docs.Dir / "bad.json";
	KelTest::WriteFileBytes(Bad, "[[50, 150]]");
	const std::string Png = Docs.Dir / "chart.png", Bvh = Docs.Dir / "out.bvh", Gltf = Docs.Dir / "out.gltf";
	const std::pair<std::string, int> Cases[] = {
	    {"inspect " + Quote(Docs.BodyWhole), 0},
	    {"inspect --json " + Quote(Docs.FaceFrames), 0},
	    {"inspect " + Quote(Bad), 1},
	    {"inspect", 2},
	    {"plot " + Quote(Docs.FaceWhole) + " -o " + Quote(Png), 0},
	    {"plot " + Quote(Docs.FaceWhole), 2},
	    {"export " + Quote(Docs.BodyWhole) + " --bvh " + Quote(Bvh) + " --gltf " + Quote(Gltf) + " --face " +
	         Quote(Docs.ControlRig) + " --names ue",
	     0},
	    {"export " + Quote(Docs.BodyWhole), 2},
	    {"export " + Quote(Docs.BodyWhole) + " --bvh " + Quote(Bvh) + " --names xx", 2},
	    {"export " + Quote(Docs.FaceWhole) + " --bvh " + Quote(Bvh), 1},
	};
	for (const auto& [Args, Status] : Cases)
	{
		const auto [Code, Output] = Shell(Args);
		EXPECT_EQ(Code, Status) << Args << "\n" << Output;
	}
	EXPECT_EQ(KelTest::ReadFileBytes(Png).rfind("\x89PNG", 0), 0u);
	EXPECT_NE(KelTest::ReadFileBytes(Bvh).find("ROOT pelvis"), std::string::npos);
	EXPECT_NE(KelTest::ReadFileBytes(Gltf).find("\"CTRL_L_eye_blink\""), std::string::npos);
	if (ReadersOff())
		return;
	ASSERT_EQ(ReadersProblem(), "");
	const FKelBodyData Body = ReadMotionFile(Docs.BodyWhole).Body;
	const FKelFaceData Face = ReadMotionFile(Docs.ControlRig).Face;
	EXPECT_TRUE(BvhReadsBack(Bvh, Body, 60, 1, EBoneNames::UE));
	EXPECT_TRUE(GltfReadsBack(Gltf, Body, 60, &Face, 60, 1, EBoneNames::UE));
}

// A save that fails part way (here: past a file-size cap, as on a full
// disk) leaves the file that was there whole, and no temporary file.
TEST(Commands, AFailedSaveLeavesTheOldFileWhole)
{
	FDocuments Docs(60);
	const std::string Old = "the file that was here\n";
	const struct
	{
		const char* Name;
		std::vector<std::string> Args;
	} Cases[] = {
	    {"out.bvh", {"export", Docs.BodyWhole, "--bvh"}},
	    {"out.gltf", {"export", Docs.BodyWhole, "--gltf"}},
	    {"chart.png", {"plot", Docs.FaceWhole, "-o"}},
	    {"chart.svg", {"plot", Docs.BodyWhole, "-o"}},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const std::string Target = Docs.Dir / Case.Name;
		KelTest::WriteFileBytes(Target, Old);
		const size_t Entries = EntryCount(Docs.Dir.Path());
		std::vector<std::string> Args = Case.Args;
		Args.push_back(Target);
		const auto [Code, Output] = RunKelutils(Args, 1024);
		EXPECT_EQ(Code, 1) << Output;
		EXPECT_NE(Output.find("cannot write " + Target + ": File too large"), std::string::npos) << Output;
		EXPECT_EQ(KelTest::ReadFileBytes(Target), Old);
		EXPECT_EQ(EntryCount(Docs.Dir.Path()), Entries);

		// Without the cap the same command replaces it.
		EXPECT_EQ(RunKelutils(Args).first, 0);
		EXPECT_GT(KelTest::ReadFileBytes(Target).size(), 1024u);
	}
}

// Commands that read a document refuse a FIFO (or any file that is not a
// regular one) at once. The test feeds the FIFO whenever a reader holds it
// open, so a command that waited on it would read a document and succeed
// rather than hang the test.
TEST(Commands, ADocumentThatIsNotARegularFileIsRefused)
{
	FDocuments Docs(30);
	const std::string Fifo = Docs.Dir / "motion.json";
	ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
	// Small enough for the FIFO to take at once.
	const std::string Body = KelMotionGen::BodyWhole(Gen(2, 3)), Face = "[[50, 60], [55, 65]]";
	ASSERT_LT(Body.size(), size_t(PIPE_BUF));
	const std::string Bvh = Docs.Dir / "out.bvh", Gltf = Docs.Dir / "out.gltf";
	const struct
	{
		std::vector<std::string> Args;
		const std::string& Fed;
	} Cases[] = {
	    {{"inspect", Fifo}, Face},
	    {{"inspect", "--json", Fifo}, Face},
	    {{"plot", Fifo, "-o", Docs.Dir / "chart.png"}, Face},
	    {{"export", Fifo, "--bvh", Bvh}, Body},
	    {{"export", Docs.BodyWhole, "--gltf", Gltf, "--face", Fifo}, Face},
	};
	const auto OldPipeHandler = std::signal(SIGPIPE, SIG_IGN);
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Args.front() + " " + Case.Args[1]);
		const auto [Code, Output] =
		    RunKelutils(Case.Args, 0,
		                [&]
		                {
			                const int Writer = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
			                if (Writer < 0)
				                return;
			                [[maybe_unused]] const ssize_t Written = ::write(Writer, Case.Fed.data(), Case.Fed.size());
			                ::close(Writer);
		                });
		EXPECT_EQ(Code, 1) << Output;
		EXPECT_NE(Output.find(Fifo + ": not a regular file"), std::string::npos) << Output;
	}
	std::signal(SIGPIPE, OldPipeHandler);
	EXPECT_FALSE(KelTest::PathExists(Bvh));
	EXPECT_FALSE(KelTest::PathExists(Gltf));
}

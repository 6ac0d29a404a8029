// kelutils view as a process, on what it refuses before serving: documents
// of the wrong kind, a port taken, a wrong command line; and kelutils demo
// --view, which serves the documents it fetched. (The page itself is the
// browser tests'.)
#include "Tools/KelUtils/KelUtilsProcess.h"
#include "ViewServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace
{
const std::string Data = std::string(KEL_SOURCE_DIR) + "/Tests/Tools/Browser/Data/";

// Whether this build tree has three.js for the page (scripts/install-browser.sh,
// then a build): without it the tool refuses to serve, after checking the
// documents.
bool ViewerPackagesInstalled()
{
	return KelTest::PathExists(KEL_BIN_DIR "/../share/kelutils/viewer/three/three.module.js");
}

TEST(ViewCommand, RefusesWhatItCannotShowOrServe)
{
	// A server of our own holds a port.
	KelViewer::FViewSite Empty;
	// Holder must live until the end of the test, as its port has to stay taken while the tool
	// runs. An empty site is enough because nobody sends it a request.
	KelViewer::FViewServer Holder(Empty);
	std::string Error;
	// Port 0 lets the system choose a free port, which GetPort then reports.
	ASSERT_TRUE(Holder.Start(0, Error)) << Error;
	const std::string Taken = std::to_string(Holder.GetPort());

	const struct
	{
		std::vector<std::string> Args;
		// 2 for a command line that is wrong in itself, 1 when a document or the port turns out to
		// be unusable.
		int Code;
		std::string Err;      // how stderr begins
		// Only the taken port needs this. The other cases are refused on their arguments or
		// documents, so they also run in a build tree without the packages.
		bool bServes = false; // gets as far as serving: needs the packages
	} Cases[] = {
	    {{"view", Data + "face.json", "--no-open"}, 1, "kelutils view: " + Data + "face.json: not a body motion"},
	    {{"view", Data + "body.json", "--face", Data + "body.json", "--no-open"},
	     1,
	     "kelutils view: " + Data + "body.json: not a face motion"},
	    {{"view", Data + "body.json", "--audio", Data + "missing.wav", "--no-open"},
	     1,
	     "kelutils view: cannot open " + Data + "missing.wav"},
	    {{"view", Data + "body.json", "--port", Taken, "--no-open"},
	     1,
	     "kelutils view: cannot listen on 127.0.0.1:" + Taken,
	     true},
	    {{"view", "-", "--face", "-", "--no-open"}, 2, "kelutils view: only one document can come from standard input"},
	    {{"view", "-", "--no-open"}, 1, "kelutils view: -: not a body motion"},
	    {{"view", Data + "body.json", "--port", "65536"}, 2, ""},
	    {{"view"}, 2, ""},
	};
	for (const auto& Case : Cases)
	{
		if (Case.bServes && !ViewerPackagesInstalled())
			continue;
		const KelUtilsTest::FToolResult R = KelUtilsTest::RunKelUtils(Case.Args);
		EXPECT_EQ(R.Code, Case.Code) << Case.Args.back() << ": " << R.Err;
		// rfind with position 0 can match only at the very start, so this means "begins with".
		EXPECT_EQ(R.Err.rfind(Case.Err, 0), 0u) << R.Err;
		EXPECT_EQ(R.Out.find("Viewer at"), std::string::npos) << R.Out;
	}
}

// kelutils with Args, its stdout read until a line holds Marker (or Seconds
// pass); then SIGINT, and its exit status.
struct FServed
{
	std::string Out;
	// The raw status from waitpid, to be taken apart with WIFEXITED and WEXITSTATUS; it is not the
	// exit code.
	int Status = -1;
};

// WhileServing gets the output so far and is called only if Marker appeared. On a timeout or an
// early exit the child is still interrupted and reaped, so a caller has to record for itself that
// the callback ran.
template <typename FWhileServing>
FServed RunUntilServing(std::vector<std::string> Args, const std::string& Marker, FWhileServing&& WhileServing,
                        int Seconds = 60)
{
	FServed Result;
	int Pipe[2];
	EXPECT_EQ(::pipe(Pipe), 0);
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	// The child's stdout becomes the write end of the pipe, and its copy of the read end is
	// closed. Its stderr is inherited from the test.
	posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
	std::string Program = KEL_BIN_DIR "/kelutils";
	// posix_spawn wants writable char pointers ending in a null. They point into Program and into
	// Args, which is taken by value, so both outlive the call.
	std::vector<char*> Argv{Program.data()};
	for (std::string& Arg : Args)
		Argv.push_back(Arg.data());
	Argv.push_back(nullptr);
	pid_t Child = 0;
	EXPECT_EQ(posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), environ), 0);
	// The parent then closes its own write end. While it stayed open, the reads below would never
	// see the end of the output.
	posix_spawn_file_actions_destroy(&Actions);
	::close(Pipe[1]);
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
	while (Result.Out.find(Marker) == std::string::npos && std::chrono::steady_clock::now() < Deadline)
	{
		pollfd P{Pipe[0], POLLIN, 0};
		// A timeout and an interrupted poll both go round again. The short wait of 100 ms is what
		// lets the loop notice the deadline while the child prints nothing.
		if (::poll(&P, 1, 100) <= 0)
			continue;
		char Buffer[4096];
		const ssize_t N = ::read(Pipe[0], Buffer, sizeof Buffer);
		// Zero means the child closed its stdout, most likely by exiting, before it printed
		// Marker.
		if (N <= 0)
			break;
		Result.Out.append(Buffer, size_t(N));
	}
	// The child is up for as long as the callback runs, since SIGINT is sent only after it
	// returns. A failed ASSERT inside the callback leaves just the callback, so the child is still
	// stopped and reaped.
	if (Result.Out.find(Marker) != std::string::npos)
		WhileServing(Result.Out);
	::kill(Child, SIGINT);
	int Status = 0;
	::waitpid(Child, &Status, 0);
	Result.Status = Status;
	char Buffer[4096];
	// Collects what was printed after the last read, including the child's parting message.
	for (ssize_t N; (N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
		Result.Out.append(Buffer, size_t(N));
	::close(Pipe[0]);
	return Result;
}

TEST(ViewCommand, DemoViewServesTheDocumentsItFetchedUntilCtrlC)
{
	if (!ViewerPackagesInstalled())
		GTEST_SKIP() << "three.js is not installed for the viewer (scripts/install-browser.sh)";
	KelTest::FScopedTempDir Out;
	// Set on the last line of the callback, so it stays false both when the marker never came and
	// when an ASSERT in the callback failed.
	bool bServed = false;
	const FServed R = RunUntilServing({"demo", "--view", "--out", Out.Path()}, "(Ctrl-C stops it)",
	                                  [&](const std::string& Printed)
	                                  {
		                                  const size_t At = Printed.find("Viewer at http://127.0.0.1:");
		                                  ASSERT_NE(At, std::string::npos) << Printed;
		                                  const int Port = std::atoi(Printed.c_str() + At + 27);
		                                  httplib::Client Client("127.0.0.1", Port);
		                                  for (const char* Name : {"body.json", "face.json", "speech.wav"})
		                                  {
			                                  const auto Reply = Client.Get(std::string("/") + Name);
			                                  // The result converts to false when no response
			                                  // arrived, and it must not be dereferenced then.
			                                  ASSERT_TRUE(Reply) << Name;
			                                  EXPECT_EQ(Reply->status, 200) << Name;
			                                  EXPECT_FALSE(Reply->body.empty()) << Name;
			                                  EXPECT_EQ(Reply->body, KelTest::ReadFileBytes(Out / Name)) << Name;
		                                  }
		                                  const auto Info = Client.Get("/motion.json");
		                                  ASSERT_TRUE(Info);
		                                  EXPECT_NE(Info->body.find("\"face\":true,\"audio\":true"), std::string::npos)
		                                      << Info->body;
		                                  bServed = true;
	                                  });
	EXPECT_TRUE(bServed) << R.Out;
	// Fails if SIGINT itself killed the process: the tool has to catch the signal and leave with
	// status 0.
	ASSERT_TRUE(WIFEXITED(R.Status)) << R.Status;
	EXPECT_EQ(WEXITSTATUS(R.Status), 0);
	EXPECT_NE(R.Out.find("Viewer stopped."), std::string::npos) << R.Out;
}
} // namespace

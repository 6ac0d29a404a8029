// kelutils serve and kelutils demo, run as separate processes: the
// development server's announcement line, its token endpoint and its stop
// on SIGTERM; the demo's whole road against the embedded service, against a
// service given by URL, and the failures it reports.
#include "DevService.h"
#include "Harness/EngineLoop.h"
#include "Harness/HostSettings.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Support/TestSupport.h"
#include "Tools/KelUtils/KelUtilsProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using KelUtilsTest::FToolResult;
using KelUtilsTest::RunKelUtils;

// kelutils serve as a child process whose stdout the test reads (and whose
// stderr goes to ErrPath when given).
class FServeProcess
{
public:
	// Forks and execs the tool directly, with no shell between, so Pid is the tool's own process
	// and the signal Stop sends reaches it. If the pipe cannot be made, Pid and Out stay -1 and
	// IsStarted is false.
	explicit FServeProcess(const std::vector<std::string>& Args, const std::string& ErrPath = {})
	{
		int Pipe[2];
		if (pipe(Pipe) != 0)
			return;
		Pid = fork();
		if (Pid == 0)
		{
			if (!ErrPath.empty())
			{
				// O_CLOEXEC closes this descriptor at the exec, but the copy that dup2 puts on
				// stderr stays open. _exit is used on failure because the child must not run the
				// test process's exit handlers or flush its copied output buffers.
				const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
				if (Err < 0 || dup2(Err, STDERR_FILENO) < 0)
					_exit(127);
			}
			// The copy on stdout has to exist before both pipe ends are closed. Afterwards stdout
			// is the child's only write end, so its exit ends the stream for the reader.
			dup2(Pipe[1], STDOUT_FILENO);
			close(Pipe[0]);
			close(Pipe[1]);
			std::vector<char*> Argv;
			std::string Exe = KEL_BIN_DIR "/kelutils";
			std::string Serve = "serve";
			Argv.push_back(Exe.data());
			Argv.push_back(Serve.data());
			// execv wants writable, null-terminated char pointers. The copies are all made before
			// any address is taken, since a growing vector would move its strings and leave Argv
			// pointing at freed memory.
			std::vector<std::string> Copies = Args;
			for (std::string& Arg : Copies)
				Argv.push_back(Arg.data());
			Argv.push_back(nullptr);
			execv(Exe.c_str(), Argv.data());
			// Reached only when execv fails, as a successful one does not return.
			_exit(127);
		}
		// The parent must drop its write end, or read would never report the end of the output
		// after the child is gone. If fork failed, Out is still set here for the destructor to
		// close, and Pid of -1 makes IsStarted false.
		close(Pipe[1]);
		Out = Pipe[0];
	}

	// SIGKILL cannot be caught or ignored, so the waitpid without a time limit comes back. After a
	// Stop that saw the exit, Pid is -1 and this is skipped, because the system may have given the
	// old number to another process.
	~FServeProcess()
	{
		if (Pid > 0)
		{
			kill(Pid, SIGKILL);
			waitpid(Pid, nullptr, 0);
		}
		if (Out >= 0)
			close(Out);
	}

	// The first line of stdout (without its line break); empty when none
	// came within TimeoutSeconds.
	std::string ReadLine(double TimeoutSeconds)
	{
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
		while (std::chrono::steady_clock::now() < Deadline)
		{
			// The buffer is searched before any read, because one read may bring several lines.
			// What follows the first line break is kept for the next call.
			const size_t End = Buffer.find('\n');
			if (End != std::string::npos)
			{
				std::string Line = Buffer.substr(0, End);
				Buffer.erase(0, End + 1);
				return Line;
			}
			// Waiting in slices of 100 ms lets the loop look at the deadline again, so a silent
			// server overruns it by about one slice at the most.
			pollfd Poll{Out, POLLIN, 0};
			if (poll(&Poll, 1, 100) > 0)
			{
				char Chunk[4096];
				const ssize_t Got = read(Out, Chunk, sizeof Chunk);
				// A closed pipe also wakes poll, and read then gives 0. A server that exits
				// without a line therefore yields an empty result at once, not after the whole
				// timeout. Text without a line break is left in Buffer and not returned.
				if (Got <= 0)
					break;
				Buffer.append(Chunk, size_t(Got));
			}
		}
		return {};
	}

	// Sends Signal and waits for the exit; the exit code, or -1 when the
	// process did not exit normally within TimeoutSeconds.
	int Stop(int Signal, double TimeoutSeconds)
	{
		// Call this only while IsStarted holds. A Stop that saw the exit leaves Pid at -1, which
		// kill takes to mean every process the caller may signal.
		kill(Pid, Signal);
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
		while (std::chrono::steady_clock::now() < Deadline)
		{
			int Status = 0;
			// With WNOHANG the call gives 0 while the child still runs, so the loop asks again
			// every 10 ms until the deadline.
			if (waitpid(Pid, &Status, WNOHANG) == Pid)
			{
				// The child has been reaped, so the destructor must not touch its number again. On
				// a timeout Pid is kept, and the destructor then kills the process.
				Pid = -1;
				// Death by a signal gives -1, the same as a timeout. An expected 0 after SIGTERM
				// thus proves that the server handled the signal and ended by itself.
				return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return -1;
	}

	// True once the pipe and the fork have worked, which says nothing about the exec. A binary
	// that could not be started shows up later, as an empty line from ReadLine.
	bool IsStarted() const { return Pid > 0 && Out >= 0; }

private:
	pid_t Pid = -1;
	int Out = -1;
	std::string Buffer;
};

// Whether Out holds the demo's stall line with a number of milliseconds.
bool HasStallLine(const std::string& Out)
{
	// Head starts with a line break, so the text must begin a line. For "steps: 3.2 ms (frame"
	// strtod reads 3.2 and stops at the blank, where Tail must follow directly. End equal to
	// Number means that no number was there.
	const std::string Head = "\nLongest game-thread stall during the steps: ";
	const std::string Tail = " ms (frame budget at 60 Hz: 16.7 ms)\n";
	const size_t At = Out.find(Head);
	if (At == std::string::npos)
		return false;
	const char* Number = Out.c_str() + At + Head.size();
	char* End = nullptr;
	const double Ms = std::strtod(Number, &End);
	return End != Number && Ms >= 0.0 && Out.compare(size_t(End - Out.c_str()), Tail.size(), Tail) == 0;
}

// Null for text that is not a JSON object, including the empty string ReadLine gives on a timeout,
// so callers check IsValid before they read fields.
TSharedPtr<FJsonObject> ParseObject(const std::string& Text)
{
	TSharedPtr<FJsonObject> Object;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<UTF8CHAR>::Create(Text), Object))
		return nullptr;
	return Object;
}

// GET through the host's HTTP layer; the response, or null.
FHttpResponsePtr Fetch(const FString& Url)
{
	FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetURL(Url);
	bool bDone = false;
	FHttpResponsePtr Response;
	Request->OnProcessRequestComplete().BindLambda(
	    [&](FHttpRequestPtr, FHttpResponsePtr InResponse, bool)
	    {
		    Response = InResponse;
		    bDone = true;
	    });
	Request->ProcessRequest();
	// ProcessRequest only starts the request. The engine loop is ticked until the completion
	// lambda sets bDone or 20 seconds pass, in which case Response is still null.
	FEngineLoop::Get().TickUntil([&] { return bDone; }, 20.0);
	return Response;
}
} // namespace

// Each case starts its own server on port 0, which lets the system choose a free port, and takes
// every address from the announcement. One case uses plain HTTP with the default credentials, the
// other TLS with credentials of its own.
TEST(KelUtilsServeTest, AnnouncesItsEndpointsServesTokensAndStopsOnSigterm)
{
	const struct
	{
		std::vector<std::string> Args;
		std::string AppId;
		std::string Secret;
		bool bTls;
	} Cases[] = {
	    {{"--port", "0"}, "kel-dev-app", "kel-dev-secret", false},
	    {{"--port", "0", "--tls", "--appid", "my-app", "--secret", "s3cr3t"}, "my-app", "s3cr3t", true},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.bTls ? "https" : "http");
		FServeProcess Serve(Case.Args);
		ASSERT_TRUE(Serve.IsStarted());
		const std::string Line = Serve.ReadLine(30.0);
		const TSharedPtr<FJsonObject> Announce = ParseObject(Line);
		ASSERT_TRUE(Announce.IsValid()) << Line;
		const FString Base = Announce->GetStringField(TEXT("base_url"));
		EXPECT_TRUE(Base.StartsWith(Case.bTls ? TEXT("https://127.0.0.1:") : TEXT("http://127.0.0.1:"))) << Line;
		EXPECT_EQ(Announce->GetStringField(TEXT("appid")), KelTest::Utf8(Case.AppId));
		const TSharedPtr<FJsonObject> Endpoints = Announce->GetObjectField(TEXT("endpoints"));
		ASSERT_TRUE(Endpoints.IsValid());
		EXPECT_EQ(Endpoints->Values.Num(), 8);
		EXPECT_EQ(Endpoints->GetStringField(TEXT("text_broadcast")), Base + TEXT("/v3.0/api/textBroadcastMotion"));
		// The secret is for people, never in the line scripts read.
		EXPECT_EQ(Line.find(Case.Secret), std::string::npos);

		std::string CaFile;
		if (Case.bTls)
		{
			CaFile = Announce->GetStringField(TEXT("ca_file")).ToUtf8();
			ASSERT_TRUE(KelTest::PathExists(CaFile)) << CaFile;
			// This must be set before the first Fetch of the case, so that the HTTP layer checks
			// the https server against the certificate file it announced.
			FHostSettings::Get().HttpCaFile = KelTest::Utf8(CaFile);
		}
		const std::string Timestamp = "1700000000000";
		// The signature is made from the same app id, timestamp and secret the server was started
		// with. The second case therefore gets its token only if --appid and --secret took effect.
		const FString TokenUrl = Endpoints->GetStringField(TEXT("token")) + TEXT("?appid=") +
		                         KelTest::Utf8(Case.AppId) + TEXT("&timestamp=") + KelTest::Utf8(Timestamp) +
		                         TEXT("&sign=") +
		                         KelTest::Utf8(FDevService::Signature(Case.AppId, Timestamp, Case.Secret));
		const FHttpResponsePtr Token = Fetch(TokenUrl);
		ASSERT_TRUE(Token.IsValid());
		EXPECT_NE(Token->GetContentAsString().Find(TEXT("\"access_token\"")), INDEX_NONE)
		    << Token->GetContentAsString().ToUtf8();
		// The generated motion, not the service's three-frame default.
		const FHttpResponsePtr Body = Fetch(Endpoints->GetStringField(TEXT("body_file")));
		ASSERT_TRUE(Body.IsValid());
		EXPECT_GT(Body->GetContent().Num(), int32(FDevService::DefaultBodyDocument().size()) * 10);
		FHttpModule::Get().Shutdown();
		// Clears what the TLS case set, so that no later test inherits the path of a certificate
		// file that is gone once this server stops.
		FHostSettings::Get().HttpCaFile = FString();

		const auto Before = std::chrono::steady_clock::now();
		// Two limits apply: Stop gives up after 10 seconds with -1, while an orderly exit after,
		// say, 7 seconds returns 0 and fails only the 5-second check below.
		EXPECT_EQ(Serve.Stop(SIGTERM, 10.0), 0);
		EXPECT_LT(std::chrono::steady_clock::now() - Before, std::chrono::seconds(5));
		if (Case.bTls)
		{
			EXPECT_FALSE(KelTest::PathExists(CaFile)) << "the certificate's directory outlived the server";
		}
	}
}

// A second server on the port of a running one is refused, and the first
// keeps serving alone.
TEST(KelUtilsServeTest, APortInUseIsRefused)
{
	FServeProcess First({"--port", "0"});
	ASSERT_TRUE(First.IsStarted());
	const TSharedPtr<FJsonObject> Announce = ParseObject(First.ReadLine(30.0));
	ASSERT_TRUE(Announce.IsValid());
	const std::string Base = Announce->GetStringField(TEXT("base_url")).ToUtf8();
	const std::string Port = Base.substr(Base.rfind(':') + 1);
	ASSERT_NE(Port, "0");

	KelTest::FScopedTempDir Dir;
	FServeProcess Second({"--port", Port}, Dir / "err");
	ASSERT_TRUE(Second.IsStarted());
	// The refused server ends without announcing anything.
	EXPECT_EQ(Second.ReadLine(30.0), "");
	// ReadLine came back when the refused server closed its output, so the signal normally finds a
	// process that has already ended. waitpid still delivers the exit code it chose, 2. Stop also
	// comes before the error file is read, so that the file is complete.
	EXPECT_EQ(Second.Stop(SIGTERM, 10.0), 2);
	const std::string Err = KelTest::ReadFileBytes(Dir / "err");
	EXPECT_NE(Err.find("address in use"), std::string::npos) << Err;

	const FHttpResponsePtr Body = Fetch(KelTest::Utf8(Base + FDevService::BodyFilePath));
	ASSERT_TRUE(Body.IsValid());
	EXPECT_EQ(Body->GetResponseCode(), 200);
	FHttpModule::Get().Shutdown();
	EXPECT_EQ(First.Stop(SIGTERM, 10.0), 0);
}

TEST(KelUtilsDemoTest, WalksTheWholeRoadAgainstTheEmbeddedService)
{
	// The motion documents parsed off the game thread by default, by the
	// synchronous library functions with --sync.
	const struct
	{
		// An empty Mode adds no argument at all. Parse is the text between the function's name and
		// the rest of the step line, so the default mode looks for "5. ParseJsonToFacedata (async)
		// ".
		const char* Mode;
		const char* Parse;
	} Modes[] = {{"", " (async) "}, {"--sync", " "}};
	for (const auto& Mode : Modes)
	{
		SCOPED_TRACE(*Mode.Mode ? Mode.Mode : "async");
		KelTest::FScopedTempDir Views;
		std::vector<std::string> Args = {"demo", "--out", Views.Path()};
		if (*Mode.Mode)
			Args.push_back(Mode.Mode);
		const FToolResult Result = RunKelUtils(Args);
		ASSERT_EQ(Result.Code, 0) << Result.Out << Result.Err;
		for (const std::string& Step :
		     {std::string("1. token "), std::string("2. text broadcast "), std::string("3. ParseJsonTmp "),
		      std::string("4. combined download "), "5. ParseJsonToFacedata" + std::string(Mode.Parse),
		      "6. ParseJsonToBodydata" + std::string(Mode.Parse)})
			EXPECT_NE(Result.Out.find(Step), std::string::npos) << Step << "\n" << Result.Out;
		for (const char* Shown :
		     // The default --text takes 6.5 s to say.
		     {"token <redacted, 13 characters>", "bytes received", "52 bones, 6.50 s", "51 curves, 6.50 s",
		      "6.50 s of body motion", "rotation (x, y, z, w)", "All 6 steps succeeded"})
			EXPECT_NE(Result.Out.find(Shown), std::string::npos) << Shown << "\n" << Result.Out;
		EXPECT_TRUE(HasStallLine(Result.Out)) << Result.Out;
		EXPECT_EQ(Result.Out.find("FAILED"), std::string::npos) << Result.Out;
		EXPECT_NE(Result.Out.find("Charts and exports of this motion, in " + Views.Path()), std::string::npos)
		    << Result.Out;
		for (const char* File : {"body_chart.png", "face_chart.png", "motion.bvh", "motion.gltf"})
			EXPECT_TRUE(KelTest::PathExists(Views / File)) << File;
		// A default configuration supplies the token and secret to look for. Both output streams
		// are searched, as an error message could show them as easily as a step line.
		const FDevServiceConfig Dev;
		for (const std::string& Hidden : {Dev.AccessToken, Dev.AppSecret})
		{
			EXPECT_EQ(Result.Out.find(Hidden), std::string::npos) << Hidden;
			EXPECT_EQ(Result.Err.find(Hidden), std::string::npos) << Hidden;
		}
	}
}

// The service runs inside the test process, where faults can be set on it, and the tool reaches it
// by URL. Each case breaks one motion document and expects the failure at the step that parses it.
TEST(KelUtilsDemoTest, AMotionDocumentThatDoesNotParseFailsItsParseStepWithTheReason)
{
	FDevService Service;
	ASSERT_TRUE(Service.IsRunning());
	const FDevServiceConfig Dev;
	const struct
	{
		const char* Path;
		const char* Document;
		const char* Mode;
		const char* Message;
	} Cases[] = {
	    // The body still parsing when the face fails is awaited before the end.
	    {FDevService::FaceFilePath, "[[50], [60", "",
	     "step 5 (ParseJsonToFacedata (async)) failed: the text does not parse as a JSON array"},
	    {FDevService::BodyFilePath, "{\"curves\": [", "",
	     "step 6 (ParseJsonToBodydata (async)) failed: the text does not parse as a JSON object"},
	    {FDevService::FaceFilePath, "[[50], [60", "--sync", "step 5 (ParseJsonToFacedata) failed: no face motion in"},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Path) + " " + Case.Mode);
		// One service serves all cases. Without this, the broken face document of the first case
		// would still stop the second at step 5, before the body's step 6 could fail.
		Service.ClearFaults();
		// Status 200 lets the download step pass, so only the parser can object to the truncated
		// document.
		Service.SetFault(Case.Path, FDevFault::WithStatus(200, Case.Document, "application/json"));
		std::vector<std::string> Args = {"demo",    "--service", Service.BaseUrl(), "--appid",
		                                 Dev.AppId, "--secret",  Dev.AppSecret};
		if (*Case.Mode)
			Args.push_back(Case.Mode);
		const FToolResult Result = RunKelUtils(Args);
		EXPECT_EQ(Result.Code, 1) << Result.Out << Result.Err;
		EXPECT_NE(Result.Err.find(Case.Message), std::string::npos) << Result.Err;
		EXPECT_NE(Result.Out.find("FAILED"), std::string::npos) << Result.Out;
		EXPECT_EQ(Result.Out.find("All 6 steps succeeded"), std::string::npos) << Result.Out;
		EXPECT_EQ(Result.Err.find("demo.lua:"), std::string::npos) << "the script raised an error: " << Result.Err;
	}
}

// No --service is given, so the embedded service runs and --fault-motion is allowed. The missing
// "3. ParseJsonTmp" line shows that the demo ended at step 2.
TEST(KelUtilsDemoTest, AFailedMotionRequestStopsTheRoadWithItsReason)
{
	const FToolResult Result = RunKelUtils({"demo", "--fault-motion", "500"});
	EXPECT_EQ(Result.Code, 1) << Result.Out;
	// The answer's status is the reason, at the step that got it.
	EXPECT_NE(Result.Err.find("step 2 (text broadcast) failed: the service answered HTTP 500: 'fault set by "
	                          "--fault-motion'"),
	          std::string::npos)
	    << Result.Err;
	EXPECT_NE(Result.Out.find("FAILED"), std::string::npos) << Result.Out;
	EXPECT_EQ(Result.Out.find("3. ParseJsonTmp"), std::string::npos) << Result.Out;
}

TEST(KelUtilsDemoTest, ARunningDevelopmentServiceNeedsNoCredentials)
{
	FDevService Service;
	ASSERT_TRUE(Service.IsRunning());
	KelTest::FScopedTempDir Views;
	const FToolResult Result = RunKelUtils({"demo", "--service", Service.BaseUrl(), "--out", Views.Path()});
	EXPECT_EQ(Result.Code, 0) << Result.Out << Result.Err;
	EXPECT_NE(Result.Out.find("All 6 steps succeeded"), std::string::npos) << Result.Out;
	// What it fetched stays for the other commands.
	for (const char* Name : {"body.json", "face.json", "speech.wav"})
		EXPECT_TRUE(std::filesystem::is_regular_file(Views / Name)) << Name;
	EXPECT_EQ(KelTest::ReadFileBytes(Views / "speech.wav").size(), FDevService::DefaultAudio().size());
}

TEST(KelUtilsDemoTest, AGivenServiceIsReachedThroughTheConfigPathsOfItsRegion)
{
	FDevServiceConfig Config;
	Config.AppId = "real-app";
	Config.AppSecret = "real-secret";
	FDevService Service(Config);
	ASSERT_TRUE(Service.IsRunning());
	const std::string Base = Service.BaseUrl();

	// Options from the environment, with a trailing slash on the base URL.
	KelTest::FScopedTempDir Views;
	// The settings come in as environment variables only. The trailing slash must not end up
	// doubled in the request paths, which the counts below would show, since they are kept for
	// each exact path.
	FToolResult Result = RunKelUtils({"demo", "--out", Views.Path()}, {},
	                                 {"KEL_DEMO_SERVICE=" + Base + "/", "KEL_DEMO_REGION=ZH_CN",
	                                  "KEL_DEMO_APPID=real-app", "KEL_DEMO_SECRET=real-secret"});
	EXPECT_EQ(Result.Code, 0) << Result.Out << Result.Err;
	EXPECT_EQ(Result.Out.find("Embedded"), std::string::npos) << Result.Out;
	// An assertion, because the next line reads element 0. The counts are checked before the
	// failure cases below send further requests to the same service.
	ASSERT_EQ(Service.GetRequestCount(FDevService::TokenPath), 1u);
	EXPECT_EQ(Service.GetRequests(FDevService::TokenPath)[0].QueryParameter("appid"), "real-app");
	EXPECT_EQ(Service.GetRequestCount(FDevService::TextBroadcastPath), 1u);
	EXPECT_EQ(Service.GetRequestCount(FDevService::BodyFilePath), 1u);

	// Exit code 1 stands for a service that refused the token, 2 for a command line that is itself
	// wrong. The last case is turned down for joining --fault-motion with --service, whatever its
	// credentials.
	const struct
	{
		std::vector<std::string> Args;
		int Code;
		const char* Message;
	} Failures[] = {
	    {{"demo", "--service", Base, "--appid", "real-app", "--secret", "xyzzy-not-it"},
	     1,
	     "step 1 (token) failed: refused"},
	    // The secret left out is the development service's, which this one refuses.
	    {{"demo", "--service", Base, "--appid", "real-app"}, 1, "step 1 (token) failed: refused"},
	    {{"demo", "--service", "127.0.0.1:8780"}, 2, "--service: not a base URL"},
	    {{"demo", "--service", Base, "--appid", "a", "--secret", "b", "--fault-motion", "500"},
	     2,
	     "only with the embedded service"},
	};
	for (const auto& Failure : Failures)
	{
		Result = RunKelUtils(Failure.Args);
		EXPECT_EQ(Result.Code, Failure.Code) << Failure.Message;
		EXPECT_NE(Result.Err.find(Failure.Message), std::string::npos) << Result.Err;
		EXPECT_EQ(Result.Err.find("xyzzy"), std::string::npos) << "the secret was shown: " << Result.Err;
	}
}

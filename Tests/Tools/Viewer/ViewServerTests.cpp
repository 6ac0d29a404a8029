// The viewer's loopback web server: what it serves, what it refuses, where
// it listens; and the site's table and findings' frames it serves from.
// Requests go over raw sockets so that the request target reaches the
// server exactly as written (no client tidies "..", encodings or slashes).
#include "ViewServer.h"

#include "Support/TestSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace KelViewer;
using KelTest::FScopedTempDir;

const std::string BrowserData = std::string(KEL_SOURCE_DIR) + "/Tests/Tools/Browser/Data/";
// Written into files that no request may reach. Finding it in a response body proves a leak,
// whatever the status says.
const std::string Secret = "secret-bytes-never-served";

struct FReply
{
	// The HTTP status, or -errno when the connection failed, or 0 when the answer has no HTTP/1.1
	// status line. Tests can thus compare with -ECONNREFUSED directly.
	int Status = 0;
	std::string Head;
	std::string Body;
};

// One request on its own connection, to 127.0.0.1:Port unless Address says.
FReply Send(int Port, const std::string& Request, const char* Address = "127.0.0.1")
{
	FReply Reply;
	const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in To{};
	To.sin_family = AF_INET;
	To.sin_port = htons(uint16_t(Port));
	::inet_pton(AF_INET, Address, &To.sin_addr);
	if (::connect(Socket, reinterpret_cast<sockaddr*>(&To), sizeof To) != 0)
	{
		// Taken before close, which may change errno.
		Reply.Status = -errno;
		::close(Socket);
		return Reply;
	}
	::send(Socket, Request.data(), Request.size(), MSG_NOSIGNAL);
	// Reads until the server closes the connection rather than by Content-Length. That is why the
	// requests built here ask for "Connection: close"; a connection kept alive would hold this
	// loop up.
	std::string Text;
	char Buffer[65536];
	for (ssize_t N; (N = ::recv(Socket, Buffer, sizeof Buffer, 0)) > 0;)
		Text.append(Buffer, size_t(N));
	::close(Socket);
	// If there is no blank line, End is npos: all of the text goes to Head and Body stays empty.
	const size_t End = Text.find("\r\n\r\n");
	Reply.Head = Text.substr(0, End);
	Reply.Body = End == std::string::npos ? "" : Text.substr(End + 4);
	// "HTTP/1.1 " is 9 characters long, so atoi starts at the status code.
	if (Text.rfind("HTTP/1.1 ", 0) == 0)
		Reply.Status = std::atoi(Text.c_str() + 9);
	return Reply;
}

FReply Get(int Port, const std::string& Target, const std::string& Host = "")
{
	const std::string HostLine = Host.empty() ? "127.0.0.1:" + std::to_string(Port) : Host;
	return Send(Port, "GET " + Target + " HTTP/1.1\r\nHost: " + HostLine + "\r\nConnection: close\r\n\r\n");
}

// A page folder with the files the site reads, a file beside them that is
// not part of the page, and one outside the folder.
class ViewServerTest : public ::testing::Test
{
protected:
	// Must be declared before PageDir, whose initializer uses it: members are initialized in the
	// order of their declaration.
	FScopedTempDir Temp;
	std::string PageDir = Temp / "viewer";
	FViewSite Site;

	void SetUp() override
	{
		// mkdir makes one level at a time, so each parent comes before its children, starting with
		// the page folder itself.
		for (const std::string Dir :
		     {"", "/three", "/three/addons", "/three/addons/controls", "/three/addons/loaders", "/three/addons/utils"})
			ASSERT_EQ(::mkdir((PageDir + Dir).c_str(), 0755), 0) << Dir;
		KelTest::WriteFileBytes(PageDir + "/index.html", "<!doctype html>page");
		KelTest::WriteFileBytes(PageDir + "/viewer.js", "// viewer");
		KelTest::WriteFileBytes(PageDir + "/viewer.css", "/* css */");
		// Each file's content holds its own name, so serving the wrong three.js file is seen as a
		// different body.
		for (const std::string& File : ThreeFiles())
			KelTest::WriteFileBytes(PageDir + "/three/" + File, "// three " + File);
		KelTest::WriteFileBytes(PageDir + "/secret.txt", Secret);
		KelTest::WriteFileBytes(Temp / "outside.txt", Secret);
		std::string Error;
		// A fatal failure in SetUp keeps the test body from running, so the tests may rely on a
		// built Site.
		ASSERT_TRUE(BuildViewSite(Inputs(), Site, Error)) << Error;
	}

	// Returns a fresh, valid set each time. Tests copy it and change a field to get one that
	// differs in just that respect.
	FViewInputs Inputs() const
	{
		return {BrowserData + "body.json", BrowserData + "face.json", BrowserData + "speech.wav", PageDir};
	}
};

TEST_F(ViewServerTest, ServesThePageThreeAndTheDocumentsAsGiven)
{
	FViewServer Server(Site);
	std::string Error;
	ASSERT_TRUE(Server.Start(0, Error)) << Error;
	EXPECT_EQ(Server.Url(), "http://127.0.0.1:" + std::to_string(Server.GetPort()) + "/");
	// The three documents are compared with the files on disk, so any reformatting on the way
	// through the server would fail.
	const struct
	{
		const char* Path;
		std::string Body;
		const char* Type;
	} Cases[] = {
	    {"/", "<!doctype html>page", "text/html"},
	    {"/viewer.js", "// viewer", "text/javascript"},
	    {"/three/addons/loaders/GLTFLoader.js", "// three addons/loaders/GLTFLoader.js", "text/javascript"},
	    {"/body.json", KelTest::ReadFileBytes(BrowserData + "body.json"), "application/json"},
	    {"/face.json", KelTest::ReadFileBytes(BrowserData + "face.json"), "application/json"},
	    {"/speech.wav", KelTest::ReadFileBytes(BrowserData + "speech.wav"), "audio/wav"},
	};
	for (const auto& Case : Cases)
	{
		const FReply R = Get(Server.GetPort(), Case.Path);
		EXPECT_EQ(R.Status, 200) << Case.Path;
		EXPECT_EQ(R.Body, Case.Body) << Case.Path;
		EXPECT_NE(R.Head.find(std::string("Content-Type: ") + Case.Type), std::string::npos) << R.Head;
	}
	// Binary glTF starts with these four bytes. The model is not one of the input files, so there
	// is nothing to compare the rest with.
	const FReply Glb = Get(Server.GetPort(), "/motion.glb");
	EXPECT_EQ(Glb.Body.substr(0, 4), "glTF");
	// The query is not part of the path.
	EXPECT_EQ(Get(Server.GetPort(), "/viewer.js?v=2").Body, "// viewer");
	const FReply Info = Get(Server.GetPort(), "/motion.json");
	// These values describe body.json in the browser test data: 61 frames, Hips as the root with
	// parent -1, and a quaternion finding at frame 45. They have to change together with that
	// file.
	EXPECT_NE(Info.Body.find("\"frames\":61"), std::string::npos);
	EXPECT_NE(Info.Body.find("{\"dm\":\"Hips\",\"ue\":\"pelvis\",\"parent\":-1}"), std::string::npos);
	EXPECT_NE(Info.Body.find("\"check\":\"quaternion-length\""), std::string::npos);
	EXPECT_NE(Info.Body.find("\"frame\":45}"), std::string::npos);
	// The page is also reachable by the name localhost.
	EXPECT_EQ(Get(Server.GetPort(), "/", "localhost:" + std::to_string(Server.GetPort())).Status, 200);
}

TEST_F(ViewServerTest, RefusesEveryPathOutsideItsTable)
{
	FViewServer Server(Site);
	std::string Error;
	ASSERT_TRUE(Server.Start(0, Error)) << Error;
	const std::string Outside = Temp / "outside.txt";
	// Several spellings of the same escape: plain dots, percent-encoded dots and slashes, a
	// backslash, an encoded zero byte, absolute paths and an absolute URL. /index.html is refused
	// as well, because the page is served only under "/". Differences in case or a trailing slash
	// do not match either.
	const std::vector<std::string> Targets = {
	    "/secret.txt", // beside the page's files, but not one of them
	    "/index.html",
	    "/three/",
	    "/three/LICENSE",
	    "/../outside.txt",
	    "/three/../../outside.txt",
	    "/three/../viewer.js", // no tidying either: only exact paths
	    "/%2e%2e/outside.txt",
	    "/%2E%2E%2Foutside.txt",
	    "/three/%2e%2e/%2e%2e/outside.txt",
	    "/..%5coutside.txt",
	    "/viewer.js%00.png",
	    "/body.json/",
	    "/BODY.JSON",
	    "//etc/passwd",
	    "/etc/passwd",
	    Outside,
	    "/" + Outside,
	    PageDir + "/secret.txt",
	    "http://127.0.0.1/../outside.txt",
	    "../outside.txt",
	    "*",
	};
	for (const std::string& Target : Targets)
	{
		const FReply R = Get(Server.GetPort(), Target);
		// Any 4xx will do, since the targets fail for different reasons. A 5xx would mean that the
		// server stumbled over the request instead of refusing it.
		EXPECT_GE(R.Status, 400) << Target;
		EXPECT_LT(R.Status, 500) << Target;
		EXPECT_EQ(R.Body.find(Secret), std::string::npos) << Target;
		// The text /etc/passwd usually begins with, for the targets that aim at that file.
		EXPECT_EQ(R.Body.find("root:"), std::string::npos) << Target;
	}
}

TEST_F(ViewServerTest, RefusesOtherHostsAndMethods)
{
	FViewServer Server(Site);
	std::string Error;
	ASSERT_TRUE(Server.Start(0, Error)) << Error;
	// The Host must match with its port. Below, the bare names and the neighbouring port get 403,
	// while localhost with the right port is accepted in the test of the served page.
	const int Port = Server.GetPort();
	// A page elsewhere whose name was rebound to 127.0.0.1 sends its own name.
	for (const std::string& Host : {"attacker.example:" + std::to_string(Port), std::string("127.0.0.1"),
	                                "127.0.0.1:" + std::to_string(Port + 1), std::string("localhost")})
		EXPECT_EQ(Get(Port, "/body.json", Host).Status, 403) << Host;
	// The path is one that GET serves, so the 405 can come only from the method. The body is the
	// two bytes that Content-Length declares.
	const FReply Post = Send(Port, "POST /body.json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) +
	                                   "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
	EXPECT_EQ(Post.Status, 405);
	const FReply Head =
	    Send(Port, "HEAD / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\nConnection: close\r\n\r\n");
	EXPECT_EQ(Head.Status, 200);
	// HEAD is answered with the status and headers of the page but none of its content.
	EXPECT_EQ(Head.Body, "");
}

// The first non-loopback IPv4 address of this machine; empty when none.
std::string OtherAddress()
{
	ifaddrs* List = nullptr;
	if (::getifaddrs(&List) != 0)
		return {};
	std::string Found;
	// Stops at the first match. An interface may have no address at all, so ifa_addr is checked
	// before its family is read.
	for (ifaddrs* A = List; A && Found.empty(); A = A->ifa_next)
		if (A->ifa_addr && A->ifa_addr->sa_family == AF_INET)
		{
			char Text[INET_ADDRSTRLEN] = {};
			const auto* In = reinterpret_cast<const sockaddr_in*>(A->ifa_addr);
			::inet_ntop(AF_INET, &In->sin_addr, Text, sizeof Text);
			if (std::string(Text).rfind("127.", 0) != 0)
				Found = Text;
		}
	::freeifaddrs(List);
	return Found;
}

TEST_F(ViewServerTest, ListensOnLoopbackOnlyAndSaysWhenThePortIsTaken)
{
	FViewServer Server(Site);
	std::string Error;
	ASSERT_TRUE(Server.Start(0, Error)) << Error;
	const int Port = Server.GetPort();
	EXPECT_EQ(Get(Port, "/").Status, 200);

	FViewServer Second(Site);
	// Start has to report failure while the first server holds the port, rather than share it or
	// move to another.
	EXPECT_FALSE(Second.Start(Port, Error));
	EXPECT_EQ(Error, "cannot listen on 127.0.0.1:" + std::to_string(Port));

	const std::string Address = OtherAddress();
	if (Address.empty())
		GTEST_SKIP() << "no address but loopback here";
	// A server bound to all addresses would accept this connection. A refusal shows that nothing
	// listens on this port at the machine's outside address.
	EXPECT_EQ(Send(Port, "GET / HTTP/1.1\r\n\r\n", Address.c_str()).Status, -ECONNREFUSED) << Address;

	Server.Stop();
	// After Stop the listening socket is gone, so a new connection is refused at once instead of
	// waiting for an answer.
	EXPECT_EQ(Get(Port, "/").Status, -ECONNREFUSED);
}

TEST_F(ViewServerTest, SiteBuildFailsOnWhatItCannotShow)
{
	// A page folder with its three own files but no three.js, so that the packages are the only
	// thing missing.
	FScopedTempDir Other;
	KelTest::WriteFileBytes(Other / "index.html", "page");
	KelTest::WriteFileBytes(Other / "viewer.js", "js");
	KelTest::WriteFileBytes(Other / "viewer.css", "css");
	FViewInputs WithoutThree = Inputs();
	WithoutThree.PageDir = Other.Path();
	FViewInputs FaceAsBody = Inputs();
	FaceAsBody.BodyPath = BrowserData + "face.json";
	FViewInputs BodyAsFace = Inputs();
	BodyAsFace.FacePath = BrowserData + "body.json";
	FViewInputs NoAudio = Inputs();
	NoAudio.AudioPath = Temp / "missing.wav";
	const struct
	{
		FViewInputs In;
		// Compared as a prefix, so a message may go on after this text, as the one about three.js
		// does.
		std::string Error;
	} Cases[] = {
	    {WithoutThree, "three.js is not installed for the viewer (run scripts/install-browser.sh"},
	    {FaceAsBody, BrowserData + "face.json: not a body motion"},
	    {BodyAsFace, BrowserData + "body.json: not a face motion"},
	    {NoAudio, "cannot open " + (Temp / "missing.wav")},
	};
	for (const auto& Case : Cases)
	{
		FViewSite Built;
		std::string Error;
		EXPECT_FALSE(BuildViewSite(Case.In, Built, Error));
		EXPECT_EQ(Error.rfind(Case.Error, 0), 0u) << Error;
	}
	// Without face and audio the site has neither.
	FViewInputs BodyOnly = Inputs();
	// An empty path means that the document was not given. That is no error, unlike a path that
	// cannot be opened.
	BodyOnly.FacePath.clear();
	BodyOnly.AudioPath.clear();
	FViewSite Built;
	std::string Error;
	ASSERT_TRUE(BuildViewSite(BodyOnly, Built, Error)) << Error;
	// Find returns null for a path outside the table, so an absent document has no entry rather
	// than an empty one.
	EXPECT_EQ(Built.Find("/face.json"), nullptr);
	EXPECT_EQ(Built.Find("/speech.wav"), nullptr);
	EXPECT_NE(Built.Find("/motion.json")->Body.find("\"face\":false,\"audio\":false"), std::string::npos);
}

TEST(ViewSite, FindingsFramesAreTheFramesTheyName)
{
	using KelMotionView::ESeverity;
	const struct
	{
		const char* Check;
		const char* Message;
		// The zero-based frame, or -1 when the finding points to none. "frame 45" is already
		// zero-based and stays 45, while "frameIndex 7" counts from one and gives 6. For lists the
		// first entry after the colon counts, also from one: "3, 5" gives 2 and "4-6" gives 3. The
		// other numbers in a message, such as counts and limits, must not be picked up.
		int64 Frame;
	} Cases[] = {
	    {"quaternion-length",
	     "1 of 122 rotations are not of unit length (within 0.001); the farthest, 1.5, at Spine, "
	     "frame 45",
	     45},
	    {"value-range", "2 of 9 values outside 0 to 100 percent (from -3 to 150); the first at JawOpen, frame 0", 0},
	    {"quaternion-length", "... the farthest, 0, at Hips, frameIndex 7", 6},
	    {"duplicate-frames", "2 frame numbers given more than once: 3, 5", 2},
	    {"missing-frames", "3 frame numbers between 1 and 9 missing: 4-6", 3},
	    {"missing-bones", "20 body bones missing: LeftUpLeg, RightUpLeg", -1},
	    {"frames", "the motion has no frames", -1},
	    {"total-time", "\"totalTime\" says 2.000 s, the 61 frames last 2.033 s", -1},
	};
	for (const auto& Case : Cases)
		EXPECT_EQ(FindingFrame({ESeverity::Error, Case.Check, Case.Message}), Case.Frame) << Case.Message;
}
} // namespace

namespace
{
// Unlike Send, this leaves the connection open and hands the descriptor to the caller, who has to
// close it. It returns -1 if the connection fails.
int Connect(int Port)
{
	const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in To{};
	To.sin_family = AF_INET;
	To.sin_port = htons(uint16_t(Port));
	::inet_pton(AF_INET, "127.0.0.1", &To.sin_addr);
	if (::connect(Socket, reinterpret_cast<sockaddr*>(&To), sizeof To) != 0)
	{
		::close(Socket);
		return -1;
	}
	return Socket;
}

// Extra is zero or more complete header lines, each with its own \r\n. Without that ending it
// would run into the Connection line.
std::string Request(int Port, const std::string& Target, const std::string& Extra)
{
	return "GET " + Target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\n" + Extra +
	       "Connection: close\r\n\r\n";
}
} // namespace

// One range is answered with its bytes; many ranges with the whole body,
// never more; a range past the end is refused.
TEST_F(ViewServerTest, AnswersOneRangeOrNone)
{
	FViewServer Server(Site);
	std::string Error;
	ASSERT_TRUE(Server.Start(0, Error)) << Error;
	const int Port = Server.GetPort();
	const std::string Wav = KelTest::ReadFileBytes(BrowserData + "speech.wav");
	// Makes sure that the ranges below, which reach up to byte 49, lie inside the file.
	ASSERT_GT(Wav.size(), 100u);

	// Both ends of a range are included, so 10-19 is ten bytes, the same as substr(10, 10).
	const FReply One = Send(Port, Request(Port, "/speech.wav", "Range: bytes=10-19\r\n"));
	EXPECT_EQ(One.Status, 206);
	EXPECT_EQ(One.Body, Wav.substr(10, 10));
	EXPECT_NE(One.Head.find("Content-Range: bytes 10-19/" + std::to_string(Wav.size())), std::string::npos);
	// A range without a start counts from the end: the last four bytes. One without an end, as in
	// the next check, runs to the last byte.
	EXPECT_EQ(Send(Port, Request(Port, "/speech.wav", "Range: bytes=-4\r\n")).Body, Wav.substr(Wav.size() - 4));
	EXPECT_EQ(Send(Port, Request(Port, "/speech.wav", "Range: bytes=40-\r\n")).Body, Wav.substr(40));

	// Makes 2000 ranges: one single byte, then 1999 times the whole file. Answered literally, this
	// small request would bring back about 1999 copies; the server must send just one.
	std::string Many = "Range: bytes=0-0";
	for (int I = 1; I < 2000; ++I)
		Many += ",0-" + std::to_string(Wav.size() - 1);
	const FReply All = Send(Port, Request(Port, "/speech.wav", Many + "\r\n"));
	EXPECT_EQ(All.Status, 200);
	EXPECT_EQ(All.Body, Wav);
	// A few short ranges that do not overlap are treated the same way, so the rule depends on
	// there being several and not on their total size.
	const FReply Three = Send(Port, Request(Port, "/speech.wav", "Range: bytes=0-9,20-29,40-49\r\n"));
	EXPECT_EQ(Three.Status, 200);
	EXPECT_EQ(Three.Body, Wav);
	// Two Range lines with one range each also count as several. Neither the first nor the last
	// one wins.
	const FReply Two = Send(Port, Request(Port, "/speech.wav", "Range: bytes=0-9\r\nRange: bytes=5-6\r\n"));
	EXPECT_EQ(Two.Status, 200);
	EXPECT_EQ(Two.Body.size(), Wav.size());
	EXPECT_EQ(Send(Port, Request(Port, "/speech.wav", "Range: bytes=999999999-\r\n")).Status, 416);
}

// Heads past the limits are refused whole: the request line, the header
// count, the head's size (a stream of header lines that never ends).
TEST_F(ViewServerTest, RefusesHeadsPastItsLimits)
{
	FViewServer Server(Site);
	std::string Error;
	ASSERT_TRUE(Server.Start(0, Error)) << Error;
	const int Port = Server.GetPort();
	// The target is 5001 characters long with its slash. It gets 414, not the 431 used for the
	// headers.
	EXPECT_EQ(Send(Port, Request(Port, "/" + std::string(5000, 'a'), "")).Status, 414);
	std::string Lines;
	// 65 lines of at most 9 bytes stay far below 16 KiB, so the number of headers alone must cause
	// the refusal. The next check turns this round: one line of over 17000 bytes, where only the
	// size can.
	for (int I = 0; I < 65; ++I)
		Lines += "X-" + std::to_string(I) + ": 1\r\n";
	EXPECT_EQ(Send(Port, Request(Port, "/", Lines)).Status, 431);
	EXPECT_EQ(Send(Port, Request(Port, "/", std::string(17000, 'x') + ": 1\r\n")).Status, 431);

	// 100 MiB of header lines: the answer comes after the first 16 KiB and
	// the server closes the connection.
	const int Socket = Connect(Port);
	ASSERT_GE(Socket, 0);
	// No blank line is sent, now or later, so the head never ends and the server has to give up by
	// itself.
	const std::string Start = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\n";
	::send(Socket, Start.data(), Start.size(), MSG_NOSIGNAL);
	const std::string Line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
	size_t Sent = 0;
	for (int I = 0; I < 100 * 1024; ++I)
	{
		// MSG_NOSIGNAL matters here: the server is expected to close while this side is still
		// sending. The send then fails and ends the loop, where SIGPIPE would kill the test
		// program.
		const ssize_t N = ::send(Socket, Line.data(), Line.size(), MSG_NOSIGNAL);
		if (N <= 0)
			break;
		Sent += size_t(N);
	}
	EXPECT_LT(Sent, size_t(100) << 20) << "the server read on";
	// Zero-filled and read one byte short of its size, so it is always a terminated string for the
	// comparison and the failure message.
	char Buffer[256] = {};
	const ssize_t N = ::recv(Socket, Buffer, sizeof Buffer - 1, 0);
	EXPECT_GT(N, 0);
	EXPECT_EQ(std::string(Buffer).rfind("HTTP/1.1 431", 0), 0u) << Buffer;
	::close(Socket);
	// Refusing that connection must leave the server able to answer the next one.
	EXPECT_EQ(Get(Port, "/").Status, 200);
}

// Slow clients hold up nobody: sixteen connections that send a header line
// now and then do not keep a request waiting, and are closed once their head
// is late; past the connection limit a connection is answered 503.
TEST_F(ViewServerTest, SlowAndExtraConnectionsHoldUpNoOtherRequest)
{
	FViewServer Server(Site);
	FViewLimits Limits;
	// The times below are chosen around this value: 400 ms and 100 ms must stay under it, and the
	// 5 s receive timeout well above it.
	Limits.HeadSeconds = 0.5;
	// More than the 16 slow connections, so the request made beside them still finds a place and
	// is not answered 503.
	Limits.MaxConnections = 20;
	Server.SetLimits(Limits);
	std::string Error;
	ASSERT_TRUE(Server.Start(0, Error)) << Error;
	const int Port = Server.GetPort();
	std::vector<int> Slow;
	for (int I = 0; I < 16; ++I)
	{
		const int Socket = Connect(Port);
		ASSERT_GE(Socket, 0);
		// The blank line is left out, so the server goes on waiting for the rest of the head.
		const std::string Part = "GET / HTTP/1.1\r\nX-Slow: 1\r\n";
		::send(Socket, Part.data(), Part.size(), MSG_NOSIGNAL);
		Slow.push_back(Socket);
	}
	const auto Before = std::chrono::steady_clock::now();
	EXPECT_EQ(Get(Port, "/").Status, 200);
	// Less than HeadSeconds, so the answer cannot have come merely because the slow connections
	// had been dropped first.
	EXPECT_LT(std::chrono::steady_clock::now() - Before, std::chrono::milliseconds(400));
	// Past HeadSeconds the slow ones are closed (recv sees the end).
	for (const int Socket : Slow)
	{
		char Byte = 0;
		// Keeps the test from hanging if the server never closes. After 5 s recv returns -1, which
		// fails the check below.
		timeval Wait{5, 0};
		::setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
		// Exactly 0 is an orderly close with nothing sent before it. A byte of some reply would
		// give 1, a reset or a timeout -1.
		EXPECT_EQ(::recv(Socket, &Byte, 1, 0), 0);
		::close(Socket);
	}

	// These send nothing at all. Twenty of them fill every place, so the next connection is the
	// one too many.
	std::vector<int> Idle;
	for (int I = 0; I < Limits.MaxConnections; ++I)
		Idle.push_back(Connect(Port));
	// Gives the server time to accept and count them. It has to stay well below HeadSeconds, or
	// the idle connections would be dropped and their places free again.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_EQ(Get(Port, "/").Status, 503);
	for (const int Socket : Idle)
		::close(Socket);
	// Time for the server to notice the closed connections and give up their places. The last
	// request shows that the 503 lasts only as long as the crowd does.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	EXPECT_EQ(Get(Port, "/").Status, 200);
}

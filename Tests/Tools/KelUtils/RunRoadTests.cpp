// kelutils run on the README's road script (Tests/Data/Scripts/road.lua, the
// README's text verbatim): against the loopback service it walks the whole
// road; on a transport fault it stops at once with the listener's line and
// the cause the host's HTTP layer saw.
#include "DevService.h"
#include "KelUtilsProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using KelUtilsTest::FToolResult;
using KelUtilsTest::RunKelUtils;

namespace
{
const std::string RoadScript = std::string(KEL_TEST_DATA_DIR) + "/Scripts/road.lua";

// A loopback port bound but not listening: connecting to it is refused,
// and nobody else can take it while this lives.
class FDeadPort
{
public:
	FDeadPort()
	{
		Fd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t Length = sizeof Address;
		if (Fd >= 0 && bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 &&
		    getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
			Port = ntohs(Address.sin_port);
	}
	~FDeadPort()
	{
		if (Fd >= 0)
			close(Fd);
	}
	FDeadPort(const FDeadPort&) = delete;
	FDeadPort& operator=(const FDeadPort&) = delete;

	int Port = 0;

private:
	int Fd = -1;
};
} // namespace

TEST(RunRoadTest, TheReadmeScriptIsTheOneTested)
{
	const std::string Readme = KelTest::ReadFileBytes(KEL_SOURCE_DIR "/README.md");
	const std::string Script = KelTest::ReadFileBytes(RoadScript);
	ASSERT_FALSE(Script.empty());
	EXPECT_NE(Readme.find("```lua\n" + Script + "```"), std::string::npos)
	    << "README.md's road script and " << RoadScript << " differ";
}

TEST(RunRoadTest, WalksTheRoadAgainstTheLoopbackService)
{
	FDevService Service;
	ASSERT_TRUE(Service.IsRunning());
	const FToolResult R = RunKelUtils({"run", RoadScript, Service.BaseUrl()});
	EXPECT_EQ(R.Code, 0) << R.Err;
	EXPECT_NE(R.Out.find(std::to_string(FDevService::DefaultAudio().size()) + " bytes of audio"), std::string::npos)
	    << R.Out;
}

TEST(RunRoadTest, ATransportFaultEndsTheScriptAtOnceWithItsCause)
{
	KelTest::FScopedTempDir Dir;
	const FDevCertificates Certificates = MakeDevCertificates(Dir.Path());
	ASSERT_TRUE(Certificates.IsValid());
	FDevServiceConfig Tls;
	Tls.CertFile = Certificates.CertFile;
	Tls.KeyFile = Certificates.KeyFile;
	FDevService Untrusted(Tls);
	ASSERT_TRUE(Untrusted.IsRunning());
	FDeadPort Dead;
	ASSERT_NE(Dead.Port, 0);

	struct FCase
	{
		std::string Base;
		std::string Expected;
	} Cases[] = {
	    {"http://127.0.0.1:" + std::to_string(Dead.Port), ":10: connection refused"},
	    // The certificate's CA is not trusted.
	    {Untrusted.BaseUrl(), ":10: TLS verification failed: SSL certificate problem"},
	};
	for (const FCase& Case : Cases)
	{
		// The script would wait 30 s for a token that never comes.
		const FToolResult R = RunKelUtils({"run", RoadScript, Case.Base});
		EXPECT_EQ(R.Code, 1) << Case.Base << "\n" << R.Err;
		EXPECT_NE(R.Err.find(RoadScript + Case.Expected), std::string::npos) << Case.Base << "\n" << R.Err;
		EXPECT_EQ(R.Err.find("no answer"), std::string::npos) << R.Err;
	}
}

TEST(RunRoadTest, ATimedOutRequestSaysSo)
{
	FDevService Service;
	ASSERT_TRUE(Service.IsRunning());
	Service.SetFault(FDevService::TokenPath, FDevFault::Delay(3000));
	KelTest::FScopedTempDir Dir;
	KelTest::WriteFileBytes(
	    Dir / "slow.lua",
	    "local done\n"
	    "local r = UKelDM_HttpRequest.CreateHttpRequest()\n"
	    "r.OnGetAppTokenCompleted:Add(function(ok) print(ok, Host.RequestFailure()) done = true end)\n"
	    "r:GetAppToken(arg[1] .. '/users/getAppToken', 'kel-dev-app', 'kel-dev-secret', 'GET', "
	    "false, 1)\n"
	    "assert(Host.RunUntil(function() return done end, 30))\n"
	    // An answer, whatever its status, is no transport failure.
	    "local m = UKelDM_HttpRequest.CreateHttpRequest()\n"
	    "m.OnCompleted:Add(function() print('then', Host.RequestFailure(), Host.ResponseStatus()) done = false end)\n"
	    "m:DoRequestEasy('', arg[1] .. '/nowhere', '{}', 'POST', false)\n"
	    "assert(Host.RunUntil(function() return not done end, 30))\n");
	const FToolResult R = RunKelUtils({"run", Dir / "slow.lua", Service.BaseUrl()});
	EXPECT_EQ(R.Code, 0) << R.Err;
	EXPECT_NE(R.Out.find("false\ttimed out after 1."), std::string::npos) << R.Out;
	EXPECT_NE(R.Out.find("\t" + Service.BaseUrl()), std::string::npos) << R.Out;
	// ... and its status is the answer's.
	EXPECT_NE(R.Out.find("then\tnil\t404\n"), std::string::npos) << R.Out;
}

TEST(RunRoadTest, TheDemoNamesTheCauseOfAFailedStep)
{
	FDeadPort Dead;
	ASSERT_NE(Dead.Port, 0);
	const std::string Base = "http://127.0.0.1:" + std::to_string(Dead.Port);
	const FToolResult R = RunKelUtils({"demo", "--service", Base, "--appid", "a", "--secret", "b"});
	EXPECT_EQ(R.Code, 1) << R.Err;
	EXPECT_NE(R.Err.find("kelutils demo: step 1 (token) failed: connection refused at " + Base), std::string::npos)
	    << R.Err;
}

TEST(RunRoadTest, TheModuleLogShowsAsAsked)
{
	FDevService Service;
	ASSERT_TRUE(Service.IsRunning());
	FDeadPort Dead;
	ASSERT_NE(Dead.Port, 0);
	const std::string DeadBase = "http://127.0.0.1:" + std::to_string(Dead.Port);
	const struct
	{
		const char* Flag; // nullptr: none
		bool bFails;
		bool bLogShown;
	} Cases[] = {
	    {nullptr, false, false},    // a good run: none of the module's chatter
	    {nullptr, true, true},      // a failed one: its warnings, before the error
	    {"--verbose", false, true}, // everything
	    {"--quiet", true, false},   // only the error
	};
	for (const auto& Case : Cases)
	{
		std::vector<std::string> Args = {"run"};
		if (Case.Flag)
			Args.push_back(Case.Flag);
		Args.push_back(RoadScript);
		Args.push_back(Case.bFails ? DeadBase : Service.BaseUrl());
		const FToolResult R = RunKelUtils(Args);
		const std::string Label = std::string(Case.Flag ? Case.Flag : "default") + (Case.bFails ? ", failing" : "");
		EXPECT_EQ(R.Code, Case.bFails ? 1 : 0) << Label << "\n" << R.Err;
		const size_t Log = R.Err.find("KelDM: Warning: ");
		EXPECT_EQ(Log != std::string::npos, Case.bLogShown) << Label << "\n" << R.Err;
		if (Case.bFails && Case.bLogShown)
		{
			EXPECT_LT(Log, R.Err.find("kelutils run: ")) << Label << "\n" << R.Err;
		}
		else if (!Case.bFails && !Case.bLogShown)
		{
			EXPECT_EQ(R.Err, "") << Label;
		}
	}
}

// kelutils hands KEL_SERVICE_HOST_EN_US / _ZH_CN to the module's game
// configuration: a default FKelAPIConfig in a script reaches the hosts the
// environment names, over the project's DefaultGame.ini; a value that is no
// host name is refused with one error line and leaves the configuration.
#include "Support/TestSupport.h"
#include "Tools/KelUtils/KelUtilsProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using KelUtilsTest::FToolResult;
using KelUtilsTest::RunKelUtils;

const std::string PrintTokenUrls = "local C = FKelAPIConfig()\nprint(C.TokenAPI_EN_US)\nprint(C.TokenAPI_ZH_CN)\n";

std::string TokenUrls(const std::string& HostEN, const std::string& HostCN)
{
	return "https://" + HostEN + "/users/getAppToken\nhttps://" + HostCN + "/users/getAppToken\n";
}

// kelutils run with Env over an environment that sets none of the
// variables (an empty value counts as unset; a later assignment wins).
FToolResult RunWith(const std::vector<std::string>& Env)
{
	std::vector<std::string> Full{
	    "KEL_SERVICE_HOST_EN_US=", "KEL_SERVICE_HOST_ZH_CN=", "KEL_PROJECT_DIR=", "KEL_PROJECT_CONFIG_DIR="};
	Full.insert(Full.end(), Env.begin(), Env.end());
	return RunKelUtils({"run", "-"}, PrintTokenUrls, Full);
}

// A project whose DefaultGame.ini sets both hosts.
struct FProjectWithHosts
{
	FProjectWithHosts()
	{
		KelTest::WriteFileBytes(Dir / "DefaultGame.ini", "[/Script/KelUtilsTools.KelServiceSettings]\n"
		                                                 "ServiceHost_EN_US=en.ini.test\n"
		                                                 "ServiceHost_ZH_CN=zh.ini.test\n");
	}
	std::string ConfigDir() const { return "KEL_PROJECT_CONFIG_DIR=" + Dir.Path(); }
	KelTest::FScopedTempDir Dir;
};
} // namespace

TEST(KelUtilsServiceHosts, TheEnvironmentNamesTheHostsOverTheIni)
{
	FProjectWithHosts Project;
	const struct
	{
		std::vector<std::string> Env;
		std::string Expected;
	} Cases[] = {
	    {{}, TokenUrls("en-us.motion-service.example", "zh-cn.motion-service.example")},
	    {{Project.ConfigDir()}, TokenUrls("en.ini.test", "zh.ini.test")},
	    {{Project.ConfigDir(), "KEL_SERVICE_HOST_EN_US=127.0.0.1:8443"}, TokenUrls("127.0.0.1:8443", "zh.ini.test")},
	    {{"KEL_SERVICE_HOST_EN_US=127.0.0.1:8443", "KEL_SERVICE_HOST_ZH_CN=zh.internal-test"},
	     TokenUrls("127.0.0.1:8443", "zh.internal-test")},
	    {{"KEL_SERVICE_HOST_ZH_CN=[::1]:9000", "KEL_SERVICE_HOST_EN_US="},
	     TokenUrls("en-us.motion-service.example", "[::1]:9000")},
	};
	for (const auto& Case : Cases)
	{
		const FToolResult Result = RunWith(Case.Env);
		EXPECT_EQ(Result.Code, 0) << Result.Err;
		EXPECT_EQ(Result.Out, Case.Expected);
		EXPECT_EQ(Result.Err, "");
	}
}

TEST(KelUtilsServiceHosts, AValueThatIsNoHostNameIsIgnoredWithOneErrorLine)
{
	FProjectWithHosts Project;
	const struct
	{
		const char* Variable;
		const char* Value;
	} Cases[] = {
	    {"KEL_SERVICE_HOST_EN_US", "evil/x"},
	    {"KEL_SERVICE_HOST_ZH_CN", "a b"},
	    {"KEL_SERVICE_HOST_ZH_CN", "u@h"},
	};
	for (const auto& Case : Cases)
	{
		const FToolResult Result = RunWith({Project.ConfigDir(), std::string(Case.Variable) + "=" + Case.Value});
		EXPECT_EQ(Result.Code, 0) << Result.Err;
		EXPECT_EQ(Result.Out, TokenUrls("en.ini.test", "zh.ini.test")) << Case.Variable << "=" << Case.Value;
		EXPECT_EQ(Result.Err, "kelutils: ignoring " + std::string(Case.Variable) + "=\"" + Case.Value +
		                          "\": expected a host name (letters, digits and . - _ : [ ] only)\n");
	}
}

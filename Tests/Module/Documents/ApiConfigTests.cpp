// The endpoint record's defaults: https, the region's service host from the
// game configuration (the project's DefaultGame.ini, and values a program
// sets in GConfig over it), fixed paths, and no EN_US answer-collection
// endpoint.
#include "Harness/HostSettings.h"
#include "KelDM_BpFuncLib.h"
#include "KelDM_Documents.h"
#include "KelDM_ServiceSettings.h"
#include "Misc/ConfigCacheIni.h"
#include "Support/TestSupport.h"

#include <string>
#include <vector>

using namespace KelTest;

namespace
{
// The eight fields in declaration order.
std::vector<std::string> Fields(const FKelAPIConfig& Config)
{
	return {Config.TokenAPI_EN_US.ToUtf8(),
	        Config.TokenAPI_ZH_CN.ToUtf8(),
	        Config.TextBroadcastMotionAPI_EN_US.ToUtf8(),
	        Config.TextBroadcastMotionAPI_ZH_CN.ToUtf8(),
	        Config.VoiceBroadcastMotionAPI_EN_US.ToUtf8(),
	        Config.VoiceBroadcastMotionAPI_ZH_CN.ToUtf8(),
	        Config.AnswerCollectAPI_EN_US.ToUtf8(),
	        Config.AnswerCollectAPI_ZH_CN.ToUtf8()};
}

std::vector<std::string> ExpectedFields(const std::string& HostEN, const std::string& HostCN)
{
	const std::string EN = "https://" + HostEN, CN = "https://" + HostCN;
	return {EN + "/users/getAppToken",
	        CN + "/users/getAppToken",
	        EN + "/v3.0/api/textBroadcastMotion",
	        CN + "/v3.0/api/textBroadcastMotion",
	        EN + "/v3.1/api/voiceBroadcastMotion",
	        CN + "/v3.1/api/voiceBroadcastMotion",
	        "",
	        CN + "/v3.0/api/AnswerCollectMotion"};
}

using KelDM_Settings::ServiceSection;

// Points the project's Config directory at a fresh folder holding Ini as
// DefaultGame.ini, for the fixture's life.
class ApiConfigIniTest : public ::testing::Test
{
protected:
	void UseGameIni(const std::string& Ini)
	{
		WriteFileBytes(Dir / "DefaultGame.ini", Ini);
		FHostSettings::Get().ProjectConfigDir = Utf8(Dir.Path() + "/");
	}
	void TearDown() override { FHostSettings::Get() = Saved; }

	const FHostSettings Saved = FHostSettings::Get();
	FScopedTempDir Dir;
};
} // namespace

TEST_F(ApiConfigIniTest, DefaultsUseTheBuiltInServiceHostsWithoutConfiguration)
{
	UseGameIni("");
	// Under the reserved domain: a program nobody configured reaches no real host.
	EXPECT_EQ(Fields(KelDM_Documents::MakeDefaultAPIConfig()),
	          ExpectedFields("en-us.motion-service.example", "zh-cn.motion-service.example"));
}

TEST_F(ApiConfigIniTest, DefaultsFollowTheConfigurationChangedBeforeConstruction)
{
	UseGameIni("");
	const FKelAPIConfig Before = KelDM_Documents::MakeDefaultAPIConfig();
	GConfig->SetString(ServiceSection, KelDM_Settings::ServiceHostEnUsKey, TEXT("en.test:8443"), GGameIni);
	GConfig->SetString(ServiceSection, KelDM_Settings::ServiceHostZhCnKey, TEXT("[::1]:9000"), GGameIni);
	EXPECT_EQ(Fields(KelDM_Documents::MakeDefaultAPIConfig()), ExpectedFields("en.test:8443", "[::1]:9000"));
	// A record made earlier keeps its values.
	EXPECT_EQ(Fields(Before), ExpectedFields("en-us.motion-service.example", "zh-cn.motion-service.example"));
}

TEST_F(ApiConfigIniTest, TheProjectsGameIniSetsTheServiceHosts)
{
	UseGameIni("; the motion service\r\n"
	           "[/Script/Engine.GameSession]\r\n"
	           "ServiceHost_EN_US=not-this-section.test\r\n"
	           "[/Script/KelUtilsTools.KelServiceSettings]\r\n"
	           "ServiceHost_EN_US = en.ini.test:8443\r\n"
	           "ServiceHost_ZH_CN=\"zh.ini.test\"\r\n");
	EXPECT_EQ(Fields(KelDM_Documents::MakeDefaultAPIConfig()), ExpectedFields("en.ini.test:8443", "zh.ini.test"));
}

TEST_F(ApiConfigIniTest, AKeyTheIniLacksOrLeavesEmptyKeepsTheDefault)
{
	UseGameIni("[/Script/KelUtilsTools.KelServiceSettings]\nServiceHost_ZH_CN=\n");
	EXPECT_EQ(Fields(KelDM_Documents::MakeDefaultAPIConfig()),
	          ExpectedFields("en-us.motion-service.example", "zh-cn.motion-service.example"));
}

TEST_F(ApiConfigIniTest, AValueSetInTheConfigurationOverridesTheIni)
{
	UseGameIni("[/Script/KelUtilsTools.KelServiceSettings]\n"
	           "ServiceHost_EN_US=en.ini.test\n"
	           "ServiceHost_ZH_CN=zh.ini.test\n");
	GConfig->SetString(ServiceSection, KelDM_Settings::ServiceHostZhCnKey, TEXT("zh.override.test"), GGameIni);
	EXPECT_EQ(Fields(KelDM_Documents::MakeDefaultAPIConfig()), ExpectedFields("en.ini.test", "zh.override.test"));
}

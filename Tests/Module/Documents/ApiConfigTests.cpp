// The endpoint record's defaults: https, the region's service host from the
// host settings, fixed paths, and no EN_US answer-collection endpoint.
#include "Harness/HostSettings.h"
#include "KelDM_BpFuncLib.h"
#include "KelDM_Documents.h"
#include "Support/TestSupport.h"

#include <string>
#include <vector>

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
} // namespace

TEST(ApiConfigTest, DefaultsUseTheConfiguredServiceHosts)
{
	const FHostSettings& Settings = FHostSettings::Get();
	ASSERT_FALSE(Settings.ServiceHost_EN_US.IsEmpty());
	ASSERT_FALSE(Settings.ServiceHost_ZH_CN.IsEmpty());
	EXPECT_EQ(Fields(KelDM_Documents::MakeDefaultAPIConfig()),
	          ExpectedFields(Settings.ServiceHost_EN_US.ToUtf8(), Settings.ServiceHost_ZH_CN.ToUtf8()));
}

TEST(ApiConfigTest, DefaultsFollowHostSettingsChangedBeforeConstruction)
{
	FHostSettings& Settings = FHostSettings::Get();
	const FHostSettings Saved = Settings;
	const FKelAPIConfig Before = KelDM_Documents::MakeDefaultAPIConfig();

	Settings.ServiceHost_EN_US = TEXT("en.test:8443");
	Settings.ServiceHost_ZH_CN = TEXT("[::1]:9000");
	EXPECT_EQ(Fields(KelDM_Documents::MakeDefaultAPIConfig()), ExpectedFields("en.test:8443", "[::1]:9000"));
	// A record made earlier keeps its values.
	EXPECT_EQ(Fields(Before), ExpectedFields(Saved.ServiceHost_EN_US.ToUtf8(), Saved.ServiceHost_ZH_CN.ToUtf8()));
	Settings = Saved;
}

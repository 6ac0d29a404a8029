#include "ServiceHostEnvironment.h"

#include "CommandErrors.h"

#include "CoreMinimal.h"
#include "KelDM_ServiceSettings.h"
#include "Misc/ConfigCacheIni.h"

#include <cstdlib>
#include <string>

namespace
{
struct FHostVariable
{
	const char* Variable;
	const TCHAR* Key;
};
constexpr FHostVariable HostVariables[] = {
    {"KEL_SERVICE_HOST_EN_US", KelDM_Settings::ServiceHostEnUsKey},
    {"KEL_SERVICE_HOST_ZH_CN", KelDM_Settings::ServiceHostZhCnKey},
};

bool IsHostName(const std::string& Value)
{
	for (const char C : Value)
		if (!((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '.' || C == '-' ||
		      C == '_' || C == ':' || C == '[' || C == ']'))
			return false;
	return true;
}
} // namespace

void ApplyServiceHostEnvironment()
{
	for (const FHostVariable& Host : HostVariables)
	{
		const char* Set = std::getenv(Host.Variable);
		if (!Set || !*Set)
			continue;
		const std::string Value = Set;
		if (!IsHostName(Value))
		{
			PrintCommandError("", "ignoring " + std::string(Host.Variable) + "=\"" + Value +
			                          "\": expected a host name (letters, digits and . - _ : [ ] only)");
			continue;
		}
		GConfig->SetString(KelDM_Settings::ServiceSection, Host.Key, *FString(Value.c_str()), GGameIni);
	}
}

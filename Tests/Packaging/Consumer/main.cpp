// Loads the module through the host's module manager and calls one library
// function; prints its document.
#include "Modules/ModuleManager.h"
#include "KelDM_BpFuncLib.h"

#include <cstdio>

int main()
{
	if (!FModuleManager::Get().LoadModule(TEXT("KelUtilsTools")))
	{
		std::fprintf(stderr, "consumer: the module did not load\n");
		return 1;
	}
	std::printf("%s\n", UKelDM_BpFuncLib::MakeJsonTmp(TEXT("from an installed package")).ToUtf8().c_str());
	return 0;
}

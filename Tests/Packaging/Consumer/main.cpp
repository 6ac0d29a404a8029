// Loads the module through the host's module manager and calls one library
// function; prints its document.
#include "KelDM_BpFuncLib.h"
#include "Modules/ModuleManager.h"

#include <cstdio>

int main()
{
	if (!FModuleManager::Get().LoadModule(TEXT("KelUtilsTools")))
	{
		std::fprintf(stderr, "consumer: the module did not load\n");
		return 1;
	}
	std::printf("%s\n", TCHAR_TO_UTF8(*UKelDM_BpFuncLib::MakeJsonTmp(TEXT("from an installed package"))));
	return 0;
}

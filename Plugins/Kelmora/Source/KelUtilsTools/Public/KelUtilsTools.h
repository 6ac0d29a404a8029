// The KelUtilsTools module: its log category and its module object.
//
// KELUTILSTOOLS_API, the module's export mark, is defined by the build (as
// the engine's build tool does): DLLEXPORT while the module builds, DLLIMPORT
// for its users.
//
// Loading the module creates no file and no object of the module's classes:
// request objects come from their factories, the frame-rate actor from the
// level that places it, the diagnostic log from its first use.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

// Every engine-log line of the module's own code goes through KelDM at Warning.
DECLARE_LOG_CATEGORY_EXTERN(KelDM, Log, All)

class FKelUtilsToolsModule : public IModuleInterface
{
public:
	~FKelUtilsToolsModule() override;
	void StartupModule() override;
	void ShutdownModule() override;
};

#include "KelUtilsTools.h"

#include "Modules/ModuleManager.h"

DEFINE_LOG_CATEGORY(KelDM)

FKelUtilsToolsModule::~FKelUtilsToolsModule() = default;

// Nothing is read and nothing is made at start: objects exist only when
// script makes them.
void FKelUtilsToolsModule::StartupModule() {}

void FKelUtilsToolsModule::ShutdownModule() {}

IMPLEMENT_MODULE(FKelUtilsToolsModule, KelUtilsTools)

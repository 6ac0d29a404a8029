// The editor module: nothing to start or stop; its node registers through
// its class.
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, KelUtilsToolsEditor)

// IModuleInterface: what a module's library hands the module manager
// (Modules/ModuleManager.h, which also holds IMPLEMENT_MODULE): the module
// object, started after its library is loaded and shut down before the
// library is unloaded. Every hook does nothing by default. Game thread.
#pragma once

#include "CoreTypes.h"

class HOST_API IModuleInterface
{
public:
	virtual ~IModuleInterface() = default;
	virtual void StartupModule() {}
	virtual void ShutdownModule() {}
	virtual bool SupportsDynamicReloading() { return true; }
	virtual bool SupportsAutomaticShutdown() { return true; }
	virtual bool IsGameModule() const { return false; }
};

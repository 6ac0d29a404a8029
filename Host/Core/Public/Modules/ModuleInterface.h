// IModuleInterface: what a module's library hands the module manager (see
// IMPLEMENT_MODULE in Modules/ModuleManager.h for the entry point).
#pragma once

#include "CoreTypes.h"

class HOST_API IModuleInterface
{
public:
	virtual ~IModuleInterface() = default;
	virtual void StartupModule() {}
	virtual void PreUnloadCallback() {}
	virtual void PostLoadCallback() {}
	virtual void ShutdownModule() {}
	virtual bool SupportsDynamicReloading() { return true; }
	virtual bool SupportsAutomaticShutdown() { return true; }
	virtual bool IsGameModule() const { return false; }
};

using FInitializeModuleFunctionPtr = IModuleInterface* (*)();

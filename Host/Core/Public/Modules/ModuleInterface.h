// IModuleInterface: what a module's library hands the module manager, and
// IMPLEMENT_MODULE, which exports the library's entry point.
//
// The entry point is `extern "C" IModuleInterface* InitializeModule()`,
// exported without name decoration; the manager calls it once after loading
// the library, owns the returned object and deletes it before unloading.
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

#define IMPLEMENT_MODULE(ModuleImplClass, ModuleName)                                                                  \
	extern "C" __attribute__((visibility("default"))) IModuleInterface* InitializeModule()                             \
	{                                                                                                                  \
		return new ModuleImplClass();                                                                                  \
	}

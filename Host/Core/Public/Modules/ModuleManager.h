// FModuleManager: loads module libraries and owns their module objects.
//
// LoadModule("Name") looks for the library "libName.so" in, in order: the
// directory of the running executable, the directories added with
// AddBinariesDirectory (in the order added), and finally the system loader's
// own search (dlopen of the bare file name: LD_LIBRARY_PATH, run paths, the
// system directories). The first existing file is the one loaded. It then
// resolves the entry point "InitializeModule" (see IMPLEMENT_MODULE), calls
// it, takes ownership of the returned module object and calls its
// StartupModule. Loading a module that is already loaded returns the same
// object and does nothing else. A library that cannot be found or loaded,
// has no entry point, or whose entry point returns null gives a Warning
// under LogHost and a null result, and leaves nothing loaded.
//
// UnloadModule calls ShutdownModule, deletes the module object and closes
// the library (the code stays mapped while anything else, such as an
// executable linked against it, still uses it). Modules are not unloaded at
// exit.
//
// Module names compare ignoring case. Game thread.
//
// IMPLEMENT_MODULE(ModuleImplClass, ModuleName), once in a module's sources,
// as in the engine's modular builds: the entry point
// `extern "C" DLLEXPORT IModuleInterface* InitializeModule()`, exported
// without name decoration, which the manager calls once after loading the
// library (it owns the returned object and deletes it before unloading), and
// the marker function IMPLEMENT_MODULE_<ModuleName>. The engine's per-module
// allocator boilerplate has no counterpart: the host has one allocator.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class HOST_API FModuleManager
{
public:
	static FModuleManager& Get();

	IModuleInterface* LoadModule(const FName& InModuleName);
	// Loads the module; a module that cannot be loaded fails a check.
	IModuleInterface& LoadModuleChecked(const FName& InModuleName);
	template <typename TModuleInterface> static TModuleInterface& LoadModuleChecked(const FName& InModuleName)
	{
		return static_cast<TModuleInterface&>(Get().LoadModuleChecked(InModuleName));
	}

	bool IsModuleLoaded(const FName& InModuleName) const;
	// The loaded module's object, or null.
	IModuleInterface* GetModule(const FName& InModuleName) const;
	// The path the module's library was loaded from (empty when not loaded).
	FString GetModuleFilename(const FName& InModuleName) const;

	// False when the module was not loaded.
	bool UnloadModule(const FName& InModuleName);

	// Adds a directory searched after the executable's own.
	void AddBinariesDirectory(const TCHAR* InDirectory, bool bIsGameDirectory = false);
	// The directory of the running executable, without a trailing "/".
	static FString GetExecutableDirectory();

private:
	FModuleManager() = default;

	struct FModuleInfo
	{
		FName Name;
		FString Filename;
		void* Handle = nullptr;
		IModuleInterface* Module = nullptr;
	};

	const FModuleInfo* Find(const FName& InModuleName) const;
	void Unload(int32 Index);

	TArray<FModuleInfo> Modules;
	TArray<FString> BinariesDirectories;
};

using FInitializeModuleFunctionPtr = IModuleInterface* (*)();

#define IMPLEMENT_MODULE(ModuleImplClass, ModuleName)                                                                  \
	extern "C" DLLEXPORT IModuleInterface* InitializeModule()                                                          \
	{                                                                                                                  \
		return new ModuleImplClass();                                                                                  \
	}                                                                                                                  \
	extern "C" void IMPLEMENT_MODULE_##ModuleName() {}

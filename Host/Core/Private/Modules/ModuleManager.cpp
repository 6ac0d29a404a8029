#include "Modules/ModuleManager.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace
{
bool IsFile(const std::string& Path)
{
	return ::access(Path.c_str(), F_OK) == 0;
}

FString LastDlError()
{
	const char* Error = ::dlerror();
	return Error ? FString(Error) : FString(TEXT("unknown error"));
}
} // namespace

FModuleManager& FModuleManager::Get()
{
	static FModuleManager* const Manager = new FModuleManager;
	return *Manager;
}

FString FModuleManager::GetExecutableDirectory()
{
	char Buffer[PATH_MAX];
	const ssize_t Length = ::readlink("/proc/self/exe", Buffer, sizeof(Buffer) - 1);
	if (Length <= 0)
		return FString();
	std::string Path(Buffer, size_t(Length));
	const size_t Slash = Path.rfind('/');
	Path.resize(Slash == std::string::npos ? 0 : Slash);
	return FString::FromUtf8(Path);
}

void FModuleManager::AddBinariesDirectory(const TCHAR* InDirectory, bool bIsGameDirectory)
{
	(void)bIsGameDirectory;
	FString Directory(InDirectory);
	while (Directory.Len() > 1 && Directory.EndsWith(TEXT("/")))
		Directory = Directory.LeftChop(1);
	if (!Directory.IsEmpty())
		BinariesDirectories.AddUnique(Directory);
}

const FModuleManager::FModuleInfo* FModuleManager::Find(const FName& InModuleName) const
{
	for (const FModuleInfo& Info : Modules)
		if (Info.Name == InModuleName)
			return &Info;
	return nullptr;
}

bool FModuleManager::IsModuleLoaded(const FName& InModuleName) const
{
	return Find(InModuleName) != nullptr;
}

IModuleInterface* FModuleManager::GetModule(const FName& InModuleName) const
{
	const FModuleInfo* Info = Find(InModuleName);
	return Info ? Info->Module : nullptr;
}

FString FModuleManager::GetModuleFilename(const FName& InModuleName) const
{
	const FModuleInfo* Info = Find(InModuleName);
	return Info ? Info->Filename : FString();
}

IModuleInterface* FModuleManager::LoadModule(const FName& InModuleName)
{
	if (IModuleInterface* Loaded = GetModule(InModuleName))
		return Loaded;
	const FString ModuleName = InModuleName.GetPlainText();
	if (ModuleName.IsEmpty())
	{
		UE_LOG(LogHost, Warning, TEXT("LoadModule: no module name given"));
		return nullptr;
	}

	const std::string FileName = "lib" + ModuleName.ToUtf8() + ".so";
	std::string Path;
	TArray<FString> Directories;
	Directories.Add(GetExecutableDirectory());
	Directories.Append(BinariesDirectories);
	for (const FString& Directory : Directories)
	{
		const std::string Candidate = Directory.ToUtf8() + "/" + FileName;
		if (!Directory.IsEmpty() && IsFile(Candidate))
		{
			Path = Candidate;
			break;
		}
	}
	if (Path.empty())
		Path = FileName;

	void* Handle = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!Handle)
	{
		UE_LOG(LogHost, Warning, TEXT("LoadModule: module %s could not be loaded from %s: %s"), *ModuleName,
		       *FString::FromUtf8(Path), *LastDlError());
		return nullptr;
	}

	::dlerror();
	const auto Initialize = reinterpret_cast<FInitializeModuleFunctionPtr>(::dlsym(Handle, "InitializeModule"));
	if (!Initialize)
	{
		UE_LOG(LogHost, Warning, TEXT("LoadModule: module %s (%s) has no entry point InitializeModule"), *ModuleName,
		       *FString::FromUtf8(Path));
		::dlclose(Handle);
		return nullptr;
	}
	IModuleInterface* Module = Initialize();
	if (!Module)
	{
		UE_LOG(LogHost, Warning, TEXT("LoadModule: module %s (%s) returned no module object"), *ModuleName,
		       *FString::FromUtf8(Path));
		::dlclose(Handle);
		return nullptr;
	}

	Modules.Add({InModuleName, FString::FromUtf8(Path), Handle, Module});
	Module->StartupModule();
	UE_LOG(LogHost, Verbose, TEXT("LoadModule: loaded %s from %s"), *ModuleName, *FString::FromUtf8(Path));
	return Module;
}

IModuleInterface& FModuleManager::LoadModuleChecked(const FName& InModuleName)
{
	IModuleInterface* Module = LoadModule(InModuleName);
	checkf(Module, "LoadModuleChecked: the module could not be loaded");
	return *Module;
}

void FModuleManager::Unload(int32 Index)
{
	const FModuleInfo Info = Modules[Index];
	Modules.RemoveAt(Index);
	Info.Module->ShutdownModule();
	delete Info.Module;
	::dlclose(Info.Handle);
}

bool FModuleManager::UnloadModule(const FName& InModuleName)
{
	for (int32 Index = 0; Index < Modules.Num(); ++Index)
	{
		if (Modules[Index].Name == InModuleName)
		{
			Unload(Index);
			return true;
		}
	}
	return false;
}

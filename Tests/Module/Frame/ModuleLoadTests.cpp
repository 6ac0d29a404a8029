#include "KelUtilsTools.h"
#include "Modules/ModuleManager.h"
#include "Support/TestSupport.h"
#include "UObject/Object.h"

#include <dlfcn.h>

#include <filesystem>

namespace
{
const char* const ModuleLibrary = KEL_BIN_DIR "/libKelUtilsTools.so";

bool IsDirectoryEmpty(const std::string& Path)
{
	return std::filesystem::directory_iterator(Path) == std::filesystem::directory_iterator();
}
} // namespace

TEST(ModuleLoadTest, LoadAndUnloadCreateNoFileAndNoObject)
{
	KelTest::FScopedTempDir WorkingDir(true);
	CollectGarbage();
	const int32 ObjectsBefore = GetNumLiveObjects();
	FModuleManager& Manager = FModuleManager::Get();

	IModuleInterface* Module = Manager.LoadModule(TEXT("KelUtilsTools"));
	ASSERT_NE(Module, nullptr);
	EXPECT_EQ(Manager.LoadModule(TEXT("kelutilstools")), Module); // loaded once, names ignore case
	EXPECT_TRUE(Manager.IsModuleLoaded(TEXT("KelUtilsTools")));
	EXPECT_EQ(Manager.GetModule(TEXT("KelUtilsTools")), Module);
	EXPECT_EQ(std::filesystem::path(Manager.GetModuleFilename(TEXT("KelUtilsTools")).ToUtf8()),
	          std::filesystem::path(ModuleLibrary).lexically_normal());
	EXPECT_FALSE(Module->IsGameModule());
	EXPECT_TRUE(Module->SupportsDynamicReloading());
	EXPECT_TRUE(Module->SupportsAutomaticShutdown());

	EXPECT_TRUE(Manager.UnloadModule(TEXT("KelUtilsTools")));
	EXPECT_FALSE(Manager.IsModuleLoaded(TEXT("KelUtilsTools")));
	EXPECT_FALSE(Manager.UnloadModule(TEXT("KelUtilsTools")));

	EXPECT_TRUE(IsDirectoryEmpty(WorkingDir.Path()));
	EXPECT_EQ(GetNumLiveObjects(), ObjectsBefore);
}

TEST(ModuleLoadTest, EntryPointIsExportedUnderItsPlainName)
{
	void* Handle = ::dlopen(ModuleLibrary, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(Handle, nullptr) << ::dlerror();
	const auto Initialize = reinterpret_cast<FInitializeModuleFunctionPtr>(::dlsym(Handle, "InitializeModule"));
	ASSERT_NE(Initialize, nullptr);
	IModuleInterface* Module = Initialize();
	ASSERT_NE(Module, nullptr);
	EXPECT_FALSE(Module->IsGameModule());
	delete Module;
	::dlclose(Handle);
}

TEST(ModuleLoadTest, MissingModuleGivesAWarningAndNull)
{
	FLogCapture Capture;
	EXPECT_EQ(FModuleManager::Get().LoadModule(TEXT("NoSuchKelModule")), nullptr);
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(TEXT("NoSuchKelModule")));
	bool bWarned = false;
	for (const FCapturedLogLine& Line : Capture.Lines())
		bWarned |= Line.Category == FString(TEXT("LogHost")) && Line.Verbosity == ELogVerbosity::Warning &&
		           Line.Text.Contains(TEXT("NoSuchKelModule"));
	EXPECT_TRUE(bWarned);
}

TEST(ModuleLoadTest, LibraryWithoutEntryPointIsRefused)
{
	// The host library itself is a shared library without a module entry point.
	FModuleManager::Get().AddBinariesDirectory(TEXT(KEL_BIN_DIR));
	FLogCapture Capture;
	EXPECT_EQ(FModuleManager::Get().LoadModule(TEXT("KelHost")), nullptr);
	bool bWarned = false;
	for (const FCapturedLogLine& Line : Capture.Lines())
		bWarned |= Line.Verbosity == ELogVerbosity::Warning && Line.Text.Contains(TEXT("InitializeModule"));
	EXPECT_TRUE(bWarned);
}

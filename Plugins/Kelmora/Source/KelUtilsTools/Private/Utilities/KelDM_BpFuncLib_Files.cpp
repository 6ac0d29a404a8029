// Paths and files of the function library: well-known directories, joins and
// splits, existence tests, text files and the sibling plug-in's content.
//
// All of it is a thin layer over FPaths, FFileHelper and the platform file
// layer; the well-known directories are those FPaths gives.
// Text files are written beside the target and moved over it
// (KelDM_FileReplace.h): a failed save leaves the previous file as it was,
// never a half-written one.

#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformProcess.h"
#include "KelDM_BpFuncLib.h"
#include "KelDM_Log.h"
#include "KelDM_TextLimits.h"
#include "Misc/DateTime.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Utilities/KelDM_FileReplace.h"

namespace
{
// The sibling plug-in whose content directory the loader reads.
constexpr const TCHAR* HalvexContent = TEXT("Halvex/Content");

// A text whose UTF-8 form the engine's 32-bit counts cannot hold is
// refused before anything is written, like a failed save.
void SaveTextOrReport(const FString& Text, const FString& Path)
{
	if (!KelDM_Text::FitsUtf8(Text) || !KelDM_File::SaveStringReplacing(Text, Path))
		KelDM_Log::printString(TEXT("failed to save file: ") + Path);
}

// Creates the one directory (not its parents); the outcome is not needed.
void CreateOneDirectory(const FString& Path)
{
	(void)FPlatformFileManager::Get().GetPlatformFile().CreateDirectory(*Path);
}
} // namespace

// A value outside the enum keeps the empty string; its full form is then
// that of "", which is the executable's directory.
FString UKelDM_BpFuncLib::GetDir(KelDM_PathName pathName, KelDM_PathType pathType)
{
	FString Dir;
	switch (pathName)
	{
	case KelDM_PathName::ProjectDir:
		Dir = FPaths::ProjectDir();
		break;
	case KelDM_PathName::ProjectContentDir:
		Dir = FPaths::ProjectContentDir();
		break;
	case KelDM_PathName::ProjectConfigDir:
		Dir = FPaths::ProjectConfigDir();
		break;
	case KelDM_PathName::ProjectPluginsDir:
		Dir = FPaths::ProjectPluginsDir();
		break;
	case KelDM_PathName::ExeDir:
		Dir = FPlatformProcess::BaseDir();
		break;
	}
	if (pathType == KelDM_PathType::Complete)
		return FPaths::ConvertRelativePathToFull(Dir);
	return Dir;
}

FString UKelDM_BpFuncLib::CombinePath(FString dir, FString fileName)
{
	return FPaths::Combine(dir, fileName);
}

void UKelDM_BpFuncLib::SplitFilePath(const FString& inFilePath, FString& outDir, FString& outFileName,
                                     FString& outExtensionName)
{
	FPaths::Split(inFilePath, outDir, outFileName, outExtensionName);
}

bool UKelDM_BpFuncLib::FileExists(FString filePath)
{
	return FPaths::FileExists(filePath);
}

bool UKelDM_BpFuncLib::DirExists(FString dir)
{
	return FPaths::DirectoryExists(dir);
}

void UKelDM_BpFuncLib::WriteTxt(FString str, FString completePath)
{
	SaveTextOrReport(str, completePath);
}

void UKelDM_BpFuncLib::WriteTxtFileWithPrefix(FString content, FString filePrefix)
{
	const FString FileName =
	    filePrefix + TEXT("_") + FDateTime::Now().ToString(TEXT("%Y_%m_%d_%H_%M_%S_%s")) + TEXT(".txt");
	SaveTextOrReport(content, FileName);
}

FString UKelDM_BpFuncLib::LoadFileFromPluginContentDir(FString fileRelativePath)
{
	FString Result;
	// The plug-ins directory ends with "/", so the path holds "//"; file systems accept it.
	const FString ContentDir = FPaths::ProjectPluginsDir() + TEXT("/") + HalvexContent;
	const FString FullPath = FPaths::Combine(ContentDir, fileRelativePath);
	if (FPaths::FileExists(FullPath))
		FFileHelper::LoadFileToString(Result, *FullPath);
	KelDM_Log::printInt(TEXT("load local rawdata: "), Result.Len());
	return Result;
}

FString UKelDM_BpFuncLib::GetProjectPluginContentDir(FString pluginName)
{
	const FString Path = FPaths::ProjectPluginsDir() + pluginName + TEXT("/Content");
	CreateOneDirectory(Path);
	return Path;
}

FString UKelDM_BpFuncLib::GetProjectPluginContentDir_Halvex()
{
	const FString Path = FPaths::ProjectPluginsDir() + HalvexContent;
	CreateOneDirectory(Path);
	return Path;
}

TArray<uint8> UKelDM_BpFuncLib::StringToByteArray(FString str)
{
	if (!KelDM_Text::FitsUtf8(str))
	{
		KelDM_Log::printString(TEXT("StringToByteArray: the text is too long for a byte array"));
		return TArray<uint8>();
	}
	const std::string Bytes = KelDM_Text::ToUtf8(str, KelDM_Text::EUtf8Extent::UpToFirstNul);
	return TArray<uint8>(reinterpret_cast<const uint8*>(Bytes.data()), int32(Bytes.size()));
}

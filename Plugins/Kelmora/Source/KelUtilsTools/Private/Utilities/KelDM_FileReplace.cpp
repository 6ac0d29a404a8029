#include "Utilities/KelDM_FileReplace.h"

#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"

namespace
{
// A fresh name in the target's directory, short whatever the target's name.
FString TemporaryBeside(const FString& Path)
{
	const FString Dir = FPaths::GetPath(Path);
	const FString Name = TEXT(".kel-") + FGuid::NewGuid().ToString() + TEXT(".tmp");
	return Dir.IsEmpty() ? Name : Dir + TEXT("/") + Name;
}

// Moves the written temporary file over Path; removes it when that fails.
bool MoveOver(const FString& Temp, const FString& Path)
{
	IPlatformFile& PlatformFile = FPlatformFileManager::Get().GetPlatformFile();
	bool bMoved = PlatformFile.MoveFile(*Path, *Temp);
	// A move that does not replace an existing file: the old one goes first.
	if (!bMoved && PlatformFile.FileExists(*Path) && PlatformFile.DeleteFile(*Path))
		bMoved = PlatformFile.MoveFile(*Path, *Temp);
	if (!bMoved)
		PlatformFile.DeleteFile(*Temp);
	return bMoved;
}

bool Prepare(const FString& Path)
{
	if (Path.IsEmpty() || FPaths::GetCleanFilename(Path).IsEmpty())
		return false;
	const FString Dir = FPaths::GetPath(Path);
	IPlatformFile& PlatformFile = FPlatformFileManager::Get().GetPlatformFile();
	return Dir.IsEmpty() || PlatformFile.DirectoryExists(*Dir) || PlatformFile.CreateDirectoryTree(*Dir);
}
} // namespace

bool KelDM_File::SaveArrayReplacing(const TArray<uint8>& Bytes, const FString& Path)
{
	if (!Prepare(Path))
		return false;
	const FString Temp = TemporaryBeside(Path);
	if (!FFileHelper::SaveArrayToFile(Bytes, *Temp))
	{
		FPlatformFileManager::Get().GetPlatformFile().DeleteFile(*Temp);
		return false;
	}
	return MoveOver(Temp, Path);
}

bool KelDM_File::SaveStringReplacing(const FString& Text, const FString& Path, FFileHelper::EEncodingOptions Encoding)
{
	if (!Prepare(Path))
		return false;
	const FString Temp = TemporaryBeside(Path);
	if (!FFileHelper::SaveStringToFile(Text, *Temp, Encoding))
	{
		FPlatformFileManager::Get().GetPlatformFile().DeleteFile(*Temp);
		return false;
	}
	return MoveOver(Temp, Path);
}

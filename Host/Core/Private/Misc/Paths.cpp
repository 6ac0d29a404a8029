#include "Misc/Paths.h"

#include "Containers/Array.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformProcess.h"
#include "Harness/HostSettings.h"

namespace
{
bool IsSeparator(TCHAR C)
{
	return C == u'/' || C == u'\\';
}

FString WithTrailingSlash(FString Dir)
{
	if (!Dir.IsEmpty() && !IsSeparator(Dir[Dir.Len() - 1]))
		Dir += TEXT("/");
	return Dir;
}

FString SubDir(const FString& Setting, const TCHAR* Name)
{
	if (!Setting.IsEmpty())
		return WithTrailingSlash(Setting);
	return FPaths::ProjectDir() + Name;
}

// Index of the last separator, or INDEX_NONE.
int32 LastSeparator(const FString& Path)
{
	for (int32 I = Path.Len() - 1; I >= 0; --I)
		if (IsSeparator(Path[I]))
			return I;
	return INDEX_NONE;
}

// Resolves "." and ".." of a "/"-separated path. With bLenient, ".." at the
// root of an absolute path is dropped and unresolvable ".." of a relative path
// is kept; otherwise either makes the call fail.
bool Collapse(FString& InPath, bool bLenient)
{
	const std::u16string_view Path = InPath.View();
	size_t Prefix = 0;
	if (Path.size() >= 2 && Path[1] == u':' &&
	    ((Path[0] >= u'A' && Path[0] <= u'Z') || (Path[0] >= u'a' && Path[0] <= u'z')))
		Prefix = 2;
	while (Prefix < Path.size() && Path[Prefix] == u'/')
		++Prefix;
	const bool bRooted = Prefix > 0;
	const bool bTrailing = Path.size() > Prefix && Path.back() == u'/';

	TArray<std::u16string_view> Parts;
	size_t Start = Prefix;
	while (Start <= Path.size())
	{
		size_t End = Path.find(u'/', Start);
		if (End == std::u16string_view::npos)
			End = Path.size();
		const std::u16string_view Part = Path.substr(Start, End - Start);
		Start = End + 1;
		if (Part.empty() || Part == u".")
			continue;
		if (Part == u"..")
		{
			if (!Parts.IsEmpty() && Parts.Last() != u"..")
				Parts.Pop();
			else if (!bLenient)
				return false;
			else if (!bRooted)
				Parts.Add(Part);
			continue;
		}
		Parts.Add(Part);
	}

	std::u16string Out(Path.substr(0, Prefix));
	for (int32 I = 0; I < Parts.Num(); ++I)
	{
		if (I > 0)
			Out += u'/';
		Out += Parts[I];
	}
	if (bTrailing && !Parts.IsEmpty())
		Out += u'/';
	InPath = FString(std::move(Out));
	return true;
}
} // namespace

FString FPaths::ProjectDir()
{
	return WithTrailingSlash(FHostSettings::Get().ProjectDir);
}

FString FPaths::ProjectContentDir()
{
	return SubDir(FHostSettings::Get().ProjectContentDir, TEXT("Content/"));
}

FString FPaths::ProjectConfigDir()
{
	return SubDir(FHostSettings::Get().ProjectConfigDir, TEXT("Config/"));
}

FString FPaths::ProjectPluginsDir()
{
	return SubDir(FHostSettings::Get().ProjectPluginsDir, TEXT("Plugins/"));
}

FString FPaths::ConvertRelativePathToFull(const FString& Path)
{
	return ConvertRelativePathToFull(FString(FPlatformProcess::BaseDir()), Path);
}

FString FPaths::ConvertRelativePathToFull(const FString& BasePath, const FString& Path)
{
	FString Full = IsRelative(Path) ? Combine(BasePath, Path) : Path;
	NormalizeFilename(Full);
	Collapse(Full, true);
	return Full;
}

FString FPaths::Combine(const FString& A, const FString& B)
{
	FString Out = A;
	const bool bNeedsSeparator = !A.IsEmpty() && !IsSeparator(A[A.Len() - 1]);
	if (B.IsEmpty())
	{
		if (bNeedsSeparator)
			Out += TEXT("/");
		return Out;
	}
	if (bNeedsSeparator && B[0] != u'/')
		Out += TEXT("/");
	Out += B;
	return Out;
}

void FPaths::Split(const FString& InPath, FString& OutPath, FString& OutName, FString& OutExt)
{
	OutPath = GetPath(InPath);
	OutName = GetBaseFilename(InPath);
	OutExt = GetExtension(InPath);
}

FString FPaths::GetPath(const FString& InPath)
{
	const int32 Sep = LastSeparator(InPath);
	return Sep == INDEX_NONE ? FString() : InPath.Left(Sep);
}

FString FPaths::GetCleanFilename(const FString& InPath)
{
	return InPath.Mid(LastSeparator(InPath) + 1);
}

FString FPaths::GetBaseFilename(const FString& InPath, bool bRemovePath)
{
	const int32 Sep = LastSeparator(InPath);
	int32 Dot = INDEX_NONE;
	if (InPath.FindLastChar(u'.', Dot) && Dot < Sep)
		Dot = INDEX_NONE;
	const int32 End = Dot == INDEX_NONE ? InPath.Len() : Dot;
	const int32 Begin = bRemovePath ? Sep + 1 : 0;
	return InPath.Mid(Begin, End - Begin);
}

FString FPaths::GetExtension(const FString& InPath, bool bIncludeDot)
{
	const int32 Sep = LastSeparator(InPath);
	int32 Dot = INDEX_NONE;
	if (!InPath.FindLastChar(u'.', Dot) || Dot < Sep)
		return FString();
	return InPath.Mid(bIncludeDot ? Dot : Dot + 1);
}

void FPaths::NormalizeFilename(FString& InPath)
{
	for (TCHAR& C : InPath.Native())
		if (C == u'\\')
			C = u'/';
}

bool FPaths::CollapseRelativeDirectories(FString& InPath)
{
	return Collapse(InPath, false);
}

bool FPaths::IsRelative(const FString& InPath)
{
	if (InPath.IsEmpty())
		return true;
	const TCHAR C = InPath[0];
	if (IsSeparator(C))
		return false;
	const bool bLetter = (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
	return !(bLetter && InPath.Len() >= 2 && InPath[1] == u':');
}

bool FPaths::FileExists(const FString& InPath)
{
	return FPlatformFileManager::Get().GetPlatformFile().FileExists(*InPath);
}

bool FPaths::DirectoryExists(const FString& InPath)
{
	return FPlatformFileManager::Get().GetPlatformFile().DirectoryExists(*InPath);
}

// Path strings: the project's well-known directories, joining, splitting and
// the full form of a path. Pure string functions except where noted; all are
// thread-safe (the directory getters read FHostSettings, see there).
//
// Separators: "/" and "\" both separate path parts when splitting and
// joining; NormalizeFilename turns every "\" into "/".
//
// ProjectDir(), ProjectContentDir(), ProjectConfigDir(), ProjectPluginsDir():
// the directories of FHostSettings, each ending in "/" (added when missing).
// An empty content, config or plug-ins setting gives ProjectDir() + "Content/",
// "Config/" or "Plugins/". The default ProjectDir is relative ("../", relative
// to the executable's directory); ConvertRelativePathToFull gives the full form.
//
// Combine(A, B): A, then a "/" when A is non-empty, does not end with "/" or
// "\" and B does not start with "/" (or, when B is empty, when A is non-empty
// and does not end with a separator), then B. Nothing else is normalised:
// doubled separators and ".." stay. Combine(A, B, C, ...) = Combine(Combine(A,
// B), C, ...).
//   a + b -> a/b    a/ + b -> a/b    a + /b -> a/b    "" + b -> b    a + "" -> a/
//
// Split(Path, OutPath, OutName, OutExt): OutPath = everything before the last
// separator (empty when there is none); OutName = the file-name part (after
// that separator) up to its last "."; OutExt = the text after that "." (empty
// when the file-name part has no "."). All three are always written.
//   C:/x/y/clip.face.json -> C:/x/y, clip.face, json     noext -> "", noext, ""
// GetPath, GetCleanFilename (the file-name part), GetBaseFilename and
// GetExtension give the parts one by one. GetExtension(Path, true) keeps the
// dot; GetBaseFilename(Path, false) keeps the directory part.
//
// IsRelative: false for a path that starts with "/" or "\" or a drive letter
// and ":"; true otherwise (the empty path included).
//
// CollapseRelativeDirectories(Path): removes "." parts, resolves each ".."
// against the part before it and merges doubled separators (a leading run of
// separators and a drive prefix stay as they are; a trailing "/" stays).
// Returns false, leaving Path unchanged, when a ".." has nothing left to
// remove ("../a", "/..", "a/../..").
//
// ConvertRelativePathToFull(Path) = ConvertRelativePathToFull(BaseDir, Path)
// with the executable's directory. ConvertRelativePathToFull(BasePath, Path):
// a relative Path is first joined to BasePath (Combine); then "\" becomes
// "/", "." and ".." parts are resolved as above except that ".." at the root
// of an absolute path is dropped (and stays in front of a relative result).
// An absolute Path ignores BasePath.
//
// FileExists(Path): true when a regular file (not a directory) is there.
// DirectoryExists(Path): true when a directory is there. Both ask the
// platform file layer, so a relative path is relative to the working directory.
#pragma once

#include "Containers/UnrealString.h"

class HOST_API FPaths
{
public:
	static FString ProjectDir();
	static FString ProjectContentDir();
	static FString ProjectConfigDir();
	static FString ProjectPluginsDir();

	static FString ConvertRelativePathToFull(const FString& Path);
	static FString ConvertRelativePathToFull(const FString& BasePath, const FString& Path);

	static FString Combine(const FString& A, const FString& B);
	template <typename... TRest>
	static FString Combine(const FString& A, const FString& B, const FString& C, const TRest&... Rest)
	{
		return Combine(Combine(A, B), C, Rest...);
	}

	static void Split(const FString& InPath, FString& OutPath, FString& OutName, FString& OutExt);
	static FString GetPath(const FString& InPath);
	static FString GetCleanFilename(const FString& InPath);
	static FString GetBaseFilename(const FString& InPath, bool bRemovePath = true);
	static FString GetExtension(const FString& InPath, bool bIncludeDot = false);

	static void NormalizeFilename(FString& InPath);
	static bool CollapseRelativeDirectories(FString& InPath);
	static bool IsRelative(const FString& InPath);

	static bool FileExists(const FString& InPath);
	static bool DirectoryExists(const FString& InPath);
};

// The platform file layer: IPlatformFile (files and directories by name) and
// IFileHandle (one open file). The one in use is
// FPlatformFileManager::Get().GetPlatformFile() (HAL/PlatformFileManager.h).
//
// Names are TCHAR paths, converted to UTF-8; "\" counts as "/" as in the
// engine. A relative name is relative to the process's working directory. A
// null or empty name names nothing: queries answer false (or -1), operations
// fail. Every function is thread-safe as far as the operating system's file
// calls are; a handle is used by one thread at a time.
//
// IPlatformFile:
//  FileExists(Name)          true for a regular file (not a directory).
//  FileSize(Name)            bytes of a regular file, -1 otherwise.
//  DeleteFile(Name)          removes a file (not a directory); false on failure.
//  MoveFile(To, From)        renames From to To (note the engine's order),
//                            replacing a file at To; fails across file systems.
//  DirectoryExists(Name)     true for a directory.
//  CreateDirectory(Name)     creates one directory (its parent must exist);
//                            true when it exists afterwards, already or anew.
//  CreateDirectoryTree(Name) creates the directory and every missing parent;
//                            true when it exists afterwards.
//  DeleteDirectory(Name)     removes an empty directory.
//  OpenRead(Name)            an open handle positioned at 0, or null (missing,
//                            unreadable, or a directory).
//  OpenWrite(Name, bAppend, bAllowRead)
//                            creates the file or opens it; without bAppend an
//                            existing file is truncated (replaced), with it
//                            every write goes to the end. bAllowRead also
//                            allows Read on the handle. Parents are not
//                            created. Null on failure (a directory included).
//                            As the engine's on Linux, the handle holds the
//                            file locked for writing (flock) until it is
//                            deleted: while one handle holds it, OpenWrite of
//                            the same file (from any process or thread) is
//                            null, and nothing of it has been truncated.
//  IterateDirectory(Name, Visitor)
//                            calls Visitor.Visit(path, bIsDirectory) for each
//                            entry of the directory but "." and ".." (the
//                            path is Name/entry), until Visit returns false;
//                            false when the directory cannot be read or Visit
//                            stopped it.
// Handles returned are owned by the caller, who deletes them; deleting closes
// the file.
//
// IFileHandle:
//  Write(Src, N)  writes all N bytes (N >= 0) at the position; false if not.
//  Read(Dst, N)   reads exactly N bytes; false at a short read or an error.
//  Seek(Pos)      moves to Pos >= 0 from the start.
//  Tell()         the position, -1 on error.  Size()  bytes in the file, -1 on error.
//  Flush(bFull)   writes are unbuffered, so Flush only waits for the disk
//                 (fdatasync) when bFull; true on success.
#pragma once

#include "CoreTypes.h"

class HOST_API IFileHandle
{
public:
	virtual ~IFileHandle() = default;
	virtual int64 Tell() = 0;
	virtual bool Seek(int64 NewPosition) = 0;
	virtual bool Read(uint8* Destination, int64 BytesToRead) = 0;
	virtual bool Write(const uint8* Source, int64 BytesToWrite) = 0;
	virtual bool Flush(bool bFullFlush = false) = 0;
	virtual int64 Size() = 0;
};

class HOST_API IPlatformFile
{
public:
	virtual ~IPlatformFile() = default;
	virtual bool FileExists(const TCHAR* Filename) = 0;
	virtual int64 FileSize(const TCHAR* Filename) = 0;
	virtual bool DeleteFile(const TCHAR* Filename) = 0;
	virtual bool MoveFile(const TCHAR* To, const TCHAR* From) = 0;
	virtual bool DirectoryExists(const TCHAR* Directory) = 0;
	virtual bool CreateDirectory(const TCHAR* Directory) = 0;
	virtual bool DeleteDirectory(const TCHAR* Directory) = 0;
	virtual IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite = false) = 0;
	virtual IFileHandle* OpenWrite(const TCHAR* Filename, bool bAppend = false, bool bAllowRead = false) = 0;

	class FDirectoryVisitor
	{
	public:
		virtual ~FDirectoryVisitor() = default;
		virtual bool Visit(const TCHAR* FilenameOrDirectory, bool bIsDirectory) = 0;
	};
	virtual bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) = 0;
	// Built on DirectoryExists and CreateDirectory.
	virtual bool CreateDirectoryTree(const TCHAR* Directory);
};

#include "HAL/PlatformFileManager.h"

#include "Containers/StringConv.h"
#include "GenericPlatform/GenericPlatformFile.h"

#include "Containers/UnrealString.h"

#include <cerrno>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The native form of a name: UTF-8 with "/" separators; empty for no name.
std::string NativeName(const TCHAR* Name)
{
	if (!Name)
		return std::string();
	std::string Out = FTCHARToUTF8(Name).Get();
	for (char& C : Out)
		if (C == '\\')
			C = '/';
	return Out;
}

bool StatIs(const std::string& Path, mode_t Kind)
{
	struct stat St;
	return !Path.empty() && ::stat(Path.c_str(), &St) == 0 && (St.st_mode & S_IFMT) == Kind;
}

class FPhysicalFileHandle final : public IFileHandle
{
public:
	explicit FPhysicalFileHandle(int InFd) : Fd(InFd) {}
	~FPhysicalFileHandle() override { ::close(Fd); }
	int GetFd() const { return Fd; }
	FPhysicalFileHandle(const FPhysicalFileHandle&) = delete;
	FPhysicalFileHandle& operator=(const FPhysicalFileHandle&) = delete;

	int64 Tell() override { return int64(::lseek(Fd, 0, SEEK_CUR)); }
	bool Seek(int64 NewPosition) override { return NewPosition >= 0 && ::lseek(Fd, off_t(NewPosition), SEEK_SET) >= 0; }

	bool Read(uint8* Destination, int64 BytesToRead) override
	{
		if (BytesToRead < 0)
			return false;
		while (BytesToRead > 0)
		{
			const ssize_t N = ::read(Fd, Destination, size_t(BytesToRead));
			if (N < 0 && errno == EINTR)
				continue;
			if (N <= 0)
				return false;
			Destination += N;
			BytesToRead -= N;
		}
		return true;
	}

	bool Write(const uint8* Source, int64 BytesToWrite) override
	{
		if (BytesToWrite < 0)
			return false;
		while (BytesToWrite > 0)
		{
			const ssize_t N = ::write(Fd, Source, size_t(BytesToWrite));
			if (N < 0 && errno == EINTR)
				continue;
			if (N <= 0)
				return false;
			Source += N;
			BytesToWrite -= N;
		}
		return true;
	}

	bool Flush(bool bFullFlush) override { return !bFullFlush || ::fdatasync(Fd) == 0; }

	int64 Size() override
	{
		struct stat St;
		return ::fstat(Fd, &St) == 0 ? int64(St.st_size) : -1;
	}

private:
	int Fd;
};

class FPhysicalPlatformFile final : public IPlatformFile
{
public:
	bool FileExists(const TCHAR* Filename) override { return StatIs(NativeName(Filename), S_IFREG); }

	int64 FileSize(const TCHAR* Filename) override
	{
		const std::string Path = NativeName(Filename);
		struct stat St;
		if (Path.empty() || ::stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode))
			return -1;
		return int64(St.st_size);
	}

	bool DeleteFile(const TCHAR* Filename) override
	{
		const std::string Path = NativeName(Filename);
		return !Path.empty() && ::unlink(Path.c_str()) == 0;
	}

	bool MoveFile(const TCHAR* To, const TCHAR* From) override
	{
		const std::string Target = NativeName(To);
		const std::string Source = NativeName(From);
		return !Target.empty() && !Source.empty() && ::rename(Source.c_str(), Target.c_str()) == 0;
	}

	bool DirectoryExists(const TCHAR* Directory) override { return StatIs(NativeName(Directory), S_IFDIR); }

	bool CreateDirectory(const TCHAR* Directory) override
	{
		const std::string Path = NativeName(Directory);
		if (Path.empty())
			return false;
		return ::mkdir(Path.c_str(), 0777) == 0 || (errno == EEXIST && StatIs(Path, S_IFDIR));
	}

	bool DeleteDirectory(const TCHAR* Directory) override
	{
		const std::string Path = NativeName(Directory);
		return !Path.empty() && ::rmdir(Path.c_str()) == 0;
	}

	IFileHandle* OpenRead(const TCHAR* Filename, bool /*bAllowWrite*/) override
	{
		return Open(NativeName(Filename), O_RDONLY);
	}

	IFileHandle* OpenWrite(const TCHAR* Filename, bool bAppend, bool bAllowRead) override
	{
		// As the engine's: the file is locked for exclusive writing before it
		// is truncated, and a file another handle holds for writing is not
		// opened (the lock is gone when the handle closes).
		IFileHandle* Handle =
		    Open(NativeName(Filename), O_CREAT | (bAllowRead ? O_RDWR : O_WRONLY) | (bAppend ? O_APPEND : 0));
		if (!Handle)
			return nullptr;
		const int Fd = static_cast<FPhysicalFileHandle*>(Handle)->GetFd();
		int Locked;
		do
			Locked = ::flock(Fd, LOCK_EX | LOCK_NB);
		while (Locked != 0 && errno == EINTR);
		if ((Locked != 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) || (!bAppend && ::ftruncate(Fd, 0) != 0))
		{
			delete Handle;
			return nullptr;
		}
		return Handle;
	}

	bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) override
	{
		const std::string Path = NativeName(Directory);
		DIR* Listing = Path.empty() ? nullptr : ::opendir(Path.c_str());
		if (!Listing)
			return false;
		bool bGoOn = true;
		while (bGoOn)
		{
			const dirent* Entry = ::readdir(Listing);
			if (!Entry)
				break;
			const std::string Name = Entry->d_name;
			if (Name == "." || Name == "..")
				continue;
			const std::string Full = Path + (Path.back() == '/' ? "" : "/") + Name;
			bGoOn = Visitor.Visit(*FString(FUTF8ToTCHAR(Full.c_str()).Get()), StatIs(Full, S_IFDIR));
		}
		::closedir(Listing);
		return bGoOn;
	}

private:
	static IFileHandle* Open(const std::string& Path, int Flags)
	{
		if (Path.empty())
			return nullptr;
		int Fd;
		do
			Fd = ::open(Path.c_str(), Flags | O_CLOEXEC, 0666);
		while (Fd < 0 && errno == EINTR);
		if (Fd < 0)
			return nullptr;
		struct stat St;
		if (::fstat(Fd, &St) != 0 || S_ISDIR(St.st_mode))
		{
			::close(Fd);
			return nullptr;
		}
		return new FPhysicalFileHandle(Fd);
	}
};

FPhysicalPlatformFile& PhysicalFile()
{
	static FPhysicalPlatformFile File;
	return File;
}

} // namespace

bool IPlatformFile::CreateDirectoryTree(const TCHAR* Directory)
{
	if (!Directory || !*Directory)
		return false;
	FString Path(Directory);
	for (TCHAR& C : Path.Native())
		if (C == u'\\')
			C = u'/';
	while (Path.Len() > 1 && Path[Path.Len() - 1] == u'/')
		Path = Path.LeftChop(1);
	if (DirectoryExists(*Path))
		return true;
	// Create each missing ancestor in turn, from the outermost.
	for (int32 I = 1; I < Path.Len(); ++I)
	{
		if (Path[I] != u'/' || Path[I - 1] == u'/')
			continue;
		const FString Parent = Path.Left(I);
		if (!DirectoryExists(*Parent) && !CreateDirectory(*Parent))
			return false;
	}
	return CreateDirectory(*Path);
}

FPlatformFileManager& FPlatformFileManager::Get()
{
	static FPlatformFileManager Manager;
	return Manager;
}

IPlatformFile& FPlatformFileManager::GetPlatformFile()
{
	return PhysicalFile();
}

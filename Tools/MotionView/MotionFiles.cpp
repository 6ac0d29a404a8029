#include "MotionFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool WriteAll(int Fd, const unsigned char* Data, size_t Size)
{
	while (Size > 0)
	{
		const ssize_t N = ::write(Fd, Data, Size);
		if (N < 0 && errno == EINTR)
			continue;
		if (N <= 0)
			return false;
		Data += N;
		Size -= size_t(N);
	}
	return true;
}

// The file a save replaces: through symbolic links to their final target,
// so that a link stays a link and its target gets the new content. A
// dangling link resolves to the name it points at. Relative link texts are
// taken from the link's directory. At most 40 links are followed.
std::string ResolveLinks(std::string Path)
{
	for (int Hop = 0; Hop < 40; ++Hop)
	{
		struct stat St;
		if (::lstat(Path.c_str(), &St) != 0 || !S_ISLNK(St.st_mode))
			return Path;
		char Buffer[4096];
		const ssize_t N = ::readlink(Path.c_str(), Buffer, sizeof(Buffer) - 1);
		if (N <= 0)
			return Path;
		const std::string Link(Buffer, size_t(N));
		if (Link[0] == '/')
		{
			Path = Link;
			continue;
		}
		const size_t Slash = Path.rfind('/');
		Path = (Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1)) + Link;
	}
	return Path;
}

// Flushes a directory's entries to the disk; false when it cannot.
bool SyncDirectory(const std::string& Dir)
{
	const int Fd = ::open(Dir.empty() ? "." : Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (Fd < 0)
		return false;
	const bool bOk = ::fsync(Fd) == 0;
	::close(Fd);
	return bOk;
}

// Writes Size bytes to Path through a temporary file in its folder and a
// rename (see the header for what it keeps of the file it replaces).
bool SaveBytesAtomically(const unsigned char* Data, size_t Size, const std::string& Path)
{
	if (Path.empty())
		return false;
	const std::string Target = ResolveLinks(Path);
	const size_t Slash = Target.rfind('/');
	const std::string Dir = Slash == std::string::npos ? std::string() : Target.substr(0, Slash + 1);
	const std::string Name = Slash == std::string::npos ? Target : Target.substr(Slash + 1);
	if (Name.empty())
		return false;
	// The file replaced: only a regular one, only where writing it in place
	// would have been allowed; its permission bits and owner carry over.
	struct stat Old;
	const bool bReplaces = ::stat(Target.c_str(), &Old) == 0;
	if (bReplaces && (!S_ISREG(Old.st_mode) || ::access(Target.c_str(), W_OK) != 0))
		return false;

	// A short name, so that a target name near the length limit still works.
	static std::atomic<unsigned> Counter{0};
	std::string Temp;
	int Fd = -1;
	for (int Attempt = 0; Attempt < 100 && Fd < 0; ++Attempt)
	{
		Temp = Dir + ".kelsave-" + std::to_string(::getpid()) + "-" + std::to_string(Counter.fetch_add(1)) + ".tmp";
		Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
		if (Fd < 0 && errno != EEXIST && errno != EINTR)
			return false;
	}
	if (Fd < 0)
		return false;
	bool bOk = true;
	if (bReplaces)
	{
		// Owner first: changing it may clear set-id bits that the mode restores.
		[[maybe_unused]] const int Ignored = ::fchown(Fd, Old.st_uid, Old.st_gid);
		bOk = ::fchmod(Fd, Old.st_mode & 07777) == 0;
	}
	bOk = bOk && WriteAll(Fd, Data, Size);
	// The data is on the disk before the name points at it.
	bOk = bOk && ::fsync(Fd) == 0;
	bOk = (::close(Fd) == 0) && bOk;
	bOk = bOk && ::rename(Temp.c_str(), Target.c_str()) == 0;
	if (!bOk)
	{
		::unlink(Temp.c_str());
		return false;
	}
	// And the new name itself.
	return SyncDirectory(Dir);
}

} // namespace

namespace KelMotionView
{
bool WriteTextFile(const std::string& Path, const std::string& Bytes, std::string& Error)
{
	Error = "cannot write " + Path;
	const std::filesystem::path Folder = std::filesystem::path(Path).parent_path();
	std::error_code Ignored;
	if (!Folder.empty() && !std::filesystem::is_directory(Folder, Ignored))
	{
		Error += ": no such folder";
		return false;
	}
	// The save renames a new file over the path: a directory, a device or a
	// FIFO there (or a link to one) is refused, not replaced.
	const std::filesystem::file_status Target = std::filesystem::status(Path, Ignored);
	if (std::filesystem::exists(Target) && !std::filesystem::is_regular_file(Target))
	{
		Error += ": not a regular file";
		return false;
	}
	if (Bytes.size() > size_t(std::numeric_limits<int>::max()))
	{
		Error += ": more than 2 GiB";
		return false;
	}
	errno = 0;
	if (!SaveBytesAtomically(reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size(), Path))
	{
		if (errno != 0)
			Error += std::string(": ") + std::strerror(errno);
		return false;
	}
	Error.clear();
	return true;
}

bool ReadWholeFile(const std::string& Path, std::string& Bytes, std::string& Error)
{
	// Opening without waiting: a FIFO opened for reading would wait for a
	// writer. Nothing is read before the descriptor is known to be a file.
	int Fd;
	do
		Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	while (Fd < 0 && errno == EINTR);
	if (Fd < 0)
	{
		Error = "cannot open " + Path + ": " + std::strerror(errno);
		return false;
	}
	struct stat Info;
	if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
	{
		::close(Fd);
		Error = Path + ": not a regular file";
		return false;
	}
	::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
	std::string Out;
	Out.reserve(size_t(Info.st_size));
	char Buffer[65536];
	for (;;)
	{
		const ssize_t N = ::read(Fd, Buffer, sizeof(Buffer));
		if (N < 0 && errno == EINTR)
			continue;
		if (N < 0)
		{
			::close(Fd);
			Error = "cannot read " + Path;
			return false;
		}
		if (N == 0)
			break;
		Out.append(Buffer, size_t(N));
	}
	::close(Fd);
	Bytes = std::move(Out);
	return true;
}
} // namespace KelMotionView

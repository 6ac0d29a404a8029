#include "MotionFiles.h"

#include "Misc/FileHelper.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
	if (Bytes.size() > size_t(std::numeric_limits<int32>::max()))
	{
		Error += ": more than 2 GiB";
		return false;
	}
	const TArray<uint8> Array(reinterpret_cast<const uint8*>(Bytes.data()), int32(Bytes.size()));
	errno = 0;
	if (!FFileHelper::SaveArrayToFile(Array, *FString::FromUtf8(Path)))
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

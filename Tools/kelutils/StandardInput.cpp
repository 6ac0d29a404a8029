#include "StandardInput.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

FStandardInput::~FStandardInput()
{
	if (!Dir.empty())
	{
		std::error_code Ignored;
		std::filesystem::remove_all(Dir, Ignored);
	}
}

bool FStandardInput::Read(std::string& Error)
{
	if (bRead)
		return true;
	char Chunk[1 << 16];
	for (;;)
	{
		const ssize_t Got = ::read(STDIN_FILENO, Chunk, sizeof Chunk);
		if (Got == 0)
			break;
		if (Got < 0)
		{
			if (errno == EINTR)
				continue;
			Error = std::string("cannot read standard input: ") + std::strerror(errno);
			return false;
		}
		Text.append(Chunk, size_t(Got));
	}
	bRead = true;
	return true;
}

std::string FStandardInput::CopyPath(std::string& Error)
{
	if (!Copy.empty())
		return Copy;
	if (!Read(Error))
		return {};
	std::error_code Failure;
	std::string Pattern = (std::filesystem::temp_directory_path(Failure) / "kelutils-stdin-XXXXXX").string();
	if (Failure || !mkdtemp(Pattern.data()))
	{
		Error = "cannot make a temporary copy of standard input";
		return {};
	}
	Dir = Pattern;
	const std::string Path = Dir + "/stdin";
	const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
	bool bWritten = Fd >= 0;
	for (size_t Done = 0; bWritten && Done < Text.size();)
	{
		const ssize_t Wrote = ::write(Fd, Text.data() + Done, Text.size() - Done);
		if (Wrote < 0 && errno == EINTR)
			continue;
		bWritten = Wrote > 0;
		Done += bWritten ? size_t(Wrote) : 0;
	}
	if (Fd >= 0 && ::close(Fd) != 0)
		bWritten = false;
	if (!bWritten)
	{
		Error = "cannot make a temporary copy of standard input";
		return {};
	}
	Copy = Path;
	return Copy;
}

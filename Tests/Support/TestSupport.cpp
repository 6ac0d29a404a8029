#include "Support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace KelTest
{
FScopedTempDir::FScopedTempDir(bool bEnter)
{
	std::string Pattern = (std::filesystem::temp_directory_path() / "kel-test-XXXXXX").string();
	char* Made = ::mkdtemp(Pattern.data());
	if (!Made)
		throw std::runtime_error("mkdtemp failed");
	Dir = Made;
	if (bEnter)
	{
		PreviousWorkingDir = std::filesystem::current_path().string();
		std::filesystem::current_path(Dir);
	}
}

FScopedTempDir::~FScopedTempDir()
{
	std::error_code Ignored;
	if (!PreviousWorkingDir.empty())
		std::filesystem::current_path(PreviousWorkingDir, Ignored);
	std::filesystem::remove_all(Dir, Ignored);
}

std::string ReadFileBytes(const std::string& Path)
{
	std::ifstream In(Path, std::ios::binary);
	std::ostringstream S;
	S << In.rdbuf();
	return S.str();
}

void WriteFileBytes(const std::string& Path, const std::string& Bytes)
{
	std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
	Out.write(Bytes.data(), std::streamsize(Bytes.size()));
}

bool PathExists(const std::string& Path)
{
	return std::filesystem::exists(Path);
}
} // namespace KelTest

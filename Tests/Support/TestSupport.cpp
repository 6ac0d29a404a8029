#include "Support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <csignal>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace KelTest
{
FScopedFileSizeLimit::FScopedFileSizeLimit(uint64 Bytes)
{
	PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
	rlimit Limit{};
	if (::getrlimit(RLIMIT_FSIZE, &Limit) != 0)
		throw std::runtime_error("getrlimit failed");
	PreviousCur = Limit.rlim_cur;
	PreviousMax = Limit.rlim_max;
	Limit.rlim_cur = rlim_t(Bytes);
	if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0)
		throw std::runtime_error("setrlimit failed");
}

FScopedFileSizeLimit::~FScopedFileSizeLimit()
{
	rlimit Limit{};
	Limit.rlim_cur = rlim_t(PreviousCur);
	Limit.rlim_max = rlim_t(PreviousMax);
	::setrlimit(RLIMIT_FSIZE, &Limit);
	std::signal(SIGXFSZ, PreviousHandler);
}

FGuardedBytes::FGuardedBytes(std::string_view Bytes) : Length(Bytes.size())
{
	const size_t Page = size_t(::sysconf(_SC_PAGESIZE));
	const size_t DataPages = (Length + Page - 1) / Page;
	MapBytes = (DataPages + 1) * Page;
	Map = ::mmap(nullptr, MapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (Map == MAP_FAILED)
		throw std::runtime_error("mmap failed");
	char* const Guard = static_cast<char*>(Map) + DataPages * Page;
	if (::mprotect(Guard, Page, PROT_NONE) != 0)
		throw std::runtime_error("mprotect failed");
	char* const Start = Guard - Length;
	if (Length)
		std::memcpy(Start, Bytes.data(), Length);
	Data = Start;
}

FGuardedBytes::~FGuardedBytes()
{
	::munmap(Map, MapBytes);
}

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

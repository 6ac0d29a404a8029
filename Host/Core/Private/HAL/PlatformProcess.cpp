#include "HAL/PlatformProcess.h"

#include "Containers/StringConv.h"

#include "Logging/LogMacros.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

namespace
{
FString ComputeBaseDir()
{
	std::string Exe(PATH_MAX, '\0');
	const ssize_t N = ::readlink("/proc/self/exe", Exe.data(), Exe.size());
	if (N > 0 && size_t(N) < Exe.size())
	{
		Exe.resize(size_t(N));
		const size_t Slash = Exe.rfind('/');
		if (Slash != std::string::npos)
			return FString::FromUtf8(Exe.substr(0, Slash + 1));
	}
	std::string Cwd(PATH_MAX, '\0');
	if (::getcwd(Cwd.data(), Cwd.size()))
	{
		Cwd.resize(std::char_traits<char>::length(Cwd.c_str()));
		if (Cwd.empty() || Cwd.back() != '/')
			Cwd += '/';
		return FString::FromUtf8(Cwd);
	}
	return FString(TEXT("/"));
}
} // namespace

const TCHAR* FPlatformProcess::BaseDir()
{
	static const FString Dir = ComputeBaseDir();
	return *Dir;
}

void* FPlatformProcess::GetDllHandle(const TCHAR* Filename)
{
	if (!Filename || !*Filename)
		return nullptr;
	void* Handle = ::dlopen(TCHAR_TO_UTF8(Filename), RTLD_LAZY | RTLD_LOCAL);
	if (!Handle)
	{
		const char* Reason = ::dlerror();
		UE_LOG(LogHost, Log, TEXT("Cannot load library %s: %s"), Filename, *FString(Reason ? Reason : "unknown"));
	}
	return Handle;
}

void FPlatformProcess::FreeDllHandle(void* DllHandle)
{
	if (DllHandle)
		::dlclose(DllHandle);
}

void* FPlatformProcess::GetDllExport(void* DllHandle, const TCHAR* ProcName)
{
	if (!DllHandle || !ProcName)
		return nullptr;
	return ::dlsym(DllHandle, TCHAR_TO_UTF8(ProcName));
}

void FPlatformProcess::Sleep(float Seconds)
{
	if (!(Seconds > 0.0f))
	{
		::sched_yield();
		return;
	}
	const double Clamped = Seconds > 1e9f ? 1e9 : double(Seconds);
	const double Whole = std::floor(Clamped);
	timespec Left{time_t(Whole), long((Clamped - Whole) * 1e9)};
	while (::nanosleep(&Left, &Left) != 0 && errno == EINTR)
	{
	}
}

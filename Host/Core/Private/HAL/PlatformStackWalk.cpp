#include "HAL/PlatformStackWalk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <string>

#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

namespace
{
char* GDebugInfoPath = nullptr; // the default search path

// Debug files are looked up by build id only: the standard lookup may ask a
// debuginfod server over the network when the environment names one.
const Dwfl_Callbacks GCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_build_id_find_debuginfo,
    nullptr,
    &GDebugInfoPath,
};

class FSymbolSession
{
public:
	~FSymbolSession()
	{
		if (Session)
			dwfl_end(Session);
	}

	std::mutex Mutex;

	// The module holding Address; reports the process's modules again once
	// per capture when none does (a library loaded since the last report).
	Dwfl_Module* FindModule(Dwarf_Addr Address, bool& bRefreshed)
	{
		if (!Session)
		{
			Session = dwfl_begin(&GCallbacks);
			if (!Session)
				return nullptr;
			Report();
			bRefreshed = true;
		}
		Dwfl_Module* Module = dwfl_addrmodule(Session, Address);
		if (!Module && !bRefreshed)
		{
			Report();
			bRefreshed = true;
			Module = dwfl_addrmodule(Session, Address);
		}
		return Module;
	}

private:
	void Report()
	{
		dwfl_report_begin(Session);
		dwfl_linux_proc_report(Session, ::getpid());
		dwfl_report_end(Session, nullptr, nullptr);
	}

	Dwfl* Session = nullptr;
};

FSymbolSession& Symbols()
{
	static FSymbolSession S;
	return S;
}

// The readable form of a symbol name, without a symbol version ("@@GLIBC_2.34").
FString Demangle(const char* Symbol)
{
	const std::string Name(Symbol, std::strcspn(Symbol, "@"));
	int Status = 0;
	std::unique_ptr<char, decltype(&std::free)> Plain(abi::__cxa_demangle(Name.c_str(), nullptr, nullptr, &Status),
	                                                  &std::free);
	return FString(Status == 0 && Plain ? Plain.get() : Name.c_str());
}

// Copies Text into a name field, cut to fit and NUL-terminated.
template <size_t N> void CopyName(ANSICHAR (&Field)[N], const std::string& Text)
{
	const size_t Count = Text.size() < N - 1 ? Text.size() : N - 1;
	std::memcpy(Field, Text.data(), Count);
	Field[Count] = '\0';
}

void Symbolize(uint64 ProgramCounter, bool& bRefreshed, FProgramCounterSymbolInfo& Out)
{
	Out = FProgramCounterSymbolInfo();
	Out.ProgramCounter = ProgramCounter;
	// A return address may lie past the end of its call's function (after a
	// call that never returns), so the call instruction itself is looked up.
	const Dwarf_Addr Address = ProgramCounter > 0 ? Dwarf_Addr(ProgramCounter - 1) : 0;
	Dwfl_Module* Module = Symbols().FindModule(Address, bRefreshed);
	if (Module)
	{
		const char* ModuleName =
		    dwfl_module_info(Module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
		if (ModuleName)
			CopyName(Out.ModuleName, ModuleName);
		if (const char* Symbol = dwfl_module_addrname(Module, Address))
			CopyName(Out.FunctionName, Demangle(Symbol).ToUtf8());
		if (Dwfl_Line* Line = dwfl_module_getsrc(Module, Address))
		{
			int LineNumber = 0;
			if (const char* File = dwfl_lineinfo(Line, nullptr, &LineNumber, nullptr, nullptr, nullptr))
			{
				CopyName(Out.Filename, File);
				Out.LineNumber = LineNumber;
			}
		}
	}
	if (Out.FunctionName[0] == '\0')
		std::snprintf(Out.FunctionName, sizeof(Out.FunctionName), "0x%llx",
		              static_cast<unsigned long long>(ProgramCounter));
}
} // namespace

__attribute__((noinline)) TArray<FProgramCounterSymbolInfo>
FPlatformStackWalk::GetStack(int32 IgnoreCount, int32 MaxDepth, void* /*Context*/)
{
	TArray<FProgramCounterSymbolInfo> Frames;
	if (MaxDepth <= 0)
		return Frames;
	// The capture's own frames (GetStack, and a sanitizer's wrapper of
	// backtrace when there is one) end where the caller's return address
	// appears; a few spare slots cover them.
	constexpr int32 MaxFrames = 512;
	constexpr int32 OwnFramesSlack = 8;
	const int32 Ignore = IgnoreCount > 0 ? (IgnoreCount < MaxFrames ? IgnoreCount : MaxFrames) : 0;
	const int64 Total = int64(OwnFramesSlack) + Ignore + int64(MaxDepth);
	const int32 Wanted = Total < MaxFrames + OwnFramesSlack ? int32(Total) : MaxFrames + OwnFramesSlack;
	void* Addresses[MaxFrames + OwnFramesSlack];
	const int32 Captured = ::backtrace(Addresses, Wanted);
	void* const CallerReturn = __builtin_return_address(0);
	int32 First = 1;
	for (int32 I = 0; I < Captured && I < OwnFramesSlack; ++I)
		if (Addresses[I] == CallerReturn)
		{
			First = I;
			break;
		}
	const int64 Begin = int64(First) + Ignore;
	const int64 End = Begin + MaxDepth < Captured ? Begin + MaxDepth : Captured;
	if (Begin >= End)
		return Frames;
	FSymbolSession& S = Symbols();
	std::lock_guard Lock(S.Mutex);
	bool bRefreshed = false;
	Frames.Reserve(int32(End - Begin));
	for (int32 I = int32(Begin); I < int32(End); ++I)
		Symbolize(uint64(reinterpret_cast<uintptr_t>(Addresses[I])), bRefreshed, Frames.Emplace_GetRef());
	return Frames;
}

#include "Logging/LogMacros.h"

#include "CoreGlobals.h"

#include <cstdio>
#include <cstdlib>

DEFINE_LOG_CATEGORY(LogTemp)
DEFINE_LOG_CATEGORY(LogJson)
DEFINE_LOG_CATEGORY(LogHost)

namespace
{
std::mutex& CategoryMutex()
{
	static std::mutex M;
	return M;
}
TArray<FLogCategoryBase*>& Categories()
{
	static TArray<FLogCategoryBase*> List;
	return List;
}
} // namespace

const TCHAR* ELogVerbosity::ToString(Type Verbosity)
{
	switch (Verbosity)
	{
	case NoLogging:
		return TEXT("NoLogging");
	case Fatal:
		return TEXT("Fatal");
	case Error:
		return TEXT("Error");
	case Warning:
		return TEXT("Warning");
	case Display:
		return TEXT("Display");
	case Log:
		return TEXT("Log");
	case Verbose:
		return TEXT("Verbose");
	default:
		return TEXT("VeryVerbose");
	}
}

FLogCategoryBase::FLogCategoryBase(const TCHAR* InName, ELogVerbosity::Type InDefault,
                                   ELogVerbosity::Type InCompileTime)
    : Name(InName), Verbosity(InDefault), CompileTimeVerbosity(InCompileTime)
{
	std::lock_guard Lock(CategoryMutex());
	Categories().Add(this);
}

FLogCategoryBase::~FLogCategoryBase()
{
	std::lock_guard Lock(CategoryMutex());
	Categories().Remove(this);
}

void FLogCategoryBase::SetVerbosity(ELogVerbosity::Type NewVerbosity)
{
	Verbosity = NewVerbosity > CompileTimeVerbosity ? CompileTimeVerbosity : NewVerbosity;
}

FLogCategoryBase* FindLogCategory(const FString& Name)
{
	std::lock_guard Lock(CategoryMutex());
	for (FLogCategoryBase* C : Categories())
		if (C->GetCategoryName() == FName(Name))
			return C;
	return nullptr;
}

FOutputDeviceRedirector& FOutputDeviceRedirector::Get()
{
	static FOutputDeviceRedirector Instance;
	return Instance;
}

void FOutputDeviceRedirector::AddOutputDevice(FOutputDevice* Device)
{
	std::lock_guard Lock(Mutex);
	Devices.AddUnique(Device);
}

void FOutputDeviceRedirector::RemoveOutputDevice(FOutputDevice* Device)
{
	std::lock_guard Lock(Mutex);
	Devices.Remove(Device);
}

void FOutputDeviceRedirector::SetConsoleEnabled(bool bEnabled)
{
	std::lock_guard Lock(Mutex);
	bConsole = bEnabled;
}

void FOutputDeviceRedirector::Serialize(const FString& Text, ELogVerbosity::Type Verbosity, const FName& Category)
{
	std::lock_guard Lock(Mutex);
	if (bConsole)
	{
		const std::string Line = Category.ToString().ToUtf8() + ": " +
		                         FString(ELogVerbosity::ToString(Verbosity)).ToUtf8() + ": " + Text.ToUtf8() + "\n";
		std::fwrite(Line.data(), 1, Line.size(), stderr);
	}
	for (FOutputDevice* D : Devices)
		D->Serialize(Text, Verbosity, Category);
	if (Verbosity == ELogVerbosity::Fatal)
	{
		std::fflush(stderr);
		std::abort();
	}
}

FLogCapture::FLogCapture()
{
	GLog->AddOutputDevice(this);
}

FLogCapture::~FLogCapture()
{
	GLog->RemoveOutputDevice(this);
}

void FLogCapture::Serialize(const FString& Text, ELogVerbosity::Type Verbosity, const FName& Category)
{
	std::lock_guard Lock(Mutex);
	Captured.Add({Category.ToString(), Verbosity, Text});
}

TArray<FCapturedLogLine> FLogCapture::Lines() const
{
	std::lock_guard Lock(Mutex);
	return Captured;
}

TArray<FString> FLogCapture::Texts(const FString& Category) const
{
	std::lock_guard Lock(Mutex);
	TArray<FString> Out;
	for (const auto& L : Captured)
		if (L.Category.Equals(Category, ESearchCase::IgnoreCase))
			Out.Add(L.Text);
	return Out;
}

void FLogCapture::Clear()
{
	std::lock_guard Lock(Mutex);
	Captured.Empty();
}

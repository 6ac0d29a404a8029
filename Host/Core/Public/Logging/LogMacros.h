// Engine log: categories, verbosity and output devices.
//
// A category has a compile-time verbosity (lines above it are compiled out)
// and a run-time verbosity (initially its default). UE_LOG(Category,
// Verbosity, TEXT("format"), args...) formats and writes its line only when
// the line's verbosity is at or below both; a suppressed line evaluates
// neither its format nor its arguments.
//
// Lines go to every registered output device, under a lock, in the order
// they are written. The console device (stderr, "Category: Verbosity: text")
// is registered at start. Devices may be used from any thread.
//
// Host extensions (KEL_HOST_EXTENSIONS, not seen by engine modules):
// FLogCapture, a device that records lines for tests; FindLogCategory;
// SetConsoleEnabled; the host's own category LogHost.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Logging/LogVerbosity.h"
#include "Misc/OutputDevice.h"

#include <functional>
#include <mutex>

class HOST_API FLogCategoryBase
{
public:
	FLogCategoryBase(const TCHAR* InName, ELogVerbosity::Type InDefault, ELogVerbosity::Type InCompileTime);
	~FLogCategoryBase();
	FLogCategoryBase(const FLogCategoryBase&) = delete;
	FLogCategoryBase& operator=(const FLogCategoryBase&) = delete;

	const FName& GetCategoryName() const { return Name; }
	ELogVerbosity::Type GetVerbosity() const { return Verbosity; }
	// Clamped to the compile-time verbosity.
	void SetVerbosity(ELogVerbosity::Type NewVerbosity);
	bool IsSuppressed(ELogVerbosity::Type LineVerbosity) const { return LineVerbosity > Verbosity; }

private:
	FName Name;
	ELogVerbosity::Type Verbosity;
	ELogVerbosity::Type CompileTimeVerbosity;
};

template <ELogVerbosity::Type Default, ELogVerbosity::Type CompileTime> class FLogCategory : public FLogCategoryBase
{
public:
	static constexpr ELogVerbosity::Type CompileTimeVerbosity = CompileTime;
	explicit FLogCategory(const TCHAR* InName) : FLogCategoryBase(InName, Default, CompileTime) {}
};

#if defined(KEL_HOST_EXTENSIONS)
// Finds a category by name (case-insensitive); null when none is registered.
HOST_API FLogCategoryBase* FindLogCategory(const FString& Name);
#endif

// The global log: the set of output devices lines are sent to. It is an
// output device itself; GLog (CoreGlobals.h) points at it.
class HOST_API FOutputDeviceRedirector : public FOutputDevice
{
public:
	static FOutputDeviceRedirector& Get();
	void AddOutputDevice(FOutputDevice* Device);
	void RemoveOutputDevice(FOutputDevice* Device);
	void Serialize(const FString& Text, ELogVerbosity::Type Verbosity, const FName& Category) override;
#if defined(KEL_HOST_EXTENSIONS)
	// Turns the console device on or off (tests and tools that print their own output).
	void SetConsoleEnabled(bool bEnabled);
#endif

private:
	std::mutex Mutex;
	TArray<FOutputDevice*> Devices;
	bool bConsole = true;
};

#if defined(KEL_HOST_EXTENSIONS)
// One captured log line.
struct FCapturedLogLine
{
	FString Category;
	ELogVerbosity::Type Verbosity;
	FString Text;
};

// Records every line written while it lives.
class HOST_API FLogCapture : public FOutputDevice
{
public:
	FLogCapture();
	~FLogCapture() override;
	void Serialize(const FString& Text, ELogVerbosity::Type Verbosity, const FName& Category) override;
	TArray<FCapturedLogLine> Lines() const;
	// Lines of one category, text only.
	TArray<FString> Texts(const FString& Category) const;
	void Clear();

private:
	mutable std::mutex Mutex;
	TArray<FCapturedLogLine> Captured;
};
#endif

#define DECLARE_LOG_CATEGORY_EXTERN(CategoryName, DefaultVerbosity, CompileTimeVerbosity)                              \
	extern struct FLogCategory##CategoryName                                                                           \
	    : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity>                    \
	{                                                                                                                  \
		FLogCategory##CategoryName() : FLogCategory(TEXT(#CategoryName)) {}                                            \
	} CategoryName;

#define DEFINE_LOG_CATEGORY(CategoryName) FLogCategory##CategoryName CategoryName;

#define UE_LOG(CategoryName, Verbosity, ...)                                                                           \
	do                                                                                                                 \
	{                                                                                                                  \
		if constexpr (ELogVerbosity::Verbosity <= decltype(CategoryName)::CompileTimeVerbosity)                        \
		{                                                                                                              \
			if (!(CategoryName).IsSuppressed(ELogVerbosity::Verbosity))                                                \
			{                                                                                                          \
				FOutputDeviceRedirector::Get().Serialize(FString::Printf(__VA_ARGS__), ELogVerbosity::Verbosity,       \
				                                         (CategoryName).GetCategoryName());                            \
			}                                                                                                          \
		}                                                                                                              \
	} while (0)

// Category of the JSON layer's notes on missing or mistyped members.
DECLARE_LOG_CATEGORY_EXTERN(LogJson, Log, All)
#if defined(KEL_HOST_EXTENSIONS)
// Category of the host's own notes (settings, modules, HTTP).
DECLARE_LOG_CATEGORY_EXTERN(LogHost, Log, All)
#endif

/*
 * Formats log lines and, by the mode fixed at construction, writes them at once, queues them under
 * a mutex or drops them.
 */
#include "LogFilter.h"

#include <cstdio>

namespace
{
std::string ConsoleLine(const FString& Text, ELogVerbosity::Type Verbosity, const FName& Category)
{
	return Category.ToString().ToUtf8() + ": " + FString(ELogVerbosity::ToString(Verbosity)).ToUtf8() + ": " +
	       Text.ToUtf8() + "\n";
}
} // namespace

FLogFilter::FLogFilter(ELogShow InShow) : Show(InShow)
{
	GLog->SetConsoleEnabled(false);
	GLog->AddOutputDevice(this);
}

FLogFilter::~FLogFilter()
{
	GLog->RemoveOutputDevice(this);
	GLog->SetConsoleEnabled(true);
}

void FLogFilter::Serialize(const FString& Text, ELogVerbosity::Type Verbosity, const FName& Category)
{
	if (Show == ELogShow::Everything)
	{
		const std::string Line = ConsoleLine(Text, Verbosity, Category);
		std::fwrite(Line.data(), 1, Line.size(), stderr);
		return;
	}
	// Smaller values are more severe: Error (2) is held, Display (4) is dropped.
	if (Show == ELogShow::FailedSteps && Verbosity <= ELogVerbosity::Warning)
	{
		std::lock_guard Lock(Mutex);
		Held.push_back(ConsoleLine(Text, Verbosity, Category));
	}
}

void FLogFilter::BeginStep()
{
	std::lock_guard Lock(Mutex);
	Held.clear();
}

void FLogFilter::ShowHeld()
{
	// Swapped out under the lock and written after it, so logging threads do not wait on these
	// writes.
	std::vector<std::string> Lines;
	{
		std::lock_guard Lock(Mutex);
		Lines.swap(Held);
	}
	if (Lines.empty())
		return;
	// Earlier stdout text goes out before these lines.
	std::fflush(stdout);
	for (const std::string& Line : Lines)
		std::fwrite(Line.data(), 1, Line.size(), stderr);
}

#include "Progress.h"

#include <chrono>
#include <cstdio>

#include <unistd.h>

FProgress::FProgress(const std::string& Command, const std::string& What, double AfterSeconds)
{
	if (!isatty(STDERR_FILENO))
		return;
	Thread = std::thread(&FProgress::Run, this, "kelutils " + Command + ": " + What, AfterSeconds);
}

FProgress::~FProgress()
{
	if (!Thread.joinable())
		return;
	{
		std::lock_guard Lock(Mutex);
		bDone = true;
	}
	Wake.notify_one();
	Thread.join();
}

void FProgress::Run(std::string Label, double AfterSeconds)
{
	using Clock = std::chrono::steady_clock;
	const Clock::time_point Start = Clock::now();
	std::unique_lock Lock(Mutex);
	if (Wake.wait_until(
	        Lock, Start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(AfterSeconds)),
	        [this] { return bDone; }))
		return;
	static const char Bars[] = "|/-\\";
	for (int Turn = 0;; ++Turn)
	{
		const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
		std::fprintf(stderr, "\r%s %c %.0f s", Label.c_str(), Bars[Turn % 4], Seconds);
		std::fflush(stderr);
		if (Wake.wait_for(Lock, std::chrono::milliseconds(250), [this] { return bDone; }))
			break;
	}
	// Clear the line: carriage return, erase to its end.
	std::fputs("\r\033[K", stderr);
	std::fflush(stderr);
}

// FProgress: a sign of life on stderr while a command works on something
// large. Shown only when stderr is a terminal, and only once the work has
// taken AfterSeconds: one line, "kelutils <command>: <what> ... 3 s" with a
// turning bar, redrawn four times a second in place; the line is cleared
// when the object goes, so what the command prints afterwards reads as it
// would without it. Nothing at all is written when stderr is not a
// terminal (a pipe, a file, a test).
//
// A thread of its own waits and draws; the thread doing the work only makes
// and destroys the object. Nothing else may write to stderr meanwhile (the
// commands that use it report their errors after the work).
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FProgress
{
public:
	FProgress(const std::string& Command, const std::string& What, double AfterSeconds = 1.0);
	~FProgress();
	FProgress(const FProgress&) = delete;
	FProgress& operator=(const FProgress&) = delete;

private:
	void Run(std::string Label, double AfterSeconds);

	std::mutex Mutex;
	std::condition_variable Wake;
	bool bDone = false;
	std::thread Thread;
};

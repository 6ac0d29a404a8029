// Runs the kelutils binary of this build as a child process, to its end:
// arguments, optional standard input and extra environment assignments in;
// exit code, standard output and standard error out.
#pragma once

#include "Support/TestSupport.h"

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace KelUtilsTest
{
inline std::string Quote(const std::string& Arg)
{
	std::string Quoted = "'";
	for (const char C : Arg)
		Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
	return Quoted + "'";
}

struct FToolResult
{
	int Code = -1;
	std::string Out;
	std::string Err;
};

// Env holds NAME=value assignments; Stdin is what the tool reads (empty:
// /dev/null).
inline FToolResult RunKelUtils(const std::vector<std::string>& Args, const std::string& Stdin = {},
                               const std::vector<std::string>& Env = {})
{
	KelTest::FScopedTempDir Dir;
	std::string Command = "env";
	for (const std::string& Assignment : Env)
		Command += " " + Quote(Assignment);
	Command += " " + Quote(KEL_BIN_DIR "/kelutils");
	for (const std::string& Arg : Args)
		Command += " " + Quote(Arg);
	if (Stdin.empty())
		Command += " </dev/null";
	else
	{
		KelTest::WriteFileBytes(Dir / "in", Stdin);
		Command += " <" + Quote(Dir / "in");
	}
	Command += " >" + Quote(Dir / "out") + " 2>" + Quote(Dir / "err");
	const int Status = std::system(Command.c_str());
	FToolResult Result;
	Result.Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
	Result.Out = KelTest::ReadFileBytes(Dir / "out");
	Result.Err = KelTest::ReadFileBytes(Dir / "err");
	return Result;
}
} // namespace KelUtilsTest

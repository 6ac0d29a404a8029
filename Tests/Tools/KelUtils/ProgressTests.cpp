// The progress line of long work: on a terminal only, after about a second,
// cleared before the command's own output. Standard input kept open makes
// "reading standard input" the long work here.
#include "MotionGen.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace
{
// Reads what the terminal got until Wanted appears or TimeoutSeconds pass
// (Wanted empty: until the other side closes).
void ReadTerminal(int Master, std::string& Into, const std::string& Wanted, double TimeoutSeconds)
{
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
	while (std::chrono::steady_clock::now() < Deadline)
	{
		if (!Wanted.empty() && Into.find(Wanted) != std::string::npos)
			return;
		pollfd P{Master, POLLIN, 0};
		if (poll(&P, 1, 100) <= 0)
			continue;
		char Buffer[4096];
		const ssize_t Got = read(Master, Buffer, sizeof Buffer);
		if (Got <= 0)
			return; // EIO: the child has gone
		Into.append(Buffer, size_t(Got));
	}
}
} // namespace

TEST(ProgressTest, AProgressLineShowsOnATerminalAndIsClearedBeforeTheOutput)
{
	KelTest::FScopedTempDir Dir;
	const std::string OutPath = Dir / "out";
	int Input[2];
	ASSERT_EQ(pipe(Input), 0);
	int Master = -1;
	const pid_t Pid = forkpty(&Master, nullptr, nullptr, nullptr);
	ASSERT_GE(Pid, 0);
	if (Pid == 0)
	{
		// stderr stays the terminal; stdin is the pipe, stdout a file.
		const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (Out < 0 || dup2(Input[0], STDIN_FILENO) < 0 || dup2(Out, STDOUT_FILENO) < 0)
			_exit(127);
		close(Input[0]);
		close(Input[1]);
		execl(KEL_BIN_DIR "/kelutils", "kelutils", "inspect", "-", static_cast<char*>(nullptr));
		_exit(127);
	}
	close(Input[0]);
	std::string Terminal;
	ReadTerminal(Master, Terminal, "kelutils inspect: reading standard input", 30.0);
	EXPECT_NE(Terminal.find("kelutils inspect: reading standard input"), std::string::npos) << Terminal;

	KelMotionGen::FOptions Motion;
	Motion.Frames = 30;
	const std::string Body = KelMotionGen::BodyWhole(Motion);
	EXPECT_EQ(write(Input[1], Body.data(), Body.size()), ssize_t(Body.size()));
	close(Input[1]);
	ReadTerminal(Master, Terminal, "", 30.0);
	int Status = 0;
	waitpid(Pid, &Status, 0);
	close(Master);
	EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status << "\n" << Terminal;
	// The line was taken back: it ends with a carriage return and an erase.
	EXPECT_EQ(Terminal.substr(Terminal.size() >= 4 ? Terminal.size() - 4 : 0), "\r\033[K") << Terminal;
	EXPECT_NE(KelTest::ReadFileBytes(OutPath).find("result     OK"), std::string::npos);
}

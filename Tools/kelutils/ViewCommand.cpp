// kelutils view <body.json> [--face face.json] [--audio speech.wav]
//               [--port N] [--no-open]:
// the motion in the browser. A loopback web server (KelViewer's
// ViewServer.h, on 127.0.0.1 only) serves the viewer's page, the three.js
// files it imports (from <bin>/../share/kelutils/viewer) and the documents
// given, with the body as binary glTF made in memory; it prints the page's
// URL, opens it in the desktop's browser when there is one (a display and
// xdg-open; not with --no-open) and serves until Ctrl-C (SIGINT) or
// SIGTERM, then exits 0. One document may be "-": it is read from standard
// input. Exit 1 when a document cannot be read or is not a motion of its
// kind, or the port cannot be bound; 2 for a wrong command line (more than
// one "-" included).
//
// RunViewer is also what kelutils demo --view calls with the motion it
// fetched.
#include "CommandErrors.h"
#include "KelUtilsCommand.h"
#include "StandardInput.h"

#include "ViewServer.h"

#include "Modules/ModuleManager.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace
{
// Opens Url with xdg-open, without a shell, when a desktop is at hand; the
// child's id, or 0. It is not waited for (xdg-open may stay until the
// browser closes): the caller reaps it. It gets Mask as its signal mask (the
// viewer's own blocks the signals it waits for) and a process group of its
// own, so that Ctrl-C in the terminal stops the viewer, not the browser.
pid_t OpenInBrowser(const std::string& Url, const sigset_t& Mask)
{
	if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
	{
		std::printf("No desktop display here; open the URL in a browser.\n");
		return 0;
	}
	std::string Program = "xdg-open";
	std::string Target = Url;
	char* Argv[] = {Program.data(), Target.data(), nullptr};
	posix_spawnattr_t Attributes;
	posix_spawnattr_init(&Attributes);
	posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
	posix_spawnattr_setsigmask(&Attributes, &Mask);
	posix_spawnattr_setpgroup(&Attributes, 0);
	pid_t Child = 0;
	const int Failed = posix_spawnp(&Child, "xdg-open", nullptr, &Attributes, Argv, environ);
	posix_spawnattr_destroy(&Attributes);
	if (Failed != 0)
	{
		std::printf("xdg-open is not at hand; open the URL in a browser.\n");
		return 0;
	}
	return Child;
}

class FViewCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub =
		    App.add_subcommand("view", "Shows a motion in the browser: figure, face, audio, timeline and findings");
		Sub->add_option("body", Options.BodyPath, "A body motion document (whole or frame form)")->required();
		Sub->add_option("--face", Options.FacePath, "A face motion document whose weights are shown as bars");
		Sub->add_option("--audio", Options.AudioPath, "A WAV file played in step with the motion");
		Sub->add_option("--port", Options.Port, "Port on 127.0.0.1 (0: any free port)")
		    ->transform(CLI::Range(0, 65535))
		    ->capture_default_str();
		Sub->add_flag("--no-open", Options.bNoOpen, "Print the URL without opening a browser");
		return Sub;
	}

	int Run() override { return RunViewer(Options); }

private:
	FKelViewOptions Options;
};
} // namespace

int RunViewer(const FKelViewOptions& Options)
{
	KelViewer::FViewInputs Inputs;
	Inputs.BodyPath = Options.BodyPath;
	Inputs.FacePath = Options.FacePath;
	Inputs.AudioPath = Options.AudioPath;
	Inputs.PageDir = FModuleManager::GetExecutableDirectory().ToUtf8() + "/../share/kelutils/viewer";
	std::string Error;

	// One of the documents may come on standard input ("-"), read into a
	// private copy; errors name it "-".
	FStandardInput Stdin;
	std::string StdinCopy;
	int32 FromStdin = 0;
	for (std::string* Path : {&Inputs.BodyPath, &Inputs.FacePath, &Inputs.AudioPath})
		if (IsStandardInput(*Path))
		{
			if (++FromStdin > 1)
			{
				PrintCommandError("view", "only one document can come from standard input ('-')");
				return 2;
			}
			StdinCopy = Stdin.CopyPath(Error);
			if (StdinCopy.empty())
			{
				PrintCommandError("view", Error);
				return 1;
			}
			*Path = StdinCopy;
		}

	KelViewer::FViewSite Site;
	if (!KelViewer::BuildViewSite(Inputs, Site, Error))
	{
		for (size_t At; !StdinCopy.empty() && (At = Error.find(StdinCopy)) != std::string::npos;)
			Error.replace(At, StdinCopy.size(), StandardInputName);
		PrintCommandError("view", Error);
		return 1;
	}

	// Ctrl-C and SIGTERM are taken by sigwait below, not by a handler: block
	// them before the server's threads start, so that those inherit the mask.
	sigset_t Stop;
	sigemptyset(&Stop);
	sigaddset(&Stop, SIGINT);
	sigaddset(&Stop, SIGTERM);
	sigset_t Previous;
	pthread_sigmask(SIG_BLOCK, &Stop, &Previous);

	KelViewer::FViewServer Server(Site);
	if (!Server.Start(Options.Port, Error))
	{
		pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
		PrintCommandError("view", Error);
		return 1;
	}
	std::printf("Viewer at %s (Ctrl-C stops it)\n", Server.Url().c_str());
	std::fflush(stdout);
	pid_t Opener = 0;
	if (!Options.bNoOpen)
	{
		Opener = OpenInBrowser(Server.Url(), Previous);
		std::fflush(stdout);
	}
	int Signal = 0;
	sigwait(&Stop, &Signal);
	Server.Stop();
	if (Opener > 0)
		waitpid(Opener, nullptr, WNOHANG);
	pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
	std::printf("Viewer stopped.\n");
	return 0;
}

std::unique_ptr<FKelUtilsCommand> MakeViewCommand()
{
	return std::make_unique<FViewCommand>();
}

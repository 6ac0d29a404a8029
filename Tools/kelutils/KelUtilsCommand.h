// The subcommands of kelutils. Each subcommand is one FKelUtilsCommand made
// by its factory below; main() adds every one of them to the command line
// and runs the one chosen. A new subcommand is one more source file with
// its factory, and one more line in MakeKelUtilsCommands.
//
// Output: what a subcommand produces goes to stdout (JSON where it says so);
// engine log lines and errors go to stderr, errors as "kelutils <command>:
// ..." (CommandErrors.h). Exit codes: 0 success, 1 the work failed or found
// faults (an error was reported), 2 the command line was wrong. Where a
// subcommand reads a document, "-" reads it from standard input
// (StandardInput.h); long work shows a progress line on a terminal
// (Progress.h).
#pragma once

#include "CoreMinimal.h"

// CLI11 has members named check, which the host's check() macro would eat.
#pragma push_macro("check")
#undef check
#include <CLI/CLI.hpp>
#pragma pop_macro("check")

#include <memory>
#include <string>
#include <vector>

class FKelUtilsCommand
{
public:
	virtual ~FKelUtilsCommand() = default;
	// Adds the subcommand with its options to App; returns it.
	virtual CLI::App* Setup(CLI::App& App) = 0;
	// Runs the parsed subcommand with the module loaded; the exit code.
	virtual int Run() = 0;
};

std::unique_ptr<FKelUtilsCommand> MakeListCommand();
std::unique_ptr<FKelUtilsCommand> MakeCallCommand();
std::unique_ptr<FKelUtilsCommand> MakeRunCommand();
std::unique_ptr<FKelUtilsCommand> MakeInspectCommand();
std::unique_ptr<FKelUtilsCommand> MakePlotCommand();
std::unique_ptr<FKelUtilsCommand> MakeExportCommand();
std::unique_ptr<FKelUtilsCommand> MakeServeCommand();
std::unique_ptr<FKelUtilsCommand> MakeDemoCommand();
std::unique_ptr<FKelUtilsCommand> MakeSpeakCommand();
std::unique_ptr<FKelUtilsCommand> MakeViewCommand();
std::unique_ptr<FKelUtilsCommand> MakeProfileCommand();
std::unique_ptr<FKelUtilsCommand> MakePlayCommand();

// kelutils view (ViewCommand.cpp), also run by kelutils demo --view: serves
// the motion's viewer on 127.0.0.1 until Ctrl-C; the exit code.
struct FKelViewOptions
{
	std::string BodyPath;
	std::string FacePath;
	std::string AudioPath;
	int Port = 0;
	bool bNoOpen = false;
};
int RunViewer(const FKelViewOptions& Options);

// Every subcommand, in the order --help lists them.
std::vector<std::unique_ptr<FKelUtilsCommand>> MakeKelUtilsCommands();

// Loads the module through the host's module manager (its library beside
// the executable). False, with the reason on stderr (as an error of
// Command), when it cannot.
bool LoadKelUtilsModule(const std::string& Command);

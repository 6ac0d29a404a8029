// kelutils inspect <document|-> [--audio speech.wav] [--json]: a report on
// one motion document: its form, frames and duration, the bones or curves
// against the skeleton tables, and every fault found (KelMotionView's
// MotionInspect.h says what is checked). "-" reads the document from
// standard input. Exit code 1 when an error is found (the document's
// result line then goes to stderr too, as "kelutils inspect: FAILED: ...");
// a file that cannot be read gets no report, only its reason (with --json
// the report still comes, holding that error, for the tools that read it).
#include "CommandErrors.h"
#include "KelUtilsCommand.h"
#include "Progress.h"
#include "StandardInput.h"

#include "MotionFiles.h"
#include "MotionView.h"

#include <iostream>

namespace
{
class FInspectCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = App.add_subcommand(
		    "inspect", "Reports on a motion document: form, frames, bones or curves, and the faults found");
		Sub->add_option("document", Path, "A body or face motion document (any form; '-': standard input)")->required();
		Sub->add_option("--audio", AudioPath, "A WAV file whose duration is held against the motion's");
		Sub->add_flag("--json", bJson, "One JSON object for tools instead of the text for people");
		return Sub;
	}

	int Run() override
	{
		KelMotionView::FInspectOptions Options;
		Options.AudioPath = AudioPath;
		KelMotionView::FInspectReport Report;
		if (IsStandardInput(Path))
		{
			FStandardInput Stdin;
			std::string Error;
			bool bRead = false;
			{
				// A slow pipe is work too.
				FProgress Reading("inspect", "reading standard input");
				bRead = Stdin.Read(Error);
			}
			if (!bRead)
			{
				PrintCommandError("inspect", Error);
				return 1;
			}
			FProgress Progress("inspect", "inspecting standard input");
			Report = KelMotionView::Inspect(Stdin.Bytes(), StandardInputName, Options);
		}
		else
		{
			std::string Bytes;
			std::string Error;
			if (!KelMotionView::ReadWholeFile(Path, Bytes, Error) && !bJson)
			{
				// Nothing to report on: the reason alone.
				PrintCommandError("inspect", Error);
				return 1;
			}
			FProgress Progress("inspect", "inspecting " + Path);
			Report = Error.empty() ? KelMotionView::Inspect(Bytes, Path, Options)
			                       : KelMotionView::InspectFile(Path, Options);
		}
		std::cout << (bJson ? KelMotionView::ReportJson(Report) : KelMotionView::ReportText(Report)) << std::flush;
		if (Report.ExitStatus() != 0)
		{
			const std::string Text = KelMotionView::ReportText(Report);
			const size_t Result = Text.rfind("FAILED:");
			PrintCommandError("inspect",
			                  Result == std::string::npos
			                      ? Report.File + ": faults found"
			                      : Report.File + ": " + Text.substr(Result, Text.find('\n', Result) - Result));
		}
		return Report.ExitStatus();
	}

private:
	std::string Path;
	std::string AudioPath;
	bool bJson = false;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeInspectCommand()
{
	return std::make_unique<FInspectCommand>();
}

// kelutils inspect <document> [--audio speech.wav] [--json]: a report on
// one motion document: its form, frames and duration, the bones or curves
// against the skeleton tables, and every fault found (KelMotionView's
// MotionInspect.h says what is checked). Exit code 1 when an error is found.
#include "KelUtilsCommand.h"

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
		Sub->add_option("document", Args.Path, "A body or face motion document (any form)")->required();
		Sub->add_option("--audio", Args.AudioPath, "A WAV file whose duration is held against the motion's");
		Sub->add_flag("--json", Args.bJson, "One JSON object for tools instead of the text for people");
		return Sub;
	}

	int Run() override { return KelMotionView::RunInspect(Args, std::cout, std::cerr); }

private:
	KelMotionView::FInspectArgs Args;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeInspectCommand()
{
	return std::make_unique<FInspectCommand>();
}

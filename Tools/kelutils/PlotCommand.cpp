// kelutils plot <document|-> -o chart.png|chart.svg [--width W] [--height H]:
// a chart of the motion: a face motion's curves in percent over time, a
// body motion's bone rotation angles over time, the busiest named. "-"
// reads the document from standard input.
#include "AsciiCase.h"
#include "CommandErrors.h"
#include "KelUtilsCommand.h"
#include "Progress.h"
#include "StandardInput.h"

#include "MotionView.h"

#include <iostream>
#include <sstream>

namespace
{
class FPlotCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = App.add_subcommand("plot", "Draws a motion document as a chart (PNG or SVG)");
		Sub->add_option("document", Args.Path, "A body or face motion document (any form; '-': standard input)")
		    ->required();
		// The chart's kind and size are the command line's to get right (exit 2).
		Sub->add_option("-o,--output", Args.Output, "The chart to write: .png or .svg")
		    ->required()
		    ->transform(CLI::Validator(
		        [](std::string& Path) -> std::string
		        {
			        const std::string Name = KelToolsText::AsciiLowered(Path);
			        const auto EndsWith = [&Name](const std::string& End) {
				        return Name.size() > End.size() && Name.compare(Name.size() - End.size(), End.size(), End) == 0;
			        };
			        return EndsWith(".png") || EndsWith(".svg") ? "" : "a chart is written as .png or .svg";
		        },
		        ""));
		Sub->add_option("--width", Args.Width, "Width in pixels (at least 320)")
		    ->capture_default_str()
		    ->transform(CLI::Range(320, 32767));
		Sub->add_option("--height", Args.Height, "Height in pixels (at least 200)")
		    ->capture_default_str()
		    ->transform(CLI::Range(200, 32767));
		return Sub;
	}

	int Run() override
	{
		FCommandErrors Err("plot");
		FStandardInput Stdin;
		if (IsStandardInput(Args.Path))
		{
			std::string Error;
			Args.Path = Stdin.CopyPath(Error);
			if (Args.Path.empty())
			{
				Err << Error << '\n';
				return 1;
			}
			Err.ShowAs(Args.Path, StandardInputName);
		}
		// What it prints waits for the end of the work and its progress line.
		std::ostringstream Out;
		int Code = 0;
		{
			FProgress Progress("plot", "drawing " + Args.Output);
			Code = KelMotionView::RunPlot(Args, Out, Err);
		}
		std::cout << Out.str() << std::flush;
		// The process ends next: its font caches go now, for leak checkers.
		KelMotionView::ReleaseChartCaches();
		return Code;
	}

private:
	KelMotionView::FPlotArgs Args;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakePlotCommand()
{
	return std::make_unique<FPlotCommand>();
}

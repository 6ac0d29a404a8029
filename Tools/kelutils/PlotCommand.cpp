// kelutils plot <document> -o chart.png|chart.svg [--width W] [--height H]:
// a chart of the motion: a face motion's curves in percent over time, a
// body motion's bone rotation angles over time, the busiest named.
#include "KelUtilsCommand.h"

#include "MotionView.h"

#include <iostream>

namespace
{
class FPlotCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = App.add_subcommand("plot", "Draws a motion document as a chart (PNG or SVG)");
		Sub->add_option("document", Args.Path, "A body or face motion document (any form)")->required();
		Sub->add_option("-o,--output", Args.Output, "The chart to write: .png or .svg")->required();
		Sub->add_option("--width", Args.Width, "Width in pixels (at least 320)")->capture_default_str();
		Sub->add_option("--height", Args.Height, "Height in pixels (at least 200)")->capture_default_str();
		return Sub;
	}

	int Run() override
	{
		const int Code = KelMotionView::RunPlot(Args, std::cout, std::cerr);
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

// kelutils list [--json]: the whole script surface.
#include "KelUtilsCommand.h"
#include "SurfaceText.h"

#include <cstdio>

namespace
{
class FListCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub =
		    App.add_subcommand("list", "Lists every class, function, event, enum and struct of the surface");
		// Parsing writes bJson through this reference, so the command must outlive App.parse; main
		// keeps it in Commands.
		Sub->add_flag("--json", bJson, "One JSON object for tools instead of the text for people");
		return Sub;
	}

	int Run() override
	{
		// main has loaded the module by now, so Run does not load it itself.
		const FScriptRegistry& Registry = FScriptRegistry::Get();
		if (bJson)
		{
			FJsonText Out;
			WriteSurfaceJson(Out, Registry);
			std::fputs(Out.GetText().c_str(), stdout);
			// Only the JSON gets a newline here; the plain text is written as returned.
			std::fputc('\n', stdout);
		}
		else
			std::fputs(DescribeSurfaceText(Registry).c_str(), stdout);
		return 0;
	}

private:
	bool bJson = false;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeListCommand()
{
	return std::make_unique<FListCommand>();
}

// kelutils run [--quiet|--verbose] <script.lua|-> [args]: runs a script
// against the surface, with the engine loop driven from the script
// (Host.Tick, Host.RunUntil); "-" reads the script from standard input.
// Every error, the script's own or a listener's, is printed to stderr as
// "kelutils run: <chunk>:<line>: <message>" with its traceback; the exit
// code is 1 when there was any. The engine log: see LogFilter.h (by default
// the module's warnings show only when the script fails).
#include "CommandErrors.h"
#include "KelUtilsCommand.h"
#include "LogFilter.h"
#include "StandardInput.h"

#include "Harness/LuaScriptHost.h"
#include "UObject/Object.h"

#include <cstdio>

namespace
{
class FRunCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = SubApp = App.add_subcommand("run", "Runs a Lua script against the surface");
		CLI::Option* Quiet = Sub->add_flag("--quiet", bQuiet, "Show none of the engine log");
		Sub->add_flag("--verbose", bVerbose, "Show the whole engine log as it is written")->excludes(Quiet);
		Sub->add_option("script", ScriptPath, "The Lua script ('-': read it from standard input)")->required();
		Sub->add_option("args", Args, "Arguments handed to the script as ... and arg");
		// Everything after the script belongs to the script, dashes included.
		Sub->prefix_command();
		return Sub;
	}

	int Run() override
	{
		for (const std::string& Extra : Sub()->remaining())
			Args.push_back(Extra);
		FStandardInput Stdin;
		if (IsStandardInput(ScriptPath))
			if (std::string Error; !Stdin.Read(Error))
			{
				PrintCommandError("run", Error);
				return 1;
			}
		int32 Errors = 0;
		{
			FLogFilter Log(bQuiet ? ELogShow::Nothing : bVerbose ? ELogShow::Everything : ELogShow::FailedSteps);
			FLuaScriptHost Host;
			Host.SetErrorHandler(
			    [&Log](const FString& Message)
			    {
				    Log.ShowHeld();
				    PrintCommandError("run", Message.ToUtf8());
			    });
			TArray<FString> ScriptArgs;
			for (const std::string& Arg : Args)
				ScriptArgs.Add(FString::FromUtf8(Arg));
			if (IsStandardInput(ScriptPath))
				Host.RunString(FString::FromUtf8(Stdin.Bytes()), TEXT("=stdin"), ScriptArgs);
			else
				Host.RunFile(FString::FromUtf8(ScriptPath), ScriptArgs);
			Errors = Host.GetErrorCount();
			// Objects the script released go while the module's code is loaded.
			CollectGarbage();
		}
		CollectGarbage();
		return Errors == 0 ? 0 : 1;
	}

private:
	CLI::App* Sub() const { return SubApp; }

	CLI::App* SubApp = nullptr;
	std::string ScriptPath;
	std::vector<std::string> Args;
	bool bQuiet = false;
	bool bVerbose = false;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeRunCommand()
{
	return std::make_unique<FRunCommand>();
}

// kelutils run <script.lua> [args]: runs a script against the surface, with
// the engine loop driven from the script (Host.Tick, Host.RunUntil). Every
// error, the script's own or a listener's, is printed to stderr; the exit
// code is 1 when there was any.
#include "KelUtilsCommand.h"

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
		Sub->add_option("script", ScriptPath, "The Lua script")->required();
		Sub->add_option("args", Args, "Arguments handed to the script as ... and arg");
		// Everything after the script belongs to the script, dashes included.
		Sub->prefix_command();
		return Sub;
	}

	int Run() override
	{
		for (const std::string& Extra : Sub()->remaining())
			Args.push_back(Extra);
		int32 Errors = 0;
		{
			FLuaScriptHost Host;
			Host.SetErrorHandler([](const FString& Message)
			                     { std::fprintf(stderr, "%s\n", Message.ToUtf8().c_str()); });
			TArray<FString> ScriptArgs;
			for (const std::string& Arg : Args)
				ScriptArgs.Add(FString::FromUtf8(Arg));
			Host.RunFile(FString::FromUtf8(ScriptPath), ScriptArgs);
			Errors = Host.GetErrorCount();
		}
		// Objects the script released go while the module's code is loaded.
		CollectGarbage();
		return Errors == 0 ? 0 : 1;
	}

private:
	CLI::App* Sub() const { return SubApp; }

	CLI::App* SubApp = nullptr;
	std::string ScriptPath;
	std::vector<std::string> Args;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeRunCommand()
{
	return std::make_unique<FRunCommand>();
}

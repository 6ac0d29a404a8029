// kelutils: the command-line face of the module's script surface.
#include "KelUtilsCommand.h"

#include "Modules/ModuleManager.h"

#include <cstdio>

std::vector<std::unique_ptr<FKelUtilsCommand>> MakeKelUtilsCommands()
{
	std::vector<std::unique_ptr<FKelUtilsCommand>> Commands;
	Commands.push_back(MakeListCommand());
	Commands.push_back(MakeCallCommand());
	Commands.push_back(MakeRunCommand());
	Commands.push_back(MakeInspectCommand());
	Commands.push_back(MakePlotCommand());
	Commands.push_back(MakeExportCommand());
	Commands.push_back(MakeServeCommand());
	Commands.push_back(MakeDemoCommand());
	Commands.push_back(MakeSpeakCommand());
	return Commands;
}

bool LoadKelUtilsModule()
{
	if (FModuleManager::Get().LoadModule(TEXT("KelUtilsTools")))
		return true;
	std::fprintf(stderr, "kelutils: the KelUtilsTools module could not be loaded from %s\n",
	             FModuleManager::GetExecutableDirectory().ToUtf8().c_str());
	return false;
}

int main(int argc, char** argv)
{
	CLI::App App{
	    "kelutils: lists, calls and scripts the KelUtilsTools script surface; inspects, plots and exports motions"};
	App.require_subcommand(1);
	std::vector<std::unique_ptr<FKelUtilsCommand>> Commands = MakeKelUtilsCommands();
	std::vector<CLI::App*> Subcommands;
	for (const auto& Command : Commands)
		Subcommands.push_back(Command->Setup(App));
	try
	{
		App.parse(argc, argv);
	}
	catch (const CLI::ParseError& Error)
	{
		const int Code = App.exit(Error);
		return Code == 0 ? 0 : 2;
	}
	for (size_t Index = 0; Index < Commands.size(); ++Index)
		if (Subcommands[Index]->parsed())
		{
			if (!LoadKelUtilsModule())
				return 1;
			return Commands[Index]->Run();
		}
	return 2;
}

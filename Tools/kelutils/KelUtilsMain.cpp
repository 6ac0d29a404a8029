// kelutils: the command-line face of the module's script surface.
//
// The command line's manners, shared by every subcommand: usage shows
// "kelutils", not the binary's path; --version prints "kelutils <version>";
// a mistyped command or option is answered with the nearest one ("did you
// mean"); errors go to stderr as "kelutils <command>: ..."; exit codes are
// 0 done, 1 the work failed or found faults, 2 the command line was wrong;
// "kelutils help [command]" is --help's other spelling; an option another
// excludes says so after its description.
#include "CommandErrors.h"
#include "KelUtilsCommand.h"
#include "ServiceHostEnvironment.h"
#include "Suggest.h"

#include "Modules/ModuleManager.h"

#include <cstdio>
#include <string>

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
	Commands.push_back(MakeViewCommand());
	Commands.push_back(MakeProfileCommand());
	Commands.push_back(MakePlayCommand());
	return Commands;
}

bool LoadKelUtilsModule(const std::string& Command)
{
	if (FModuleManager::Get().LoadModule(TEXT("KelUtilsTools")))
		return true;
	PrintCommandError(Command, "the KelUtilsTools module could not be loaded from " +
	                               FModuleManager::GetExecutableDirectory().ToUtf8());
	return false;
}

namespace
{
std::string Quoted(const std::string& S)
{
	return "'" + S + "'";
}

std::string DidYouMean(const std::string& Nearest)
{
	return Nearest.empty() ? std::string() : "; did you mean " + Quoted(Nearest) + "?";
}

// The long and short spellings of every option of Sub ("--json", "-o").
std::vector<std::string> OptionSpellings(const CLI::App& Sub)
{
	std::vector<std::string> Out;
	for (const CLI::Option* Option : Sub.get_options())
	{
		for (const std::string& Name : Option->get_lnames())
			Out.push_back("--" + Name);
		for (const std::string& Name : Option->get_snames())
			Out.push_back("-" + Name);
	}
	return Out;
}

// The nearest of Spellings to a mistyped option; a single letter ("-v")
// is first taken for the one long option that begins with it ("--version").
std::string NearestOption(const std::string& Arg, const std::vector<std::string>& Spellings)
{
	if (Arg.size() == 2 && Arg[0] == '-')
	{
		std::string Only;
		int Count = 0;
		for (const std::string& Spelling : Spellings)
			if (Spelling.size() > 3 && Spelling.compare(0, 3, "--" + Arg.substr(1)) == 0)
			{
				Only = Spelling;
				++Count;
			}
		if (Count == 1)
			return Only;
	}
	return NearestChoice(Arg, Spellings);
}

// The options among argv[First, End) that Sub does not have, each with the
// nearest it has.
std::string DescribeUnknownOptions(const CLI::App& Sub, int First, int End, char** argv)
{
	std::string Message;
	for (int I = First; I < End; ++I)
	{
		std::string Arg = argv[I];
		if (Arg == "--")
			break;
		if (Arg.size() < 2 || Arg[0] != '-' || (Arg[1] >= '0' && Arg[1] <= '9'))
			continue;
		Arg = Arg.substr(0, Arg.find('='));
		if (Arg.size() > 2 && Arg[1] != '-')
			Arg = Arg.substr(0, 2); // -ofile: the option -o with its value
		if (Sub.get_option_no_throw(Arg))
			continue;
		Message += (Message.empty() ? "" : "\n") + std::string("unknown option ") + Quoted(Arg) +
		           DidYouMean(NearestOption(Arg, OptionSpellings(Sub)));
	}
	return Message;
}

// Help without "Excludes: --verbose" between an option's name and its
// description: the exclusion follows the description instead.
class FHelpFormatter final : public CLI::Formatter
{
public:
	std::string make_option_opts(const CLI::Option* Option) const override
	{
		if (Option->get_excludes().empty())
			return CLI::Formatter::make_option_opts(Option);
		std::string Opts = CLI::Formatter::make_option_opts(Option);
		return Opts.substr(0, Opts.find(" " + get_label("Excludes") + ":"));
	}
	std::string make_option_desc(const CLI::Option* Option) const override
	{
		std::string Desc = Option->get_description();
		std::string Others;
		for (const CLI::Option* Other : Option->get_excludes())
			Others += (Others.empty() ? "" : ", ") + Other->get_name();
		return Others.empty() ? Desc : Desc + " (not with " + Others + ")";
	}
};

int UsageError(const std::string& Command, const std::string& Message)
{
	PrintCommandError(Command, Message);
	std::fprintf(stderr, "Run 'kelutils %s%s--help' for more information.\n", Command.c_str(),
	             Command.empty() ? "" : " ");
	return 2;
}
} // namespace

int main(int argc, char** argv)
{
	CLI::App App{
	    "kelutils: lists, calls and scripts the KelUtilsTools script surface; inspects, plots and exports motions",
	    "kelutils"};
	App.set_version_flag("--version", "kelutils " KEL_UTILS_VERSION, "Print the version and exit");
	App.formatter(std::make_shared<FHelpFormatter>());
	// Every command's help ends with the exit codes (commands take their
	// footer from the tool when they are added); where "-" is taken, its
	// option says so.
	const std::string ExitCodes =
	    "Exit codes: 0 done, 1 the work failed or found faults, 2 the command line was wrong.";
	App.footer(ExitCodes);
	std::vector<std::unique_ptr<FKelUtilsCommand>> Commands = MakeKelUtilsCommands();
	std::vector<CLI::App*> Subcommands;
	std::vector<std::string> Names;
	for (const auto& Command : Commands)
	{
		Subcommands.push_back(Command->Setup(App));
		Names.push_back(Subcommands.back()->get_name());
	}
	App.footer(ExitCodes + "\nA document's path may be '-': it is read from standard input.");

	// "kelutils help [command]": kelutils [command] --help.
	std::vector<char*> Args(argv, argv + argc);
	std::string HelpFlag = "--help";
	if (argc >= 2 && std::string(argv[1]) == "help")
	{
		Args.erase(Args.begin() + 1);
		Args.push_back(HelpFlag.data());
		argc = int(Args.size());
		argv = Args.data();
	}

	// The command word: the first argument that is not an option (the
	// top level's options take no value).
	int CommandAt = 0;
	for (int I = 1; I < argc && CommandAt == 0; ++I)
		if (argv[I][0] != '-')
			CommandAt = I;
	const std::string Word = CommandAt ? argv[CommandAt] : "";
	CLI::App* Chosen = nullptr;
	for (CLI::App* Sub : Subcommands)
		if (CommandAt && Sub->check_name(Word))
			Chosen = Sub;
	if (CommandAt && !Chosen)
		return UsageError("", Quoted(Word) + " is not a kelutils command" + DidYouMean(NearestChoice(Word, Names)));

	// A command that hands everything after its first word on (run) would
	// take a mistyped option of its own for the script's: those come first.
	if (Chosen && Chosen->get_prefix_command())
	{
		int End = CommandAt + 1;
		while (End < argc && argv[End][0] == '-' && argv[End][1] != '\0')
			++End;
		if (const std::string Unknown = DescribeUnknownOptions(*Chosen, CommandAt + 1, End, argv); !Unknown.empty())
			return UsageError(Word, Unknown);
	}

	try
	{
		App.parse(argc, argv);
	}
	catch (const CLI::ParseError& Error)
	{
		if (Error.get_exit_code() == 0) // --help, --help-all, --version
			return App.exit(Error);
		const std::string Command = Chosen ? Word : "";
		// A mistyped option comes first, whatever else is wrong: "--ouput"
		// is the cause of "--output is required". The command's own options
		// after its word, the tool's before it.
		const std::string Unknown = Chosen ? DescribeUnknownOptions(*Chosen, CommandAt + 1, argc, argv)
		                                   : DescribeUnknownOptions(App, 1, argc, argv);
		if (!Unknown.empty())
			return UsageError(Command, Unknown);
		return UsageError(Command, Error.what());
	}
	if (!Chosen)
	{
		std::string List;
		for (const std::string& Name : Names)
			List += (List.empty() ? "" : ", ") + Name;
		return UsageError("", "a command is required: " + List);
	}
	for (size_t Index = 0; Index < Commands.size(); ++Index)
		if (Subcommands[Index] == Chosen)
		{
			if (!LoadKelUtilsModule(Word))
				return 1;
			ApplyServiceHostEnvironment();
			return Commands[Index]->Run();
		}
	return 2;
}

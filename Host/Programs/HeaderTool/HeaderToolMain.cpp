// KelHeaderTool: the host's header tool, run by the build for a module.
//
//   KelHeaderTool --module <Module> --root <source root>
//                 --include-out <dir> --source-out <dir>
//                 [--reflected=Stem,Stem,...] -- <header>...
//
// Exit codes: 0 generated (or already up to date), 1 refused (every refusal
// on stderr as "File(Line): Error: message"; nothing is written), 2 a bad
// command line or an output that cannot be written.
#include "HeaderTool.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

int main(int Argc, char** Argv)
{
	CLI::App App("Reads a module's reflected headers and writes their generated headers and script registration");
	KelHeaderTool::FHeaderToolOptions Options;
	std::string IncludeDir;
	std::string SourceDir;
	std::string Root;
	std::string Reflected;
	std::vector<std::string> Headers;
	App.add_option("--module", Options.ModuleName, "The module's name (the registration's owner)")->required();
	App.add_option("--root", Root, "File ids are the headers' paths from this folder")->required();
	App.add_option("--include-out", IncludeDir, "Folder of the .generated.h files")->required();
	App.add_option("--source-out", SourceDir, "Folder of the .gen.cpp files")->required();
	CLI::Option* ReflectedOption = App.add_option(
	    "--reflected", Reflected, "Stems of the headers the build expects generated files of, separated by ','");
	App.add_option("headers", Headers, "The module's public headers")->required();
	CLI11_PARSE(App, Argc, Argv);

	Options.Root = Root;
	for (const std::string& Header : Headers)
		Options.Headers.emplace_back(Header);
	if (ReflectedOption->count() > 0)
	{
		Options.ExpectedReflected.emplace();
		for (size_t Start = 0; Start <= Reflected.size();)
		{
			const size_t End = std::min(Reflected.find(',', Start), Reflected.size());
			if (End > Start)
				Options.ExpectedReflected->push_back(Reflected.substr(Start, End - Start));
			Start = End + 1;
		}
	}

	const KelHeaderTool::FHeaderToolResult Result = KelHeaderTool::RunHeaderTool(Options);
	for (const KelHeaderTool::FDiagnostic& Error : Result.Errors)
		std::fprintf(stderr, "%s\n", Error.Format().c_str());
	if (!Result.Succeeded())
		return 1;
	std::string WriteError;
	if (!KelHeaderTool::WriteGeneratedFiles(Result.Files, IncludeDir, SourceDir, WriteError))
	{
		std::fprintf(stderr, "KelHeaderTool: %s\n", WriteError.c_str());
		return 2;
	}
	return 0;
}

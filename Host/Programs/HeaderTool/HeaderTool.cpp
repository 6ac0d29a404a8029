#include "HeaderTool.h"

#include "HeaderParser.h"
#include "ModuleChecks.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace KelHeaderTool
{
namespace
{
bool ReadWholeFile(const std::filesystem::path& Path, std::string& Out)
{
	std::ifstream In(Path, std::ios::binary);
	if (!In)
		return false;
	std::ostringstream Buffer;
	Buffer << In.rdbuf();
	Out = Buffer.str();
	return !In.bad();
}

bool Expected(const FHeaderToolOptions& Options, const std::string& Stem)
{
	return !Options.ExpectedReflected || std::find(Options.ExpectedReflected->begin(), Options.ExpectedReflected->end(),
	                                               Stem) != Options.ExpectedReflected->end();
}

// The files of a header the build expects generated files of although it
// declares no reflected types.
void AddEmptyFiles(const FHeaderDecl& H, std::vector<FGeneratedFile>& Files)
{
	Files.push_back({H.Stem + ".generated.h", true,
	                 "// " + H.Stem + ".generated.h: " + H.Stem +
	                     ".h declares no reflected types. Written by the header tool; do not edit.\n"});
	Files.push_back({H.Stem + ".gen.cpp", false,
	                 "// " + H.Stem + ".gen.cpp: " + H.Stem +
	                     ".h declares no reflected types. Written by the header tool; do not edit.\n"});
}
} // namespace

FHeaderToolResult RunHeaderTool(const FHeaderToolOptions& Options)
{
	FHeaderToolResult Result;
	for (const std::filesystem::path& Path : Options.Headers)
	{
		std::string Text;
		if (!ReadWholeFile(Path, Text))
		{
			Result.Errors.push_back({Path.string(), 1, "cannot read the header"});
			continue;
		}
		FHeaderDecl Header;
		FDiagnostic Error;
		if (!ParseHeader(Path.string(), Text, Header, Error))
		{
			Result.Errors.push_back(std::move(Error));
			continue;
		}
		if (Header.IsReflected() && !Expected(Options, Header.Stem))
			Result.Errors.push_back({Header.Path, Header.FirstMarkupLine,
			                         "the build does not know this header has reflected types yet: re-run CMake"});
		Result.Headers.push_back(std::move(Header));
	}
	CheckModule(Result.Headers, Result.Errors);
	if (!Result.Errors.empty())
		return Result;
	Result.Files = WriteModuleCode({Options.ModuleName, Options.Root}, Result.Headers);
	for (const FHeaderDecl& H : Result.Headers)
		if (!H.IsReflected() && Options.ExpectedReflected && Expected(Options, H.Stem))
			AddEmptyFiles(H, Result.Files);
	return Result;
}

bool WriteGeneratedFiles(const std::vector<FGeneratedFile>& Files, const std::filesystem::path& IncludeDir,
                         const std::filesystem::path& SourceDir, std::string& Error)
{
	for (const FGeneratedFile& File : Files)
	{
		const std::filesystem::path Dir = File.bHeader ? IncludeDir : SourceDir;
		const std::filesystem::path Path = Dir / File.Name;
		std::string Existing;
		if (ReadWholeFile(Path, Existing) && Existing == File.Text)
			continue;
		std::error_code Code;
		std::filesystem::create_directories(Dir, Code);
		if (Code)
		{
			Error = Dir.string() + ": " + Code.message();
			return false;
		}
		std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
		Out << File.Text;
		Out.close();
		if (!Out)
		{
			Error = Path.string() + ": cannot write";
			return false;
		}
	}
	return true;
}
} // namespace KelHeaderTool

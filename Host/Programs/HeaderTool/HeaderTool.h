// The header tool's whole run, for its command line (HeaderToolMain.cpp) and
// its tests: read a module's public headers, parse each (HeaderParser.h),
// check them together (ModuleChecks.h) and, when nothing is refused, make
// the generated files (CodeWriter.h).
//
// Headers are taken in the order given; the generated code follows it.
// ExpectedReflected, when set, names (by stem) the headers the build expects
// generated files of; a header that turns out reflected without being
// named is refused ("re-run CMake"), and a named one without reflected
// types still gets its (empty) files, so the build's list of outputs always
// comes true. A header that cannot be read is refused at line 1.
//
// WriteGeneratedFiles writes headers into IncludeDir and sources into
// SourceDir (both made when missing), leaving a file untouched when its
// content is already the same, so an unchanged header rebuilds nothing.
#pragma once

#include "CodeWriter.h"
#include "HeaderModel.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace KelHeaderTool
{
struct FHeaderToolOptions
{
	std::string ModuleName;
	std::filesystem::path Root;
	std::vector<std::filesystem::path> Headers;
	std::optional<std::vector<std::string>> ExpectedReflected;
};

struct FHeaderToolResult
{
	std::vector<FDiagnostic> Errors;
	// Empty when anything was refused.
	std::vector<FGeneratedFile> Files;
	std::vector<FHeaderDecl> Headers;

	bool Succeeded() const { return Errors.empty(); }
};

FHeaderToolResult RunHeaderTool(const FHeaderToolOptions& Options);

// False with Error (the path and the reason) when a file cannot be written.
bool WriteGeneratedFiles(const std::vector<FGeneratedFile>& Files, const std::filesystem::path& IncludeDir,
                         const std::filesystem::path& SourceDir, std::string& Error);
} // namespace KelHeaderTool

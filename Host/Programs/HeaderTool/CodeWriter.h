// The files the header tool writes for a checked module (ModuleChecks.h):
//
//  - <Stem>.generated.h for every reflected header, included last by that
//    header. It defines what the header's markup expands to
//    (UObject/ObjectMacros.h): FID_<path>_h_<line>_PROLOG for every UCLASS
//    line and FID_<path>_h_<line>_GENERATED_BODY for every GENERATED_BODY()
//    line (in a class: public Super and ThisClass, the registration's
//    friendship, then private:; in a struct: the friendship only), an empty
//    FID_<path>_h_<line>_DELEGATE for every dynamic delegate declaration
//    line (the engine's form; the host's delegates do not use it), the
//    enums' FOREACH_ENUM_<NAME> lists and opaque declarations, and last
//    CURRENT_FILE_ID for this header. <path> is the header's path from the
//    root with every character that is no letter or digit made '_'.
//  - <Stem>.gen.cpp for every reflected header: one registration function
//    per enum, struct, event type and class of the header (classes: one for
//    the class, one for its functions and properties), making the calls of
//    Harness/ScriptBinding.h. Functions are registered in the order of their
//    names ignoring case, as the engine's header tool lists them;
//    properties, fields and enum values in declaration order.
//  - <Module>.init.gen.cpp: registers the whole surface under the owner
//    <Module> when the module's library is loaded, in the order the
//    registry needs (enums, classes, structs after the structs their fields
//    hold, events, then the classes' functions and properties), each kind in
//    header order and then declaration order, and removes the owner's
//    entries when the library is unloaded.
//
// The output depends only on the declarations, the module name and the
// root: the same headers give the same bytes.
#pragma once

#include "HeaderModel.h"

#include <filesystem>
#include <string>
#include <vector>

namespace KelHeaderTool
{
struct FCodeWriterOptions
{
	std::string ModuleName;
	// File ids are the headers' paths from here.
	std::filesystem::path Root;
};

struct FGeneratedFile
{
	std::string Name;
	// .generated.h (for the include folder), else a source file.
	bool bHeader = false;
	std::string Text;
};

// CURRENT_FILE_ID of a header: "FID_" and its path from Root (its file name
// when it lies outside Root), every character but letters and digits made '_'.
std::string FileIdOf(const std::filesystem::path& Header, const std::filesystem::path& Root);

std::vector<FGeneratedFile> WriteModuleCode(const FCodeWriterOptions& Options, const std::vector<FHeaderDecl>& Headers);
} // namespace KelHeaderTool

// Judges the parsed headers of one module together, as the engine's header
// tool does once it has read a module, and resolves what the code writer
// needs (the "resolved" fields of HeaderModel.h).
//
// Refusals, each at the file and line of the declaration at fault; the first
// refusal of a header ends that header's checks, the other headers are still
// checked:
//  - specifiers: unknown ones ("Unknown function specifier 'X'"), and the
//    engine's that this host cannot honour (events implemented in script,
//    network functions, custom thunks, property getters and setters);
//  - types the engine refuses: unsized integers (int, unsigned, long, ...),
//    types that are no UCLASS, USTRUCT, UENUM or delegate (std::string, a
//    plain struct), a pointer to anything but a UObject class, a UObject
//    class without a pointer, nested containers, rvalue references, const
//    or reference properties, a non-const reference return;
//  - types the engine takes but this host's script registry cannot carry,
//    for what is shown to script: anything but bool, int32, int64, float,
//    double, FString, TArray<uint8>, TArray<FString>, the module's UENUMs
//    (stored in one byte) and USTRUCTs, pointers to the module's UCLASSes, and
//    dynamic multicast delegates as BlueprintAssignable properties;
//  - defaults the editor cannot show: anything but a literal of the
//    parameter's type (integers, floating-point numbers, true and false,
//    TEXT("...") and "..." strings, FString(), a value of the parameter's
//    UENUM); defaults of out and ref parameters; UPARAM(ref) on a parameter
//    that is no non-const reference;
//  - declarations: a type name declared twice in the module, overloaded
//    UFUNCTIONs, a base class that is neither a UCLASS of the module nor one
//    of the engine's UObject, UBlueprintFunctionLibrary,
//    UBlueprintAsyncActionBase and AActor, names without the engine's prefix
//    (A for actors, U for other classes, F for structs and delegates),
//    BlueprintReadWrite or BlueprintReadOnly on a private member,
//    conflicting property specifiers, BlueprintPure without a result.
//
// Resolved: every type's kind, parameter directions (a non-const reference
// is out, or ref with UPARAM(ref)), default texts as the editor shows them
// (floating-point as "%f", enums by value name), property script access and
// categories, class traits inherited from the base (actor, placeable, the
// configuration section: AActor's is "Engine"), class metadata and script
// name (meta ScriptName).
#pragma once

#include "HeaderModel.h"

#include <vector>

namespace KelHeaderTool
{
// True when nothing was refused; refusals are appended to Errors.
bool CheckModule(std::vector<FHeaderDecl>& Headers, std::vector<FDiagnostic>& Errors);
} // namespace KelHeaderTool

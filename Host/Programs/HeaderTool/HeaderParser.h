// Reads the reflected declarations of one header: what follows UCLASS,
// USTRUCT, UENUM, UPROPERTY, UFUNCTION, UPARAM and UMETA, the GENERATED_BODY()
// lines, the file-scope DECLARE_DYNAMIC_MULTICAST_DELEGATE* declarations and
// the #include lines. Everything else is skipped unread.
//
// What the parser refuses on its own (the first refusal ends the header):
//  - markup where the engine does not take it: UFUNCTION outside a UCLASS
//    (a USTRUCT included), UPROPERTY outside a UCLASS or USTRUCT,
//    GENERATED_BODY() outside both, reflected types nested in other
//    declarations or in a namespace, markup inside #if blocks (include
//    guards aside);
//  - a UCLASS or USTRUCT without GENERATED_BODY() (a USTRUCT's comes first);
//  - a reflected header without #include "<Stem>.generated.h", with that
//    include not the last one or after the first reflected declaration, and
//    an unreflected header that includes a generated header;
//  - declarations it cannot read (a UCLASS that is not a class definition
//    with one public base, a UPROPERTY that declares no single member
//    variable, a UFUNCTION on a constructor or operator, a parameter without
//    a name).
// Specifiers, types and defaults are only recorded here; ModuleChecks.h
// judges them once every header of the module is read.
#pragma once

#include "HeaderModel.h"

#include <string>
#include <string_view>

namespace KelHeaderTool
{
// Fills Out (Path and Stem from Path); false with the first refusal.
bool ParseHeader(const std::string& Path, std::string_view Text, FHeaderDecl& Out, FDiagnostic& Error);
} // namespace KelHeaderTool

// The reflection markup of engine headers: UCLASS, USTRUCT, UENUM, UPROPERTY,
// UFUNCTION, UPARAM, UMETA, GENERATED_BODY and GENERATED_USTRUCT_BODY.
//
// The compiler sees almost nothing of it: the header tool
// (Host/Programs/HeaderTool) reads the markup and writes, for every reflected
// header, <Header>.generated.h and the code that registers the module's script
// surface from it.
//
// Contract of the two macros that do expand:
//  - GENERATED_BODY() becomes CURRENT_FILE_ID_<line>_GENERATED_BODY and
//    UCLASS(...) becomes CURRENT_FILE_ID_<line>_PROLOG, with <line> the line
//    of the macro. CURRENT_FILE_ID is defined by the last generated header
//    included, so the names exist only when the header's own
//    #include "<Header>.generated.h" is its last include and that generated
//    header is up to date: a header without it does not compile.
//  - In a UCLASS the access after GENERATED_BODY() is private (write
//    public: after it); in a USTRUCT the access is left as it was.
#pragma once

#include "CoreTypes.h"

#define BODY_MACRO_COMBINE_INNER(A, B, C, D) A##B##C##D
#define BODY_MACRO_COMBINE(A, B, C, D) BODY_MACRO_COMBINE_INNER(A, B, C, D)

#define GENERATED_BODY(...) BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _GENERATED_BODY)
#define GENERATED_USTRUCT_BODY(...) GENERATED_BODY()

#define UCLASS(...) BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _PROLOG)
#define USTRUCT(...)
#define UENUM(...)
#define UPROPERTY(...)
#define UFUNCTION(...)
#define UPARAM(...)
#define UMETA(...)

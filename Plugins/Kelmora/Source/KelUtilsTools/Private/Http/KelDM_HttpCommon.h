// What the module's script-facing request objects share beyond the wire
// (KelDM_Wire.h): the verb's text and the diagnostic lines about a response.
//
// Pure, or writing engine-log lines through KelDM_Log; game thread only,
// like the objects that call them.
#pragma once

#include "CoreMinimal.h"
#include "KelDM_HttpRequest.h"

namespace KelDM_Http
{
// "GET" for GET, "POST" for POST and every other value.
FString VerbText(KelDM_HttpVerb Verb);

// The five lines written after a completion when diagnostics are on:
// "Response IsValid:<true|false>", "IsSuccess:<true|false>",
// "ResponseCode:[<code>]", "ResponseStr:", then PrintedBody.
void PrintResponseLines(bool bHasResponse, bool bSuccess, int32 Code, const FString& PrintedBody);
} // namespace KelDM_Http

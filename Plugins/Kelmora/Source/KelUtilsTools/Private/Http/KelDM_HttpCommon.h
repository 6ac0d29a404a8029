// What the module's four request objects share: the reading of a completion
// (status code, success test), the diagnostic lines about a response, and
// the blanking of secrets in printed text (KelDM_Redaction.h).
//
// All functions are pure or write engine-log lines through KelDM_Log; game
// thread only, like the objects that call them.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "KelDM_HttpRequest.h"
#include "KelDM_Redaction.h"

#include <string>

namespace KelDM_Http
{
// "GET" for GET, "POST" for POST and every other value.
FString VerbText(KelDM_HttpVerb Verb);

// The response's status code, 0 when there is no response.
int32 ResponseCode(const FHttpResponsePtr& Response);

// A complete answer with a status of 200 to 206.
bool IsOkCompletion(const FHttpResponsePtr& Response, bool bConnectedSuccessfully);

// The response body decoded from UTF-8; empty when there is no response.
FString ResponseText(const FHttpResponsePtr& Response);

// The five lines written after a completion when diagnostics are on:
// "Response IsValid:<true|false>", "IsSuccess:<true|false>",
// "ResponseCode:[<code>]", "ResponseStr:", then PrintedBody.
void PrintResponseLines(bool bHasResponse, bool bSuccess, int32 Code, const FString& PrintedBody);
} // namespace KelDM_Http

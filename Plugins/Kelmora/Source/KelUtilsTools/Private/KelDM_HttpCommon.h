// What the module's four request objects share: the reading of a completion
// (status code, success test), the diagnostic lines about a response, and
// the blanking of secrets in printed text.
//
// All functions are pure or write engine-log lines through KelDM_Log; game
// thread only, like the objects that call them. The three text functions are
// exported for the module's tests.
#pragma once

#include "Core/CoreMinimal.h"
#include "Http/IHttpResponse.h"
#include "KelDM_HttpRequest.h"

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

// Text with every occurrence of Value removed (case-sensitive). An empty
// Value leaves the text as it is.
KELUTILSTOOLS_API FString BlankValue(const FString& Text, const FString& Value);

// A token answer made fit for a log line: every string value of a member
// named "access_token" (letter case ignored, at any depth) is emptied, the
// key kept. A text that parses as JSON is written again, condensed, when it
// held such a member; a text that does not parse has each
// "access_token" : "..." string blanked in place. Text without the key is
// returned unchanged.
KELUTILSTOOLS_API FString BlankAccessTokens(const FString& Text);

// Percent-encoding of a query value: RFC 3986 unreserved characters
// (A-Z a-z 0-9 - . _ ~) as they are, every other byte as %XX (upper-case).
KELUTILSTOOLS_API FString PercentEncode(const std::string& Bytes);
} // namespace KelDM_Http

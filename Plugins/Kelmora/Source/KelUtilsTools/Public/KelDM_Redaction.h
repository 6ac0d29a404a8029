// KelDM_Redaction: the blanking of secrets and tokens in text the module
// prints. Pure functions of their arguments, any thread; exported so that
// tools and tests print and check text the same way.
#pragma once

#include "CoreMinimal.h"
#include "KelUtilsTools.h"

#include <string>

namespace KelDM_Http
{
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

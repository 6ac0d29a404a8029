// KelDM_PercentEncoding: the percent-encoding of bytes for a URL's query, as
// the token request writes its values and as the redactor (KelDM_Redaction.h)
// looks for the forms a secret can take in a printed URL. Exported so that
// tools and tests encode the same way.
//
// A pure function of its arguments, any thread.
#pragma once

#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "KelUtilsTools.h"

#include <string>

namespace KelDM_Http
{
// The hexadecimal digits of a %XX escape.
enum class EPercentHex : uint8
{
	Upper,
	Lower,
};

// Which bytes are escaped.
enum class EPercentScope : uint8
{
	// Every byte but the RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~).
	Reserved,
	// Every byte, the unreserved characters included.
	Every,
};

// Bytes percent-encoded: each escaped byte as %XX, the others as they are.
// The default is the encoding of a query value: the unreserved characters
// as they are, every other byte as %XX in upper-case hex.
KELUTILSTOOLS_API FString PercentEncode(const std::string& Bytes, EPercentHex Hex = EPercentHex::Upper,
                                        EPercentScope Scope = EPercentScope::Reserved);
} // namespace KelDM_Http

// The transport cause of a failed HTTP request, as only the host knows it.
//
// The engine's HTTP interface tells a failed request by a false
// bWasSuccessful and no response; it does not say why. The host's HTTP
// layer does: this accessor hands its reason to tools and scripts (the Lua
// host offers it as Host.RequestFailure()).
//
// GetLastHttpFailure looks at the completion the HTTP layer delivered last,
// which is the one whose handlers are running while a completion is being
// delivered: inside a request's completion handler (and so inside a
// listener of the event the handler broadcasts) it describes that request.
// It answers true with the cause when that request failed without an
// answer (connection refused, host name not resolved, TLS verification
// failed, timed out, no data for a while, cancelled, a body over the size
// limit, ...), false when it got an answer (whatever its status) or no
// request has completed yet.
//
// Cause is a short English phrase, "connection refused" or "TLS
// verification failed: SSL certificate problem: ..." or "timed out after
// 10.0 s"; Origin is "scheme://host:port" (empty for a URL that does not
// parse). Neither ever holds a URL's path or query, which may carry secrets.
//
// Game thread only.
#pragma once

#include "CoreMinimal.h"

struct FHttpFailure
{
	FString Cause;
	FString Origin;
};

HOST_API bool GetLastHttpFailure(FHttpFailure& Out);

// The status of the answer that same completion got (200, 404, 500, ...),
// which the engine's interface leaves to the response a handler may not
// pass on; 0 when it got no answer or no request has completed yet. The Lua
// host offers it as Host.ResponseStatus().
HOST_API int32 GetLastHttpResponseCode();

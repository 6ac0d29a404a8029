// FHttpModule: the entry point of the host's HTTP layer, one per process.
//
// CreateRequest makes a request; IHttpRequest.h states what a request
// promises. Transfers run on one HTTP thread of the host (started by the
// first ProcessRequest) on libcurl's multi interface. Completions and
// progress come back through the engine loop's game-thread queue, so they
// are delivered by FEngineLoop::Tick, in completion order; nothing arrives
// while the game thread does not tick. The HTTP thread never runs user code.
//
// Settings, read from FHostSettings when a request starts:
//  - HttpDefaultTimeoutSeconds: whole-request limit of requests that set no
//    time-out (GetHttpTimeout); 0 means none.
//  - HttpStallSeconds: a transfer during which no byte moves either way for
//    that long (a tenth of a second's precision) fails, waiting for the
//    first answer byte included; 0 means never.
//  - HttpMaxRedirects: redirects followed per request (see Redirects).
//  - HttpCaFile: a PEM bundle trusted in addition to the system's store.
//  - HttpMaxBodyBytes: the largest response body accepted (see Bodies).
//
// Bodies: every content encoding libcurl decodes is offered, and a body
// arrives decoded (the content, its text and GetContentLength are the
// decoded bytes; the headers stay as received). A request fails without a
// response when its body is larger than HttpMaxBodyBytes (announced by
// Content-Length, or reached while it arrives, counted decoded), when the
// answer's Content-Length is more than a 64-bit count holds, and when over
// TLS a body that only the connection's end delimits ends without the
// server's close_notify (it may have been cut anywhere).
//
// TLS: the peer's certificate and host name are always verified, against
// the system's CA store plus HttpCaFile; nothing turns verification off. An
// unreadable HttpCaFile gives one Warning and leaves the system's store.
//
// Redirects (301, 302, 303, 307, 308 with a Location) are followed by the
// layer itself, one hop at a time:
//  - a request carrying an "access_token" header follows only redirects to
//    the same origin (scheme, host and port); a redirect to another origin
//    is not followed and the 3xx answer itself is delivered as the response;
//  - a redirect from https to anything but https is never followed, and a
//    request that would follow more than HttpMaxRedirects redirects stops;
//    both complete as failures without a response;
//  - 303 (except for HEAD) and 301/302 after a POST continue with GET and no
//    body; other redirects repeat the verb and the body. Headers are kept.
//    The whole-request time-out spans all hops.
//
// Connections: at most MaxConnectionsPerServer at once to one host and port;
// further requests wait for a free connection inside the layer (their
// time-out runs meanwhile). Connections are kept and reused.
//
// Shutdown(): cancels every request that has not been delivered yet (none of
// their handlers is called; they end Failed), joins the HTTP thread and
// closes all connections. It runs by itself at process exit; tests call it
// directly or through FHttpShutdownGuard. The next ProcessRequest starts the
// layer again. Game thread.
#pragma once

#include "Interfaces/IHttpRequest.h"

class HOST_API FHttpModule
{
public:
	static constexpr int32 MaxConnectionsPerServer = 16;

	static FHttpModule& Get();
	FHttpRequestRef CreateRequest();
	// Default whole-request time-out of requests that set none (host setting).
	float GetHttpTimeout() const;

	// Cancels every undelivered request without calling its handler and
	// stops the HTTP thread.
	void Shutdown();
	// Requests started and not yet delivered (game thread).
	int32 GetNumPendingRequests() const;
};

// Calls FHttpModule::Get().Shutdown() when it goes out of scope.
class FHttpShutdownGuard
{
public:
	FHttpShutdownGuard() = default;
	~FHttpShutdownGuard() { FHttpModule::Get().Shutdown(); }
	FHttpShutdownGuard(const FHttpShutdownGuard&) = delete;
	FHttpShutdownGuard& operator=(const FHttpShutdownGuard&) = delete;
};

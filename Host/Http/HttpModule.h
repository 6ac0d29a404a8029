// FHttpModule: the entry point of the host's HTTP layer.
#pragma once

#include "Http/IHttpRequest.h"

class HOST_API FHttpModule
{
public:
	static FHttpModule& Get();
	FHttpRequestRef CreateRequest();
	// Default whole-request time-out of requests that set none (host setting).
	float GetHttpTimeout() const;
};

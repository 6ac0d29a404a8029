// IHttpResponse: a complete answer from the server. A response object is
// only delivered when the whole body arrived; its content never changes
// afterwards and may be read from any thread.
#pragma once

#include "Interfaces/IHttpBase.h"

class HOST_API IHttpResponse : public IHttpBase
{
public:
	virtual int32 GetResponseCode() const = 0;
	// The body decoded from UTF-8 (ill-formed bytes become U+FFFD).
	virtual FString GetContentAsString() const = 0;
};

// IHttpResponse: a complete answer from the server. A response object is
// only delivered when the whole body arrived; its content never changes
// afterwards and may be read from any thread. EHttpResponseCodes::IsOk holds
// for the success statuses 200 to 206.
#pragma once

#include "Interfaces/IHttpBase.h"

namespace EHttpResponseCodes
{
// True for the success statuses 200 to 206.
inline bool IsOk(int32 StatusCode)
{
	return StatusCode >= 200 && StatusCode <= 206;
}
} // namespace EHttpResponseCodes

class HOST_API IHttpResponse : public IHttpBase
{
public:
	virtual int32 GetResponseCode() const = 0;
	// The body decoded from UTF-8 (ill-formed bytes become U+FFFD).
	virtual FString GetContentAsString() const = 0;
};

// IHttpResponse: a complete answer from the server. A response object is
// only delivered when the whole body arrived; its content never changes
// afterwards and may be read from any thread. EHttpResponseCodes names the
// common status codes; IsOk holds for the success statuses 200 to 206.
#pragma once

#include "Interfaces/IHttpBase.h"

namespace EHttpResponseCodes
{
enum Type : int32
{
	Unknown = 0,
	Ok = 200,
	Created = 201,
	Accepted = 202,
	NoContent = 204,
	PartialContent = 206,
	BadRequest = 400,
	Denied = 401,
	NotFound = 404,
	ServerError = 500,
};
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

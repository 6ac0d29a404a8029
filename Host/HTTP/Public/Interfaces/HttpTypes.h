// Shared vocabulary of the host's HTTP layer: request status, response-code
// helpers, and the request/response pointer types.
#pragma once

#include "CoreMinimal.h"

class IHttpRequest;
class IHttpResponse;

using FHttpRequestPtr = TSharedPtr<IHttpRequest>;
using FHttpRequestRef = TSharedRef<IHttpRequest>;
using FHttpResponsePtr = TSharedPtr<IHttpResponse>;

namespace EHttpRequestStatus
{
enum Type : uint8
{
	NotStarted, // made, not yet handed to ProcessRequest
	Processing, // in flight on the HTTP thread
	Failed,     // finished without a complete response
	Succeeded,  // finished with a complete response (any status code)
};
HOST_API const TCHAR* ToString(Type Status);
} // namespace EHttpRequestStatus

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

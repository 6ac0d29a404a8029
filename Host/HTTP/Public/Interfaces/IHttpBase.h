// What requests and responses share: URL, headers and content.
#pragma once

#include "CoreMinimal.h"

class HOST_API IHttpBase
{
public:
	virtual ~IHttpBase() = default;
	virtual FString GetURL() const = 0;
	// Value of a query parameter of the URL, empty when absent.
	virtual FString GetURLParameter(const FString& ParameterName) const = 0;
	// Header value (names compare ignoring case), empty when absent.
	virtual FString GetHeader(const FString& HeaderName) const = 0;
	// Every header as "Name: Value", in the order set or received.
	virtual TArray<FString> GetAllHeaders() const = 0;
	virtual FString GetContentType() const = 0;
	virtual int32 GetContentLength() const = 0;
	virtual const TArray<uint8>& GetContent() const = 0;
};

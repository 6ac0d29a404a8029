// The host's request and response objects on libcurl (internal to the HTTP
// layer; callers use IHttpRequest and IHttpResponse).
//
// FCurlHttpRequest lives on the game thread. ProcessRequest copies what the
// transfer needs into an FHttpTransfer (HttpThread.h) and hands that to the
// HTTP thread; the transfer holds the request strongly until its completion
// has been delivered, so a request nobody else holds still completes.
//
// FCurlHttpResponse is built whole on the HTTP thread once a transfer ended
// complete, and never changes afterwards.
#pragma once

#include "HttpThread.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"

#include <chrono>
#include <memory>
#include <utility>

using FHttpHeaderList = TArray<std::pair<FString, FString>>;

namespace HttpDetail
{
// Value of the first header named Name (ignoring case), empty when absent.
FString FindHeader(const FHttpHeaderList& Headers, const FString& Name);
// "Name: Value" of every header, in order.
TArray<FString> FormatHeaders(const FHttpHeaderList& Headers);
// Value of a query parameter of URL (exact name, value as written), empty
// when absent.
FString FindURLParameter(const FString& URL, const FString& Name);
} // namespace HttpDetail

class FCurlHttpResponse final : public IHttpResponse
{
public:
	// Made on the HTTP thread. The content is the body as decoded from its
	// Content-Encoding (every encoding the layer offers: gzip, deflate, br,
	// zstd), and GetContentLength is its length; the headers stay as received,
	// so an encoded answer's Content-Length header gives the encoded size.
	// A textual body (text/*, JSON, XML, JavaScript,
	// or no Content-Type at all) is decoded into 16-bit text here, so the game
	// thread never transcodes megabytes; other bodies decode on demand. The
	// first GetContentAsString hands that text over without a copy (a
	// completion takes the body once); any later call decodes the bytes
	// again, giving the same text. Like the rest of the response, for one
	// thread at a time (the game thread, once delivered).
	FCurlHttpResponse(FString InURL, int32 InResponseCode, FHttpHeaderList InHeaders, TArray<uint8> InContent);

	// The URL the request was made with (before any redirect).
	FString GetURL() const override { return URL; }
	FString GetURLParameter(const FString& ParameterName) const override
	{
		return HttpDetail::FindURLParameter(URL, ParameterName);
	}
	FString GetHeader(const FString& HeaderName) const override { return HttpDetail::FindHeader(Headers, HeaderName); }
	TArray<FString> GetAllHeaders() const override { return HttpDetail::FormatHeaders(Headers); }
	FString GetContentType() const override { return GetHeader(TEXT("Content-Type")); }
	int32 GetContentLength() const override { return Content.Num(); }
	const TArray<uint8>& GetContent() const override { return Content; }
	int32 GetResponseCode() const override { return ResponseCode; }
	FString GetContentAsString() const override;

private:
	FString URL;
	int32 ResponseCode;
	FHttpHeaderList Headers;
	TArray<uint8> Content;
	// The decoded text until the first GetContentAsString takes it.
	mutable bool bTextDecoded = false;
	mutable FString Text;
};

class FCurlHttpRequest final : public IHttpRequest, public std::enable_shared_from_this<FCurlHttpRequest>
{
public:
	FCurlHttpRequest() = default;
	~FCurlHttpRequest() override = default;

	// ---- IHttpBase ----
	FString GetURL() const override { return URL; }
	FString GetURLParameter(const FString& ParameterName) const override
	{
		return HttpDetail::FindURLParameter(URL, ParameterName);
	}
	FString GetHeader(const FString& HeaderName) const override { return HttpDetail::FindHeader(Headers, HeaderName); }
	TArray<FString> GetAllHeaders() const override { return HttpDetail::FormatHeaders(Headers); }
	FString GetContentType() const override { return GetHeader(TEXT("Content-Type")); }
	int32 GetContentLength() const override { return Content.Num(); }
	const TArray<uint8>& GetContent() const override { return Content; }

	// ---- IHttpRequest ----
	FString GetVerb() const override { return Verb; }
	void SetVerb(const FString& InVerb) override;
	void SetURL(const FString& InURL) override { URL = InURL; }
	void SetContent(const TArray<uint8>& ContentPayload) override { Content = ContentPayload; }
	void SetContentAsString(const FString& ContentString) override;
	void SetHeader(const FString& HeaderName, const FString& HeaderValue) override;
	void SetTimeout(float InTimeoutSecs) override
	{
		TimeoutSecs = InTimeoutSecs;
		bHasTimeout = true;
	}
	void ClearTimeout() override { bHasTimeout = false; }
	float GetTimeout() const override;

	bool ProcessRequest() override;
	void CancelRequest() override;
	FHttpRequestCompleteDelegate& OnProcessRequestComplete() override { return CompleteDelegate; }
	FHttpRequestProgressDelegate& OnRequestProgress() override { return ProgressDelegate; }
	EHttpRequestStatus::Type GetStatus() const override { return Status; }
	FHttpResponsePtr GetResponse() const override { return Response; }
	float GetElapsedTime() const override;

	// ---- Called by the layer on the game thread ----
	void ReportProgress(int64 BytesSent, int64 BytesReceived);
	void FinishTransfer(FHttpTransferResult&& Result);
	// Shutdown: the request ends Failed and its handler is not called.
	void AbandonTransfer();

private:
	// Copies what the HTTP thread needs; false when the URL cannot be sent.
	bool BuildSpec(FHttpTransferSpec& Spec) const;

	FString Verb = TEXT("GET");
	FString URL;
	FHttpHeaderList Headers;
	TArray<uint8> Content;
	float TimeoutSecs = 0.0f;
	bool bHasTimeout = false;

	FHttpRequestCompleteDelegate CompleteDelegate;
	FHttpRequestProgressDelegate ProgressDelegate;

	EHttpRequestStatus::Type Status = EHttpRequestStatus::NotStarted;
	TSharedPtr<FCurlHttpResponse> Response;
	std::chrono::steady_clock::time_point StartTime;
	float ElapsedSeconds = 0.0f;
	// The transfer in flight (null when none).
	std::shared_ptr<FHttpTransfer> Transfer;
	int64 ReportedSent = 0;
	int64 ReportedReceived = 0;
};

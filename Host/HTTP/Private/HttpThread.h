// The HTTP layer's machinery (internal): the transfer record, the HTTP
// thread that runs libcurl's multi interface, and the game-thread manager
// that starts transfers and delivers their outcomes.
//
// Who owns what:
//  - FHttpTransfer is shared by the manager (until delivery), the HTTP thread
//    (while the transfer runs) and the game-thread tasks that carry its
//    progress and completion. Its Owner (the request) is touched on the game
//    thread only and released there, so the last reference to a request,
//    and with it the user's bound handlers, always dies on the game thread.
//  - The HTTP thread owns the libcurl handles; it reads the transfer's Spec
//    and writes only the fields marked "HTTP thread" below.
//  - FHttpManager (one per process, game thread) owns the HTTP thread and
//    the set of undelivered transfers.
#pragma once

#include "CoreMinimal.h"
#include "HttpContentDecoder.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class FCurlHttpRequest;
class FCurlHttpResponse;

// What the HTTP thread needs of a request, copied when it starts.
struct FHttpTransferSpec
{
	std::string Url;
	std::string Verb;
	// "Name: Value" lines (an empty value as "Name;", libcurl's form).
	std::vector<std::string> HeaderLines;
	std::vector<uint8> Body;
	bool bSendsBody = false;
	bool bCarriesAccessToken = false;
	double TimeoutSeconds = 0.0; // whole request; 0: none
	double StallSeconds = 0.0;   // no byte either way for this long ends it; 0: never
	int32 MaxRedirects = 0;
	// The largest body accepted, counted after decoding; below 2^31, so that
	// a body's size always fits the engine's 32-bit counts.
	int64 MaxBodyBytes = 0;
	// System store plus the extra CA file; null: the system store alone.
	std::shared_ptr<const std::string> CaBundle;
};

// Why the layer itself ended a transfer that libcurl would have accepted.
enum class EHttpRefusal : uint8
{
	None,
	BodyTooLarge,     // announced or received beyond Spec.MaxBodyBytes
	ImpossibleLength, // a Content-Length past the largest 64-bit count
	CutTlsBody,       // a body ended by a TCP close without TLS close_notify
	CutCodedBody,     // a coded body (gzip, deflate, br, zstd) that stopped before its coding's end
	BadCoding,        // a coded body that does not decode, or goes on past its end
	UnknownCoding,    // a Content-Encoding the layer does not decode
};

struct FHttpTransferResult
{
	bool bSucceeded = false;
	TSharedPtr<FCurlHttpResponse> Response;
	double ElapsedSeconds = 0.0;
	int64 BytesSent = 0;
	int64 BytesReceived = 0;
	// A failed transfer: why, in a few words ("connection refused", "TLS
	// verification failed: ...", "timed out after 10.0 s"), and the origin
	// (scheme://host:port) it failed at. Neither ever holds a path or query.
	std::string FailureCause;
	std::string Origin;
};

class FHttpTransfer : public std::enable_shared_from_this<FHttpTransfer>
{
public:
	FHttpTransferSpec Spec;
	std::chrono::steady_clock::time_point StartTime;
	// The original URL as the request gave it (for the response).
	FString RequestURL;

	// Game thread: the request, held until its completion is delivered.
	TSharedPtr<FCurlHttpRequest> Owner;

	// Progress counters (written by the HTTP thread, read by the game thread).
	std::atomic<int64> BytesSent{0};
	std::atomic<int64> BytesReceived{0};
	std::atomic<bool> bProgressQueued{false};

	// HTTP thread.
	CURL* Easy = nullptr;
	curl_slist* HeaderList = nullptr;
	std::string CurrentUrl;
	int32 RedirectsFollowed = 0;
	int64 EarlierHopsSent = 0;
	int64 EarlierHopsReceived = 0;
	int64 SeenSent = 0;
	int64 SeenReceived = 0;
	int64 PostedSent = 0;
	int64 PostedReceived = 0;
	std::chrono::steady_clock::time_point LastProgressPost;
	std::chrono::steady_clock::time_point LastActivity;
	bool bStalled = false;
	EHttpRefusal Refusal = EHttpRefusal::None;
	// Status of the answer whose headers are arriving (0 before its status line).
	long HeaderStatus = 0;
	// The OpenSSL session that answer came on (null without TLS), and whether
	// the peer has ended that session with close_notify since.
	const void* TlsSession = nullptr;
	bool bTlsCloseNotify = false;
	std::vector<std::pair<std::string, std::string>> ResponseHeaders;
	// The body of the answer arriving, decoded as it comes; started at its
	// first byte with that answer's Content-Encoding.
	std::unique_ptr<FHttpContentDecoder> Body;
	bool bBodyStarted = false;
	bool bEnded = false;
	char ErrorBuffer[CURL_ERROR_SIZE] = {};
};

// One thread running every transfer through one multi handle. Add and
// Cancel may be called from any thread; they wake the thread. For a short
// window after it last had work (HotWindow in HttpThread.cpp, 100 us) the
// thread polls without sleeping, so that a request or an answer coming then
// costs no thread wake-up; then it sleeps until woken or a stall check is due.
class FHttpThread
{
public:
	FHttpThread();
	// Stops the thread and drops every transfer silently.
	~FHttpThread();
	FHttpThread(const FHttpThread&) = delete;
	FHttpThread& operator=(const FHttpThread&) = delete;

	void Add(std::shared_ptr<FHttpTransfer> Transfer);
	void Cancel(std::shared_ptr<FHttpTransfer> Transfer);

private:
	enum class ECommand : uint8
	{
		Add,
		Cancel,
	};

	void Run();
	void Begin(const std::shared_ptr<FHttpTransfer>& Transfer);
	void Abort(const std::shared_ptr<FHttpTransfer>& Transfer);
	// True when a transfer finished (or went on to a redirect's target).
	bool CollectFinished();
	// True when the transfer went on to the redirect's target.
	bool FollowRedirect(FHttpTransfer& Transfer, CURLcode& InOutCode);
	void End(const std::shared_ptr<FHttpTransfer>& Transfer, CURLcode Code);
	// The FailureCause of a transfer ending with Code (before its handles go).
	static std::string DescribeFailure(const FHttpTransfer& Transfer, CURLcode Code);
	void ReleaseHandles(FHttpTransfer& Transfer);

	CURLM* Multi = nullptr;
	std::thread Thread;

	std::mutex Mutex;
	std::vector<std::pair<ECommand, std::shared_ptr<FHttpTransfer>>> Commands;
	bool bStopRequested = false;

	// HTTP thread.
	std::unordered_map<CURL*, std::shared_ptr<FHttpTransfer>> Active;
	std::vector<CURL*> SpareEasyHandles;
};

// Game-thread side of the layer: starts transfers, delivers outcomes, shuts
// down. One per process.
class FHttpManager
{
public:
	static FHttpManager& Get();

	// Tracks the transfer and hands it to the HTTP thread; an unstartable one
	// completes with failure at once, before Start returns.
	void Start(std::shared_ptr<FHttpTransfer> Transfer, bool bStartable);
	void Cancel(const std::shared_ptr<FHttpTransfer>& Transfer);
	void Shutdown();
	int32 GetNumPending() const { return int32(InFlight.size()); }

	// The outcome of the completion delivered last (or being delivered now:
	// it is set before the request's handler runs).
	struct FDeliveredOutcome
	{
		bool bFailed = false;
		int32 ResponseCode = 0; // 0: no answer
		std::string Cause;
		std::string Origin;
	};
	const FDeliveredOutcome& GetLastDelivered() const { return LastDelivered; }

	// The trust bundle for an extra CA file (cached per path and file time).
	std::shared_ptr<const std::string> GetCaBundle(const FString& CaFile);

	// From the HTTP thread: queue the outcome / a progress report for the game thread.
	static void PostCompletion(std::shared_ptr<FHttpTransfer> Transfer, FHttpTransferResult&& Result);
	static void PostProgress(std::shared_ptr<FHttpTransfer> Transfer);

private:
	FHttpManager();
	void Deliver(const std::shared_ptr<FHttpTransfer>& Transfer, FHttpTransferResult& Result);

	std::unique_ptr<FHttpThread> Thread;
	std::unordered_map<FHttpTransfer*, std::shared_ptr<FHttpTransfer>> InFlight;
	FDeliveredOutcome LastDelivered;

	FString CaFilePath;
	int64 CaFileStamp = 0;
	std::shared_ptr<const std::string> CaBundle;
};

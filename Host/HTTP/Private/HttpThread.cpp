#include "HttpThread.h"

#include "Curl/CurlHttpRequest.h"
#include "HAL/ThreadManager.h"
#include "Harness/EngineLoop.h"
#include "Harness/HttpFailure.h"
#include "HttpModule.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include <pthread.h>

namespace
{
constexpr size_t MaxSpareEasyHandles = 64;
constexpr int StallCheckMs = 100;
constexpr std::chrono::milliseconds ProgressInterval(10);
// After it last had something to do (a request queued, a transfer's bytes
// moving or ending), the thread keeps looking for the next thing without
// sleeping for this long: a request queued or an answer arriving within it
// is taken up at once instead of after the wake-up of a sleeping thread,
// which on a loaded machine costs tens of microseconds per hand-off. Past it
// the thread sleeps in curl_multi_poll until woken.
constexpr std::chrono::microseconds HotWindow(100);

double SecondsSince(std::chrono::steady_clock::time_point Start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

bool EqualsIgnoreCase(std::string_view A, std::string_view B)
{
	return A.size() == B.size() &&
	       std::equal(A.begin(), A.end(), B.begin(),
	                  [](char X, char Y) { return std::tolower(uint8(X)) == std::tolower(uint8(Y)); });
}

std::string_view Trim(std::string_view S)
{
	while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
		S.remove_prefix(1);
	while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r' || S.back() == '\n'))
		S.remove_suffix(1);
	return S;
}

// Scheme, host and port of a URL, lower case, the port filled in from the
// scheme when the URL gives none. Empty scheme when the URL does not parse.
struct FOrigin
{
	std::string Scheme;
	std::string Host;
	std::string Port;

	bool IsValid() const { return !Scheme.empty(); }
	friend bool operator==(const FOrigin& A, const FOrigin& B) = default;
	// For log lines: never the path or the query (they may carry secrets).
	std::string ToString() const { return Scheme + "://" + Host + ":" + Port; }
};

FOrigin OriginOf(const std::string& Url)
{
	FOrigin Origin;
	CURLU* Parsed = curl_url();
	if (!Parsed)
		return Origin;
	if (curl_url_set(Parsed, CURLUPART_URL, Url.c_str(), 0) == CURLUE_OK)
	{
		auto Part = [&](CURLUPart Which, unsigned int Flags, std::string& Out)
		{
			char* Text = nullptr;
			if (curl_url_get(Parsed, Which, &Text, Flags) == CURLUE_OK && Text)
			{
				Out = Text;
				std::transform(Out.begin(), Out.end(), Out.begin(),
				               [](char C) { return char(std::tolower(uint8(C))); });
			}
			curl_free(Text);
		};
		Part(CURLUPART_SCHEME, 0, Origin.Scheme);
		Part(CURLUPART_HOST, 0, Origin.Host);
		Part(CURLUPART_PORT, CURLU_DEFAULT_PORT, Origin.Port);
	}
	curl_url_cleanup(Parsed);
	return Origin;
}

bool ReadWholeFile(const std::string& Path, std::string& Out)
{
	std::ifstream In(Path, std::ios::binary);
	if (!In)
		return false;
	std::ostringstream S;
	S << In.rdbuf();
	Out = S.str();
	return true;
}

// A Content-Length value as far as it is a number: its leading decimal
// digits (libcurl judges what follows them). Overflow: more than the largest
// 64-bit count, which no body can have.
struct FLengthValue
{
	bool bDigits = false;
	bool bOverflow = false;
	int64 Value = 0;
};

FLengthValue ParseLength(std::string_view Text)
{
	FLengthValue Length;
	for (const char C : Text)
	{
		if (C < '0' || C > '9')
			break;
		const int Digit = C - '0';
		if (Length.Value > (std::numeric_limits<int64>::max() - Digit) / 10)
		{
			Length.bOverflow = true;
			break;
		}
		Length.Value = Length.Value * 10 + Digit;
		Length.bDigits = true;
	}
	return Length;
}

// The status code of a status line ("HTTP/1.1 200 OK", "HTTP/2 200"); 0 when none.
long StatusOf(std::string_view Line)
{
	const size_t Space = Line.find(' ');
	if (Space == std::string_view::npos)
		return 0;
	const std::string Code(Line.substr(Space + 1, 3));
	return std::strtol(Code.c_str(), nullptr, 10);
}

// Whether the answer whose headers are arriving has a body, so that its
// Content-Length is that body's size: not for HEAD (the length is the one a
// GET would get), interim answers, 204 or 304.
bool AnswerHasBody(const FHttpTransfer& T)
{
	return T.Spec.Verb != "HEAD" && T.HeaderStatus >= 200 && T.HeaderStatus != 204 && T.HeaderStatus != 304;
}

bool CurlUsesOpenSsl()
{
	static const bool bOpenSsl = []
	{
		const curl_version_info_data* Info = curl_version_info(CURLVERSION_NOW);
		return Info && Info->ssl_version && std::strncmp(Info->ssl_version, "OpenSSL/", 8) == 0;
	}();
	return bOpenSsl;
}

// ---- libcurl callbacks (HTTP thread) ----

// The transfers of the running HTTP thread, for the TLS callback (which
// libcurl's OpenSSL calls on that thread, inside curl_multi_perform).
thread_local const std::unordered_map<CURL*, std::shared_ptr<FHttpTransfer>>* GActiveTransfers = nullptr;

// The peer's close_notify: the TLS session of these transfers ended in order.
void OnTlsInfo(const SSL* Ssl, int Where, int Alert)
{
	// (Our own close_notify, sent when libcurl closes, is a write alert.)
	if ((Where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (Alert & 0xff) != SSL_AD_CLOSE_NOTIFY || !GActiveTransfers)
		return;
	for (const auto& [Easy, Transfer] : *GActiveTransfers)
		if (Transfer->TlsSession == Ssl)
			Transfer->bTlsCloseNotify = true;
}

// Every TLS context libcurl makes for a connection. libcurl takes a TCP
// close for the end of the stream whether or not the peer sent close_notify
// first; the alert is watched for here instead (see EndedByBareTlsClose).
CURLcode OnSslContext(CURL* /*Easy*/, void* SslContext, void* /*User*/)
{
	SSL_CTX_set_info_callback(static_cast<SSL_CTX*>(SslContext), &OnTlsInfo);
	return CURLE_OK;
}

// The OpenSSL session of the transfer's connection; null without TLS.
const void* TlsSessionOf(CURL* Easy)
{
	curl_tlssessioninfo* Info = nullptr;
	if (curl_easy_getinfo(Easy, CURLINFO_TLS_SSL_PTR, &Info) != CURLE_OK || !Info ||
	    Info->backend != CURLSSLBACKEND_OPENSSL)
		return nullptr;
	return Info->internals;
}

// Whether a complete-looking answer over TLS had a body that only the
// connection's end delimited (HTTP/1.x, neither Content-Length nor chunks)
// and the connection ended without the peer's close_notify: then nothing
// tells the whole body from a cut one, and it counts as cut.
bool EndedByBareTlsClose(const FHttpTransfer& T)
{
	if (!T.TlsSession || T.bTlsCloseNotify || !AnswerHasBody(T))
		return false;
	long Version = 0;
	curl_easy_getinfo(T.Easy, CURLINFO_HTTP_VERSION, &Version);
	if (Version != CURL_HTTP_VERSION_1_0 && Version != CURL_HTTP_VERSION_1_1)
		return false;
	for (const auto& [Name, Value] : T.ResponseHeaders)
	{
		if (EqualsIgnoreCase(Name, "Content-Length"))
			return false;
		constexpr std::string_view Chunked = "chunked";
		if (EqualsIgnoreCase(Name, "Transfer-Encoding") &&
		    std::search(Value.begin(), Value.end(), Chunked.begin(), Chunked.end(),
		                [](char X, char Y) { return std::tolower(uint8(X)) == Y; }) != Value.end())
			return false;
	}
	return true;
}

size_t OnBodyBytes(char* Data, size_t Size, size_t Count, void* User)
{
	FHttpTransfer& T = *static_cast<FHttpTransfer*>(User);
	const size_t N = Size * Count;
	FHttpContentDecoder& Body = *T.Body;
	if (!T.bBodyStarted)
	{
		T.bBodyStarted = true;
		std::string_view Coding;
		for (const auto& [Name, Value] : T.ResponseHeaders)
			if (EqualsIgnoreCase(Name, "Content-Encoding"))
				Coding = Value;
		if (Body.Begin(Coding) != FHttpContentDecoder::EResult::Ok)
		{
			T.Refusal = EHttpRefusal::UnknownCoding;
			return 0;
		}
	}
	// Returning less than N (N > 0 here) ends the transfer.
	switch (Body.Feed(reinterpret_cast<const uint8*>(Data), N))
	{
	case FHttpContentDecoder::EResult::Ok:
		return N;
	case FHttpContentDecoder::EResult::TooLarge:
		// Decoded bytes: a small coded body may decode to any size.
		T.Refusal = EHttpRefusal::BodyTooLarge;
		return 0;
	case FHttpContentDecoder::EResult::Unsupported:
		T.Refusal = EHttpRefusal::UnknownCoding;
		return 0;
	case FHttpContentDecoder::EResult::Corrupt:
		T.Refusal = EHttpRefusal::BadCoding;
		return 0;
	}
	return 0;
}

size_t OnHeaderLine(char* Data, size_t Size, size_t Count, void* User)
{
	FHttpTransfer& T = *static_cast<FHttpTransfer*>(User);
	const size_t N = Size * Count;
	const std::string_view Line = Trim(std::string_view(Data, N));
	if (Line.substr(0, 5) == "HTTP/")
	{
		// A new status line: only the headers of the last answer count.
		T.ResponseHeaders.clear();
		T.HeaderStatus = StatusOf(Line);
		T.TlsSession = TlsSessionOf(T.Easy);
		T.bTlsCloseNotify = false;
		T.Body->Reset();
		T.bBodyStarted = false;
		return N;
	}
	const size_t Colon = Line.find(':');
	if (Line.empty() || Colon == std::string_view::npos)
		return N;
	const std::string_view Name = Trim(Line.substr(0, Colon));
	const std::string_view Value = Trim(Line.substr(Colon + 1));
	if (EqualsIgnoreCase(Name, "Content-Length"))
	{
		// libcurl reads a length it cannot hold as no length at all, and the
		// close would then end a body that was announced as impossibly long.
		// Returning a count other than N ends the transfer.
		const FLengthValue Length = ParseLength(Value);
		if (Length.bOverflow)
		{
			T.Refusal = EHttpRefusal::ImpossibleLength;
			return 0;
		}
		if (Length.bDigits && AnswerHasBody(T))
		{
			if (Length.Value > T.Spec.MaxBodyBytes)
			{
				T.Refusal = EHttpRefusal::BodyTooLarge;
				return 0;
			}
		}
	}
	T.ResponseHeaders.emplace_back(std::string(Name), std::string(Value));
	return N;
}

int OnTransferInfo(void* User, curl_off_t /*DownloadTotal*/, curl_off_t DownloadNow, curl_off_t /*UploadTotal*/,
                   curl_off_t UploadNow)
{
	FHttpTransfer& T = *static_cast<FHttpTransfer*>(User);
	const int64 Sent = T.EarlierHopsSent + int64(UploadNow);
	const int64 Received = T.EarlierHopsReceived + int64(DownloadNow);
	const auto Now = std::chrono::steady_clock::now();
	if (Sent != T.SeenSent || Received != T.SeenReceived)
	{
		T.SeenSent = Sent;
		T.SeenReceived = Received;
		T.LastActivity = Now;
		T.BytesSent.store(Sent, std::memory_order_relaxed);
		T.BytesReceived.store(Received, std::memory_order_relaxed);
	}
	else if (T.Spec.StallSeconds > 0.0 &&
	         std::chrono::duration<double>(Now - T.LastActivity).count() >= T.Spec.StallSeconds)
	{
		// libcurl calls this at least every poll interval while a transfer
		// waits, so silence is measured here.
		T.bStalled = true;
		return 1;
	}
	// Reports go out at most every ProgressInterval, the first one that long
	// after the start: a quick transfer reports only its final counts, just
	// before its completion. One report waits in the queue at a time; it
	// reads the latest counts.
	if ((T.SeenSent != T.PostedSent || T.SeenReceived != T.PostedReceived) &&
	    Now - T.LastProgressPost >= ProgressInterval)
	{
		T.PostedSent = T.SeenSent;
		T.PostedReceived = T.SeenReceived;
		T.LastProgressPost = Now;
		if (!T.bProgressQueued.exchange(true, std::memory_order_acq_rel))
			FHttpManager::PostProgress(T.shared_from_this());
	}
	return 0;
}

bool IsRedirectStatus(long Code)
{
	return Code == 301 || Code == 302 || Code == 303 || Code == 307 || Code == 308;
}
} // namespace

// ============================================================================
// FHttpThread
// ============================================================================

FHttpThread::FHttpThread()
{
	Multi = curl_multi_init();
	checkf(Multi, "libcurl could not make a multi handle");
	curl_multi_setopt(Multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(FHttpModule::MaxConnectionsPerServer));
	Thread = std::thread([this] { Run(); });
}

FHttpThread::~FHttpThread()
{
	{
		std::lock_guard Lock(Mutex);
		bStopRequested = true;
	}
	curl_multi_wakeup(Multi);
	Thread.join();
	curl_multi_cleanup(Multi);
	for (CURL* Easy : SpareEasyHandles)
		curl_easy_cleanup(Easy);
}

void FHttpThread::Add(std::shared_ptr<FHttpTransfer> Transfer)
{
	{
		std::lock_guard Lock(Mutex);
		Commands.emplace_back(ECommand::Add, std::move(Transfer));
	}
	curl_multi_wakeup(Multi);
}

void FHttpThread::Cancel(std::shared_ptr<FHttpTransfer> Transfer)
{
	{
		std::lock_guard Lock(Mutex);
		Commands.emplace_back(ECommand::Cancel, std::move(Transfer));
	}
	curl_multi_wakeup(Multi);
}

void FHttpThread::Run()
{
	pthread_setname_np(pthread_self(), "HttpThread");
	GActiveTransfers = &Active;
	const uint32 ThreadId = FPlatformTLS::GetCurrentThreadId();
	FThreadManager::SetThreadName(ThreadId, TEXT("HttpThread"));

	std::vector<std::pair<ECommand, std::shared_ptr<FHttpTransfer>>> Batch;
	auto LastBusy = std::chrono::steady_clock::now();
	// Sockets the last poll found ready (bytes moving).
	int Ready = 0;
	for (;;)
	{
		{
			std::lock_guard Lock(Mutex);
			if (bStopRequested)
				break;
			Batch.swap(Commands);
		}
		bool bBusy = !Batch.empty();
		for (auto& [Command, Transfer] : Batch)
		{
			if (Command == ECommand::Add)
				Begin(Transfer);
			else
				Abort(Transfer);
		}
		Batch.clear();

		int Running = 0;
		curl_multi_perform(Multi, &Running);
		bBusy = CollectFinished() || bBusy || Ready > 0;
		const auto Now = std::chrono::steady_clock::now();
		if (bBusy)
			LastBusy = Now;
		if (Now - LastBusy < HotWindow)
		{
			curl_multi_poll(Multi, nullptr, 0, 0, &Ready);
			continue;
		}
		// While transfers run, wake often enough to notice stalls.
		curl_multi_poll(Multi, nullptr, 0, Active.empty() ? 1000 : StallCheckMs, &Ready);
	}

	// Stopping: every transfer is dropped without a word to the game thread
	// (the manager still holds them and releases their requests there).
	for (auto& [Easy, Transfer] : Active)
	{
		curl_multi_remove_handle(Multi, Easy);
		ReleaseHandles(*Transfer);
	}
	Active.clear();
	FThreadManager::RemoveThreadName(ThreadId);
}

void FHttpThread::Begin(const std::shared_ptr<FHttpTransfer>& Transfer)
{
	FHttpTransfer& T = *Transfer;
	const FHttpTransferSpec& Spec = T.Spec;

	CURL* Easy = nullptr;
	if (!SpareEasyHandles.empty())
	{
		Easy = SpareEasyHandles.back();
		SpareEasyHandles.pop_back();
	}
	else
		Easy = curl_easy_init();
	if (!Easy)
	{
		End(Transfer, CURLE_FAILED_INIT);
		return;
	}
	T.Easy = Easy;
	T.CurrentUrl = Spec.Url;

	curl_easy_setopt(Easy, CURLOPT_PRIVATE, &T);
	curl_easy_setopt(Easy, CURLOPT_URL, T.CurrentUrl.c_str());
	curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
	curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
	curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, T.ErrorBuffer);
	// Redirects are followed by FollowRedirect, one hop at a time.
	curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 0L);

	curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &OnBodyBytes);
	curl_easy_setopt(Easy, CURLOPT_WRITEDATA, &T);
	curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
	curl_easy_setopt(Easy, CURLOPT_HEADERDATA, &T);
	curl_easy_setopt(Easy, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
	curl_easy_setopt(Easy, CURLOPT_XFERINFODATA, &T);
	curl_easy_setopt(Easy, CURLOPT_NOPROGRESS, 0L);
	// The codings FHttpContentDecoder undoes are offered; libcurl passes the
	// body on as it came, so that a coded body cut short is seen as cut.
	curl_easy_setopt(Easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate, br, zstd");
	curl_easy_setopt(Easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
	T.Body = std::make_unique<FHttpContentDecoder>(Spec.MaxBodyBytes);
	T.bBodyStarted = false;

	if (Spec.TimeoutSeconds > 0.0)
		curl_easy_setopt(Easy, CURLOPT_TIMEOUT_MS, long(std::max(1.0, Spec.TimeoutSeconds * 1000.0)));
	T.LastActivity = T.LastProgressPost = std::chrono::steady_clock::now();

	// Verification stays on whatever the caller wants.
	curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
	curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
	if (Spec.CaBundle)
	{
		curl_blob Blob;
		Blob.data = const_cast<char*>(Spec.CaBundle->data());
		Blob.len = Spec.CaBundle->size();
		Blob.flags = CURL_BLOB_NOCOPY;
		curl_easy_setopt(Easy, CURLOPT_CAINFO_BLOB, &Blob);
	}
	if (CurlUsesOpenSsl())
		curl_easy_setopt(Easy, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);

	if (Spec.Verb == "GET")
		curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
	else if (Spec.Verb == "HEAD")
		curl_easy_setopt(Easy, CURLOPT_NOBODY, 1L);
	else
	{
		curl_easy_setopt(Easy, CURLOPT_POST, 1L);
		curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Spec.Body.size()));
		curl_easy_setopt(Easy, CURLOPT_POSTFIELDS,
		                 Spec.Body.empty() ? "" : reinterpret_cast<const char*>(Spec.Body.data()));
		if (Spec.Verb != "POST")
			curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST, Spec.Verb.c_str());
	}

	for (const std::string& Line : Spec.HeaderLines)
		T.HeaderList = curl_slist_append(T.HeaderList, Line.c_str());
	if (Spec.bSendsBody)
		// No "Expect: 100-continue" round trip before the body.
		T.HeaderList = curl_slist_append(T.HeaderList, "Expect:");
	if (T.HeaderList)
		curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, T.HeaderList);

	if (curl_multi_add_handle(Multi, Easy) != CURLM_OK)
	{
		End(Transfer, CURLE_FAILED_INIT);
		return;
	}
	Active.emplace(Easy, Transfer);
}

void FHttpThread::Abort(const std::shared_ptr<FHttpTransfer>& Transfer)
{
	if (Transfer->bEnded || !Transfer->Easy)
		return;
	const auto It = Active.find(Transfer->Easy);
	if (It == Active.end())
		return;
	curl_multi_remove_handle(Multi, Transfer->Easy);
	Active.erase(It);
	End(Transfer, CURLE_ABORTED_BY_CALLBACK);
}

bool FHttpThread::CollectFinished()
{
	bool bAny = false;
	int Left = 0;
	while (CURLMsg* Message = curl_multi_info_read(Multi, &Left))
	{
		if (Message->msg != CURLMSG_DONE)
			continue;
		bAny = true;
		CURL* Easy = Message->easy_handle;
		CURLcode Code = Message->data.result;
		const auto It = Active.find(Easy);
		if (It == Active.end())
			continue;
		const std::shared_ptr<FHttpTransfer> Transfer = It->second;
		curl_multi_remove_handle(Multi, Easy);
		if (Code == CURLE_OK && FollowRedirect(*Transfer, Code))
		{
			if (curl_multi_add_handle(Multi, Easy) == CURLM_OK)
				continue;
			Code = CURLE_FAILED_INIT;
		}
		if (Code == CURLE_OK && Transfer->bBodyStarted && !Transfer->Body->IsWhole())
		{
			Transfer->Refusal = EHttpRefusal::CutCodedBody;
			Code = CURLE_PARTIAL_FILE;
		}
		if (Code == CURLE_OK && EndedByBareTlsClose(*Transfer))
		{
			Transfer->Refusal = EHttpRefusal::CutTlsBody;
			Code = CURLE_PARTIAL_FILE;
		}
		Active.erase(It);
		End(Transfer, Code);
	}
	return bAny;
}

bool FHttpThread::FollowRedirect(FHttpTransfer& T, CURLcode& InOutCode)
{
	long Status = 0;
	curl_easy_getinfo(T.Easy, CURLINFO_RESPONSE_CODE, &Status);
	if (!IsRedirectStatus(Status))
		return false;
	char* Location = nullptr;
	curl_easy_getinfo(T.Easy, CURLINFO_REDIRECT_URL, &Location);
	if (!Location || !*Location)
		return false;

	const std::string Target = Location;
	const FOrigin From = OriginOf(T.CurrentUrl);
	const FOrigin To = OriginOf(Target);
	if (!From.IsValid() || !To.IsValid())
		return false;
	if (T.Spec.bCarriesAccessToken && !(From == To))
	{
		UE_LOG(LogHost, Log, TEXT("HTTP: a request with an access token is not redirected from %s to %s"),
		       *FString(From.ToString().c_str()), *FString(To.ToString().c_str()));
		return false;
	}
	if ((From.Scheme == "https" && To.Scheme != "https") || (To.Scheme != "http" && To.Scheme != "https"))
	{
		UE_LOG(LogHost, Warning, TEXT("HTTP: refusing the redirect from %s to %s"), *FString(From.ToString().c_str()),
		       *FString(To.ToString().c_str()));
		InOutCode = CURLE_UNSUPPORTED_PROTOCOL;
		return false;
	}
	if (T.RedirectsFollowed >= T.Spec.MaxRedirects)
	{
		UE_LOG(LogHost, Warning, TEXT("HTTP: more than %d redirects from %s"), T.Spec.MaxRedirects,
		       *FString(From.ToString().c_str()));
		InOutCode = CURLE_TOO_MANY_REDIRECTS;
		return false;
	}

	curl_off_t Sent = 0, Received = 0;
	curl_easy_getinfo(T.Easy, CURLINFO_SIZE_UPLOAD_T, &Sent);
	curl_easy_getinfo(T.Easy, CURLINFO_SIZE_DOWNLOAD_T, &Received);
	T.EarlierHopsSent += int64(Sent);
	T.EarlierHopsReceived += int64(Received);

	++T.RedirectsFollowed;
	T.CurrentUrl = Target;
	T.ResponseHeaders.clear();
	T.Body->Reset();
	T.bBodyStarted = false;
	T.LastActivity = std::chrono::steady_clock::now();
	curl_easy_setopt(T.Easy, CURLOPT_URL, T.CurrentUrl.c_str());

	const bool bToGet =
	    (Status == 303 && T.Spec.Verb != "HEAD") || ((Status == 301 || Status == 302) && T.Spec.Verb == "POST");
	if (bToGet)
	{
		curl_easy_setopt(T.Easy, CURLOPT_CUSTOMREQUEST, nullptr);
		curl_easy_setopt(T.Easy, CURLOPT_HTTPGET, 1L);
	}
	if (T.Spec.TimeoutSeconds > 0.0)
	{
		// The time-out covers the whole request, every hop included.
		const double LeftMs = (T.Spec.TimeoutSeconds - SecondsSince(T.StartTime)) * 1000.0;
		curl_easy_setopt(T.Easy, CURLOPT_TIMEOUT_MS, long(std::max(1.0, LeftMs)));
	}
	return true;
}

namespace
{
// The tail of libcurl's error text after its last ": " (the reason, without
// the host and port it names first); the whole text when it has none.
std::string ReasonIn(const char* ErrorBuffer)
{
	const std::string Text(ErrorBuffer);
	const size_t Colon = Text.rfind(": ");
	return Colon == std::string::npos ? Text : Text.substr(Colon + 2);
}
} // namespace

std::string FHttpThread::DescribeFailure(const FHttpTransfer& T, CURLcode Code)
{
	char Line[160];
	if (T.bStalled)
	{
		std::snprintf(Line, sizeof Line, "no data for %.1f s", T.Spec.StallSeconds);
		return Line;
	}
	switch (T.Refusal)
	{
	case EHttpRefusal::BodyTooLarge:
		return "the body is larger than " + std::to_string(T.Spec.MaxBodyBytes) + " bytes (HttpMaxBodyBytes)";
	case EHttpRefusal::CutTlsBody:
		return "the body ended with the connection, without TLS close_notify";
	case EHttpRefusal::ImpossibleLength:
		return "the answer's Content-Length is past any body size";
	case EHttpRefusal::CutCodedBody:
		return "the coded body stopped before its coding's end";
	case EHttpRefusal::BadCoding:
		return "the coded body does not decode";
	case EHttpRefusal::UnknownCoding:
		return "the body's Content-Encoding is not one the layer decodes";
	case EHttpRefusal::None:
		break;
	}
	long OsError = 0;
	if (T.Easy)
		curl_easy_getinfo(T.Easy, CURLINFO_OS_ERRNO, &OsError);
	// libcurl's error buffer names the host and port at most, never the path
	// or query; its verification texts say which check failed.
	const bool bDetail = T.ErrorBuffer[0] != '\0';
	switch (Code)
	{
	case CURLE_COULDNT_CONNECT:
		if (OsError == ECONNREFUSED)
			return "connection refused";
		if (OsError == ETIMEDOUT)
			return "connection timed out";
		if (OsError == EHOSTUNREACH || OsError == ENETUNREACH)
			return "host unreachable";
		return bDetail ? "could not connect: " + ReasonIn(T.ErrorBuffer) : "could not connect";
	case CURLE_COULDNT_RESOLVE_HOST:
		return "host name not resolved";
	case CURLE_OPERATION_TIMEDOUT:
		std::snprintf(Line, sizeof Line, "timed out after %.1f s", SecondsSince(T.StartTime));
		return Line;
	case CURLE_PEER_FAILED_VERIFICATION:
#if LIBCURL_VERSION_NUM < 0x073e00
	case CURLE_SSL_CACERT:
#endif
	case CURLE_SSL_CACERT_BADFILE:
	case CURLE_SSL_ISSUER_ERROR:
	case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
		return bDetail ? "TLS verification failed: " + std::string(T.ErrorBuffer) : "TLS verification failed";
	case CURLE_SSL_CONNECT_ERROR:
		return bDetail ? "TLS handshake failed: " + std::string(T.ErrorBuffer) : "TLS handshake failed";
	case CURLE_ABORTED_BY_CALLBACK:
		return "cancelled";
	case CURLE_GOT_NOTHING:
		return "the server closed the connection without an answer";
	default:
		return curl_easy_strerror(Code);
	}
}

void FHttpThread::End(const std::shared_ptr<FHttpTransfer>& Transfer, CURLcode Code)
{
	FHttpTransfer& T = *Transfer;
	T.bEnded = true;

	FHttpTransferResult Result;
	Result.ElapsedSeconds = SecondsSince(T.StartTime);
	if (T.Easy)
	{
		curl_off_t Sent = 0, Received = 0;
		curl_easy_getinfo(T.Easy, CURLINFO_SIZE_UPLOAD_T, &Sent);
		curl_easy_getinfo(T.Easy, CURLINFO_SIZE_DOWNLOAD_T, &Received);
		Result.BytesSent = T.EarlierHopsSent + int64(Sent);
		Result.BytesReceived = T.EarlierHopsReceived + int64(Received);
	}

	if (Code == CURLE_OK)
	{
		long Status = 0;
		curl_easy_getinfo(T.Easy, CURLINFO_RESPONSE_CODE, &Status);
		FHttpHeaderList Headers;
		Headers.Reserve(int32(T.ResponseHeaders.size()));
		for (const auto& [Name, Value] : T.ResponseHeaders)
			Headers.Add({FString::FromUtf8(Name), FString::FromUtf8(Value)});
		Result.bSucceeded = true;
		TArray<uint8> Body;
		T.Body->TakeBody(Body);
		Result.Response =
		    MakeShared<FCurlHttpResponse>(T.RequestURL, int32(Status), std::move(Headers), std::move(Body));
	}
	else
	{
		// Neither the URL's path nor its query goes to the log: they may hold secrets.
		Result.Origin = OriginOf(T.CurrentUrl).ToString();
		Result.FailureCause = DescribeFailure(T, Code);
		UE_LOG(LogHost, Log, TEXT("HTTP: request to %s failed: %s"), *FString(Result.Origin.c_str()),
		       *FString::FromUtf8(Result.FailureCause));
	}
	T.ResponseHeaders.clear();
	if (T.Body)
		T.Body->Reset();
	ReleaseHandles(T);
	FHttpManager::PostCompletion(Transfer, std::move(Result));
}

void FHttpThread::ReleaseHandles(FHttpTransfer& T)
{
	if (T.Easy)
	{
		if (SpareEasyHandles.size() < MaxSpareEasyHandles)
		{
			curl_easy_reset(T.Easy);
			SpareEasyHandles.push_back(T.Easy);
		}
		else
			curl_easy_cleanup(T.Easy);
		T.Easy = nullptr;
	}
	curl_slist_free_all(T.HeaderList);
	T.HeaderList = nullptr;
}

// ============================================================================
// FHttpManager
// ============================================================================

namespace
{
FHttpManager* GManager = nullptr;

// Host shutdown: the layer stops before the process's statics go.
struct FHttpExitGuard
{
	~FHttpExitGuard()
	{
		if (GManager)
			GManager->Shutdown();
	}
} GHttpExitGuard;
} // namespace

FHttpManager::FHttpManager()
{
	curl_global_init(CURL_GLOBAL_DEFAULT);
}

FHttpManager& FHttpManager::Get()
{
	static FHttpManager* const Manager = GManager = new FHttpManager;
	return *Manager;
}

void FHttpManager::Start(std::shared_ptr<FHttpTransfer> Transfer, bool bStartable)
{
	checkf(IsInGameThread(), "HTTP requests are started on the game thread");
	InFlight.emplace(Transfer.get(), Transfer);
	if (!bStartable)
	{
		// As the engine does, a request that cannot start completes at once,
		// inside the caller's ProcessRequest.
		FHttpTransferResult Result;
		Result.FailureCause = "the request cannot be sent (its URL or verb is not usable)";
		const FOrigin Origin = OriginOf(Transfer->Spec.Url);
		Result.Origin = Origin.IsValid() ? Origin.ToString() : std::string();
		Deliver(Transfer, Result);
		return;
	}
	if (!Thread)
		Thread = std::make_unique<FHttpThread>();
	Thread->Add(std::move(Transfer));
}

void FHttpManager::Cancel(const std::shared_ptr<FHttpTransfer>& Transfer)
{
	if (Thread && InFlight.count(Transfer.get()))
		Thread->Cancel(Transfer);
}

void FHttpManager::Shutdown()
{
	// Joining first: the HTTP thread posts nothing more after this.
	Thread.reset();
	std::unordered_map<FHttpTransfer*, std::shared_ptr<FHttpTransfer>> Pending;
	Pending.swap(InFlight);
	for (auto& [Key, Transfer] : Pending)
	{
		// Tasks still queued for these transfers find no owner and do nothing.
		const TSharedPtr<FCurlHttpRequest> Request = std::move(Transfer->Owner);
		Transfer->Owner.Reset();
		if (Request)
			Request->AbandonTransfer();
	}
}

void FHttpManager::PostCompletion(std::shared_ptr<FHttpTransfer> Transfer, FHttpTransferResult&& Result)
{
	FEngineLoop::Get().EnqueueGameThreadTask([Transfer = std::move(Transfer), Result = std::move(Result)]() mutable
	                                         { FHttpManager::Get().Deliver(Transfer, Result); });
}

void FHttpManager::PostProgress(std::shared_ptr<FHttpTransfer> Transfer)
{
	FEngineLoop::Get().EnqueueGameThreadTask(
	    [Transfer = std::move(Transfer)]
	    {
		    Transfer->bProgressQueued.store(false, std::memory_order_release);
		    if (Transfer->Owner)
			    Transfer->Owner->ReportProgress(Transfer->BytesSent.load(std::memory_order_relaxed),
			                                    Transfer->BytesReceived.load(std::memory_order_relaxed));
	    });
}

void FHttpManager::Deliver(const std::shared_ptr<FHttpTransfer>& Transfer, FHttpTransferResult& Result)
{
	const TSharedPtr<FCurlHttpRequest> Request = std::move(Transfer->Owner);
	Transfer->Owner.Reset();
	if (!Request)
		return; // abandoned by a shutdown
	InFlight.erase(Transfer.get());
	LastDelivered.bFailed = !Result.bSucceeded;
	LastDelivered.ResponseCode = Result.bSucceeded && Result.Response ? Result.Response->GetResponseCode() : 0;
	LastDelivered.Cause = Result.bSucceeded ? std::string() : Result.FailureCause;
	LastDelivered.Origin = Result.bSucceeded ? std::string() : Result.Origin;
	Request->FinishTransfer(std::move(Result));
}

std::shared_ptr<const std::string> FHttpManager::GetCaBundle(const FString& CaFile)
{
	if (CaFile.IsEmpty())
		return nullptr;
	const std::string Path = CaFile.ToUtf8();
	std::error_code Error;
	const auto Time = std::filesystem::last_write_time(Path, Error);
	const int64 Stamp = Error ? 0 : int64(Time.time_since_epoch().count());
	if (CaFile.Equals(CaFilePath, ESearchCase::CaseSensitive) && Stamp == CaFileStamp)
		return CaBundle;

	CaFilePath = CaFile;
	CaFileStamp = Stamp;
	CaBundle.reset();
	std::string Extra;
	if (!ReadWholeFile(Path, Extra) || Extra.empty())
	{
		UE_LOG(LogHost, Warning, TEXT("HTTP: cannot read the CA file \"%s\"; only the system's store is trusted"),
		       *CaFile);
		return nullptr;
	}
	// libcurl takes one bundle: the system's, then the extra file.
	const curl_version_info_data* Info = curl_version_info(CURLVERSION_NOW);
	std::string System;
	ReadWholeFile(Info && Info->cainfo ? Info->cainfo : "/etc/ssl/certs/ca-certificates.crt", System);
	auto Bundle = std::make_shared<std::string>();
	Bundle->reserve(System.size() + Extra.size() + 1);
	Bundle->append(System).append("\n").append(Extra);
	CaBundle = std::move(Bundle);
	return CaBundle;
}

bool GetLastHttpFailure(FHttpFailure& Out)
{
	checkf(IsInGameThread(), "GetLastHttpFailure is for the game thread");
	const FHttpManager::FDeliveredOutcome& Last = FHttpManager::Get().GetLastDelivered();
	if (!Last.bFailed)
		return false;
	Out.Cause = FString::FromUtf8(Last.Cause);
	Out.Origin = FString::FromUtf8(Last.Origin);
	return true;
}

int32 GetLastHttpResponseCode()
{
	checkf(IsInGameThread(), "GetLastHttpResponseCode is for the game thread");
	return FHttpManager::Get().GetLastDelivered().ResponseCode;
}

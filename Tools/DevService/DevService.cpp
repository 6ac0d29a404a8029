#include "DevService.h"

#include "AsciiCase.h"
#include "DevCompression.h"
#include "DevSockets.h"
#include "JsonString.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr size_t ChunkBytes = 16 * 1024;

using KelToolsText::JsonString;

std::string CodeDocument(int Code, std::string_view Message)
{
	return "{\"code\":" + std::to_string(Code) + ",\"message\":" + JsonString(Message) + "}";
}

bool IsDigits(std::string_view S)
{
	return !S.empty() && std::all_of(S.begin(), S.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// Headers the server library adds to a request record of its own.
bool IsServerAddedHeader(const std::string& Name)
{
	return Name == "REMOTE_ADDR" || Name == "REMOTE_PORT" || Name == "LOCAL_ADDR" || Name == "LOCAL_PORT";
}

// The connection a thread is serving: the service's duplicate of its
// descriptor, once its first request has come (-1 before, or when it was
// not found).
struct FConnection
{
	int Duplicate = -1;
	bool bLookedUp = false;
};
thread_local FConnection* CurrentConnection = nullptr;

// One thread per queued connection, reused once idle: an answer that waits
// (a hold, a delay) never keeps another connection waiting. Every job (one
// connection, from its first request to its close) runs through Serve.
class FThreadPerConnectionQueue final : public httplib::TaskQueue
{
public:
	explicit FThreadPerConnectionQueue(std::function<void(const std::function<void()>&)> InServe)
	    : Serve(std::move(InServe))
	{
	}
	~FThreadPerConnectionQueue() override = default;

	void enqueue(std::function<void()> Job) override
	{
		std::lock_guard Lock(Mutex);
		Jobs.push_back(std::move(Job));
		if (Jobs.size() > Idle)
			Workers.emplace_back([this] { Work(); });
		else
			Wake.notify_one();
	}

	void shutdown() override
	{
		{
			std::lock_guard Lock(Mutex);
			bShutdown = true;
		}
		Wake.notify_all();
		for (std::thread& Worker : Workers)
			Worker.join();
		Workers.clear();
	}

private:
	void Work()
	{
		std::unique_lock Lock(Mutex);
		for (;;)
		{
			++Idle;
			Wake.wait(Lock, [&] { return bShutdown || !Jobs.empty(); });
			--Idle;
			if (Jobs.empty())
				return;
			std::function<void()> Job = std::move(Jobs.front());
			Jobs.pop_front();
			Lock.unlock();
			Serve(Job);
			Lock.lock();
		}
	}

	const std::function<void(const std::function<void()>&)> Serve;
	std::mutex Mutex;
	std::condition_variable Wake;
	std::deque<std::function<void()>> Jobs;
	std::vector<std::thread> Workers;
	size_t Idle = 0;
	bool bShutdown = false;
};

// The server library's servers, with their listening socket reachable.
template <typename TBase> class TDevServer final : public TBase
{
public:
	using TBase::TBase;
	socket_t ListeningSocket() const { return this->svr_sock_; }
};

struct FAnswer
{
	int Status = 200;
	std::string Body;
	std::string ContentType = "application/json";
	FDevHeaders Headers;
};
} // namespace

// ============================================================================
// Faults and records
// ============================================================================

FDevFault FDevFault::WithStatus(int InStatus, std::string InBody, std::string InContentType)
{
	FDevFault F;
	F.Status = InStatus;
	F.Body = std::move(InBody);
	F.ContentType = std::move(InContentType);
	return F;
}

FDevFault FDevFault::Delay(int Ms)
{
	FDevFault F;
	F.DelayMs = Ms;
	return F;
}

FDevFault FDevFault::Stall(int Ms)
{
	FDevFault F;
	F.BodyMode = EDevBodyMode::StallMidBody;
	F.StallMs = Ms;
	return F;
}

FDevFault FDevFault::ShortBody()
{
	FDevFault F;
	F.BodyMode = EDevBodyMode::ShortBody;
	return F;
}

FDevFault FDevFault::ResetMidBody()
{
	FDevFault F;
	F.BodyMode = EDevBodyMode::ResetMidBody;
	return F;
}

FDevFault FDevFault::Chunked()
{
	FDevFault F;
	F.BodyMode = EDevBodyMode::Chunked;
	return F;
}

FDevFault FDevFault::BadChunking()
{
	FDevFault F;
	F.BodyMode = EDevBodyMode::BadChunking;
	return F;
}

FDevFault FDevFault::Redirect(std::string Location, int InStatus)
{
	FDevFault F;
	F.RedirectTo = std::move(Location);
	F.RedirectStatus = InStatus;
	return F;
}

FDevFault FDevFault::LargeBody(size_t Bytes)
{
	return WithStatus(200, FDevService::PatternBytes(Bytes), "application/octet-stream");
}

FDevFault FDevFault::InvalidUtf8()
{
	return WithStatus(200, FDevService::InvalidUtf8Text(), "text/plain; charset=utf-8");
}

FDevFault FDevFault::HtmlErrorPage(int InStatus)
{
	const std::string Code = std::to_string(InStatus);
	return WithStatus(InStatus,
	                  "<!DOCTYPE html>\n<html><head><title>" + Code + " Error</title></head>\n<body><h1>" + Code +
	                      " Error</h1><p>The upstream server did not answer.</p></body></html>\n",
	                  "text/html");
}

FDevFault FDevFault::Hold(int Count, int TimeoutMs)
{
	FDevFault F;
	F.HoldUntil = Count;
	F.HoldTimeoutMs = TimeoutMs;
	return F;
}

FDevFault FDevFault::Failing(int InStatus, int Count)
{
	FDevFault F = WithStatus(InStatus, "failure on demand: " + std::to_string(InStatus) + "\n");
	F.Times = Count;
	return F;
}

std::string FDevRequest::Header(std::string_view Name) const
{
	for (const auto& [Key, Value] : Headers)
		if (KelToolsText::EqualsIgnoringAsciiCase(Key, Name))
			return Value;
	return {};
}

bool FDevRequest::HasHeader(std::string_view Name) const
{
	return std::any_of(Headers.begin(), Headers.end(),
	                   [&](const auto& H) { return KelToolsText::EqualsIgnoringAsciiCase(H.first, Name); });
}

std::string FDevRequest::QueryParameter(std::string_view Name) const
{
	std::string_view Rest = Query;
	while (!Rest.empty())
	{
		const size_t Amp = Rest.find('&');
		const std::string_view Pair = Rest.substr(0, Amp);
		const size_t Equals = Pair.find('=');
		if (Pair.substr(0, Equals) == Name)
			return Equals == std::string_view::npos ? std::string() : std::string(Pair.substr(Equals + 1));
		if (Amp == std::string_view::npos)
			break;
		Rest.remove_prefix(Amp + 1);
	}
	return {};
}

// ============================================================================
// The service
// ============================================================================

struct FDevService::FImpl
{
	struct FFaultEntry
	{
		FDevFault Fault;
		// Arrivals counted when the fault was set (for holds).
		uint64_t ArrivalsAtSet = 0;
		// Requests it still applies to (Times), 0 for no limit.
		int Remaining = 0;
	};
	struct FIssuedToken
	{
		std::chrono::steady_clock::time_point IssuedAt;
		int Uses = 0;
	};
	struct FFile
	{
		std::string Bytes;
		std::string ContentType;
	};

	FDevServiceConfig Config;
	std::unique_ptr<httplib::Server> Server;
	std::function<int()> ListeningSocket;
	std::thread ListenThread;
	std::atomic<bool> bListenEnded{false};
	int Port = 0;
	bool bRunning = false;
	bool bAddressInUse = false;

	mutable std::mutex Mutex;
	std::condition_variable Changed;
	bool bStopping = false;
	uint64_t Arrivals = 0;
	std::map<std::string, FFile> Files;
	// Motions made for texts, by number (the "motion" query of the file
	// paths); the oldest go first once more than MotionsKept are held.
	std::map<uint64_t, std::shared_ptr<const FDevMotionFiles>> Motions;
	uint64_t NextMotion = 1;
	std::map<std::string, FFaultEntry> Faults;
	std::vector<FDevRequest> Requests;
	// Tokens handed out, with their uses (kept only when tokens expire).
	std::map<std::string, FIssuedToken> Tokens;
	size_t TokensIssued = 0;
	// The service's duplicates of the descriptors of open connections that
	// have had a request (DevSockets.h): added by the connection's thread on
	// its first request, removed by it (and closed) when the connection ends,
	// shut down by the destructor to end idle keep-alive waits.
	std::set<int> Connections;

	explicit FImpl(FDevServiceConfig InConfig);
	~FImpl();

	std::string Url(std::string_view PathAndQuery) const
	{
		return std::string(Server && IsHttps() ? "https" : "http") + "://" + Config.UrlHost + ":" +
		       std::to_string(Port) + std::string(PathAndQuery);
	}
	bool IsHttps() const { return !Config.CertFile.empty() && !Config.KeyFile.empty(); }

	// Waits up to Ms (or until stopping); false when stopping.
	bool Pause(int Ms)
	{
		std::unique_lock Lock(Mutex);
		Changed.wait_for(Lock, std::chrono::milliseconds(Ms), [&] { return bStopping; });
		return !bStopping;
	}

	void ServeConnection(const std::function<void()>& Job);
	void Handle(const httplib::Request& Req, httplib::Response& Res);
	FAnswer Answer(const FDevRequest& Request);
	bool TokensExpire() const { return Config.TokenMaxUses > 0 || Config.TokenLifetimeMs > 0; }
	FAnswer AnswerToken(const FDevRequest& Request);
	FAnswer AnswerMotion(const FDevRequest& Request);
	FAnswer AnswerCounter() const;
	FAnswer AnswerSpeech(const FDevRequest& Request);
	// The query that names the motion made for Text ("?motion=<n>"), or
	// empty without a motion maker.
	std::string MakeMotion(const std::string& Text);
	// The file of a made motion that Request asks for, if it names one.
	std::optional<FAnswer> MadeFile(const FDevRequest& Request);
	void Send(httplib::Response& Res, FAnswer&& A, const FDevFault& Fault);
};

FDevService::FImpl::FImpl(FDevServiceConfig InConfig) : Config(std::move(InConfig))
{
	Files[AudioFilePath] = {DefaultAudio(), "audio/wav"};
	Files[FaceFilePath] = {DefaultFaceDocument(), "application/json"};
	Files[BodyFilePath] = {DefaultBodyDocument(), "application/json"};

	if (IsHttps())
	{
		auto* Tls = new TDevServer<httplib::SSLServer>(Config.CertFile.c_str(), Config.KeyFile.c_str());
		ListeningSocket = [Tls] { return int(Tls->ListeningSocket()); };
		Server.reset(Tls);
	}
	else
	{
		auto* Plain = new TDevServer<httplib::Server>();
		ListeningSocket = [Plain] { return int(Plain->ListeningSocket()); };
		Server.reset(Plain);
	}
	if (!Server->is_valid())
		return;

	Server->new_task_queue = [this]
	{ return new FThreadPerConnectionQueue([this](const std::function<void()>& Job) { ServeConnection(Job); }); };
	// SO_REUSEADDR alone, so that a port in TIME_WAIT binds again: the
	// library's default adds SO_REUSEPORT, with which a second service would
	// bind a taken port and take a share of its connections.
	Server->set_socket_options(
	    [](socket_t Socket)
	    {
		    int Yes = 1;
		    ::setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof Yes);
	    });
	Server->set_tcp_nodelay(true);
	Server->set_keep_alive_max_count(1000);
	Server->set_keep_alive_timeout(2);
	// Bodies are coded by the service, only where it pays (DevCompression.h).
	const auto Handler = [this](const httplib::Request& Req, httplib::Response& Res)
	{
		Handle(Req, Res);
		DevCompression::SettleCoding(Req, Res);
	};
	Server->Get(".*", Handler);
	Server->Post(".*", Handler);
	Server->Put(".*", Handler);
	Server->Patch(".*", Handler);
	Server->Delete(".*", Handler);
	Server->Options(".*", Handler);

	if (Config.Port > 0)
		Port = Server->bind_to_port("127.0.0.1", Config.Port) ? Config.Port : 0;
	else
		Port = std::max(0, Server->bind_to_any_port("127.0.0.1"));
	if (Port <= 0)
	{
		bAddressInUse = Config.Port > 0 && DevSockets::IsPortInUse(Config.Port);
		return;
	}
	// The library listens with a tiny backlog; many clients connect at once.
	DevSockets::WidenBacklog(ListeningSocket());

	ListenThread = std::thread(
	    [this]
	    {
		    Server->listen_after_bind();
		    bListenEnded.store(true);
	    });
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!Server->is_running() && !bListenEnded.load() && std::chrono::steady_clock::now() < Deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	bRunning = Server->is_running();
}

FDevService::FImpl::~FImpl()
{
	{
		std::lock_guard Lock(Mutex);
		bStopping = true;
	}
	Changed.notify_all();
	if (!ListenThread.joinable())
		return;
	// The library's stop only works once its loop runs.
	while (!Server->is_running() && !bListenEnded.load())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	Server->stop();
	// Connections idling in keep-alive would hold their threads until the
	// keep-alive time-out: end them from our side.
	while (!bListenEnded.load())
	{
		{
			std::lock_guard Lock(Mutex);
			for (const int Connection : Connections)
				DevSockets::Shutdown(Connection);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	ListenThread.join();
}

void FDevService::FImpl::ServeConnection(const std::function<void()>& Job)
{
	FConnection Connection;
	CurrentConnection = &Connection;
	Job();
	CurrentConnection = nullptr;
	if (Connection.Duplicate < 0)
		return;
	{
		std::lock_guard Lock(Mutex);
		Connections.erase(Connection.Duplicate);
	}
	::close(Connection.Duplicate);
}

void FDevService::FImpl::Handle(const httplib::Request& Req, httplib::Response& Res)
{
	if (Req.path == CounterPath)
	{
		FAnswer Counts = AnswerCounter();
		Res.status = Counts.Status;
		Res.set_content(Counts.Body, Counts.ContentType.c_str());
		return;
	}

	FDevRequest Record;
	Record.Method = Req.method;
	Record.Path = Req.path;
	if (const size_t Question = Req.target.find('?'); Question != std::string::npos)
		Record.Query = Req.target.substr(Question + 1);
	for (const auto& [Name, Value] : Req.headers)
		if (!IsServerAddedHeader(Name))
			Record.Headers.emplace_back(Name, Value);
	Record.Body = Req.body;

	int Duplicate = -1;
	if (CurrentConnection && !CurrentConnection->bLookedUp)
	{
		CurrentConnection->bLookedUp = true;
		Duplicate = DevSockets::DuplicateConnection(Port, Req.remote_addr, Req.remote_port);
		CurrentConnection->Duplicate = Duplicate;
	}

	std::optional<FFaultEntry> Entry;
	{
		std::lock_guard Lock(Mutex);
		Requests.push_back(Record);
		if (Duplicate >= 0)
			Connections.insert(Duplicate);
		++Arrivals;
		if (const auto It = Faults.find(Record.Path); It != Faults.end())
		{
			Entry = It->second;
			if (It->second.Remaining > 0 && --It->second.Remaining == 0)
				Faults.erase(It);
		}
	}
	Changed.notify_all();
	const FDevFault Fault = Entry ? Entry->Fault : FDevFault();

	if (Fault.HoldUntil > 0)
	{
		std::unique_lock Lock(Mutex);
		const bool bReleased =
		    Changed.wait_for(Lock, std::chrono::milliseconds(Fault.HoldTimeoutMs),
		                     [&] { return bStopping || Arrivals - Entry->ArrivalsAtSet >= uint64_t(Fault.HoldUntil); });
		if (!bReleased || bStopping)
		{
			Lock.unlock();
			Res.status = 503;
			Res.set_content("held request timed out", "text/plain");
			return;
		}
	}
	if (Fault.DelayMs > 0 && !Pause(Fault.DelayMs))
	{
		Res.status = 503;
		Res.set_content("service stopping", "text/plain");
		return;
	}

	FAnswer A;
	if (!Fault.RedirectTo.empty())
	{
		A.Status = Fault.RedirectStatus;
		A.Headers.emplace_back("Location", Fault.RedirectTo);
		A.Body = "redirect\n";
		A.ContentType = "text/plain";
	}
	else
		A = Answer(Record);
	if (Fault.Status != 0)
		A.Status = Fault.Status;
	if (Fault.Body)
	{
		A.Body = *Fault.Body;
		A.ContentType = Fault.ContentType;
	}
	A.Headers.insert(A.Headers.end(), Fault.ExtraHeaders.begin(), Fault.ExtraHeaders.end());
	Send(Res, std::move(A), Fault);
}

FAnswer FDevService::FImpl::Answer(const FDevRequest& Request)
{
	const std::string& Path = Request.Path;
	if (Path == TokenPath)
		return AnswerToken(Request);
	if (Path == TextBroadcastPath || Path == VoiceBroadcastPath || Path == AnswerCollectPath)
		return AnswerMotion(Request);
	if (Path == SpeechPath)
		return AnswerSpeech(Request);
	if (std::optional<FAnswer> Made = MadeFile(Request))
		return std::move(*Made);
	{
		std::lock_guard Lock(Mutex);
		if (const auto It = Files.find(Path); It != Files.end())
			return {200, It->second.Bytes, It->second.ContentType, {}};
	}
	return {404, "not found\n", "text/plain", {}};
}

FAnswer FDevService::FImpl::AnswerCounter() const
{
	std::lock_guard Lock(Mutex);
	size_t Token = 0, Motion = 0, FileCount = 0;
	for (const FDevRequest& R : Requests)
	{
		Token += R.Path == TokenPath;
		Motion += R.Path == TextBroadcastPath || R.Path == VoiceBroadcastPath || R.Path == AnswerCollectPath;
		FileCount += R.Path == AudioFilePath || R.Path == FaceFilePath || R.Path == BodyFilePath;
	}
	return {200,
	        "{\"requests\":" + std::to_string(Requests.size()) + ",\"token\":" + std::to_string(Token) +
	            ",\"motion\":" + std::to_string(Motion) + ",\"files\":" + std::to_string(FileCount) + "}",
	        "application/json",
	        {}};
}

FAnswer FDevService::FImpl::AnswerToken(const FDevRequest& Request)
{
	const std::string AppId = Request.QueryParameter("appid");
	const std::string Timestamp = Request.QueryParameter("timestamp");
	const std::string Sign = Request.QueryParameter("sign");
	if (AppId != Config.AppId)
		return {200, CodeDocument(10001, "unknown app id"), "application/json", {}};
	if (!IsDigits(Timestamp) || Sign != Signature(AppId, Timestamp, Config.AppSecret))
		return {200, CodeDocument(10001, "signature mismatch"), "application/json", {}};
	std::string Token = Config.AccessToken;
	{
		std::lock_guard Lock(Mutex);
		++TokensIssued;
		if (TokensExpire())
		{
			Token += "-" + std::to_string(TokensIssued);
			Tokens[Token] = {std::chrono::steady_clock::now(), 0};
		}
	}
	return {200,
	        "{\"code\":0,\"message\":\"success\",\"data\":{\"access_token\":" + JsonString(Token) +
	            ",\"expires_in\":7200}}",
	        "application/json",
	        {}};
}

std::string FDevService::FImpl::MakeMotion(const std::string& Text)
{
	if (!Config.MotionMaker)
		return {};
	auto Made = std::make_shared<const FDevMotionFiles>(Config.MotionMaker(Text));
	std::lock_guard Lock(Mutex);
	const uint64_t Number = NextMotion++;
	Motions.emplace(Number, std::move(Made));
	while (Motions.size() > MotionsKept)
		Motions.erase(Motions.begin());
	return "?motion=" + std::to_string(Number);
}

std::optional<FAnswer> FDevService::FImpl::MadeFile(const FDevRequest& Request)
{
	const std::string Number = Request.QueryParameter("motion");
	if (Number.empty() || !IsDigits(Number) || Number.size() > 18)
		return std::nullopt;
	std::shared_ptr<const FDevMotionFiles> Made;
	{
		std::lock_guard Lock(Mutex);
		if (const auto It = Motions.find(std::stoull(Number)); It != Motions.end())
			Made = It->second;
	}
	if (!Made)
		return std::nullopt;
	if (Request.Path == AudioFilePath)
		return FAnswer{200, Made->Audio, "audio/wav", {}};
	if (Request.Path == FaceFilePath)
		return FAnswer{200, Made->Face, "application/json", {}};
	if (Request.Path == BodyFilePath)
		return FAnswer{200, Made->Body, "application/json", {}};
	return std::nullopt;
}

namespace
{
std::string StringMember(const simdjson::dom::element& Document, const char* Name)
{
	std::string_view Value;
	return Document[Name].get(Value) == simdjson::SUCCESS ? std::string(Value) : std::string();
}
} // namespace

FAnswer FDevService::FImpl::AnswerMotion(const FDevRequest& Request)
{
	const std::string Token = Request.Header("access_token");
	if (!Request.HasHeader("access_token"))
		return {200, CodeDocument(10002, "access token missing or invalid"), "application/json", {}};
	if (!TokensExpire())
	{
		if (Token != Config.AccessToken)
			return {200, CodeDocument(10002, "access token missing or invalid"), "application/json", {}};
	}
	else
	{
		std::lock_guard Lock(Mutex);
		const auto It = Tokens.find(Token);
		if (It == Tokens.end())
			return {200, CodeDocument(10002, "access token missing or invalid"), "application/json", {}};
		const auto Age = std::chrono::steady_clock::now() - It->second.IssuedAt;
		if ((Config.TokenMaxUses > 0 && It->second.Uses >= Config.TokenMaxUses) ||
		    (Config.TokenLifetimeMs > 0 && Age >= std::chrono::milliseconds(Config.TokenLifetimeMs)))
			return {Config.ExpiredTokenStatus, CodeDocument(10002, "access token expired"), "application/json", {}};
		++It->second.Uses;
	}

	simdjson::dom::parser Parser;
	simdjson::dom::element Document;
	if (Parser.parse(Request.Body).get(Document) != simdjson::SUCCESS || !Document.is_object())
		return {200, CodeDocument(10003, "the request body is not a JSON object"), "application/json", {}};

	// What the digital human says: the text to broadcast, or the answer.
	std::string Spoken;
	std::string Answer;
	if (Request.Path == TextBroadcastPath)
		Spoken = StringMember(Document, "draft_content");
	else if (Request.Path == AnswerCollectPath)
		Spoken = Answer = "You asked: " + StringMember(Document, "text");
	const std::string Motion = MakeMotion(Spoken);

	std::string Data = "\"allfaceData\":{\"oss_url\":" + JsonString(Url(FaceFilePath + Motion)) +
	                   "},\"motionFusionedData\":{\"oss_url\":" + JsonString(Url(BodyFilePath + Motion)) + "}";
	if (Request.Path != VoiceBroadcastPath)
		Data = "\"ttsSynthesizeData\":{\"audio_url\":" + JsonString(Url(AudioFilePath + Motion)) + "}," + Data;
	if (Request.Path == AnswerCollectPath)
		Data = "\"answerDmeasyData\":{\"answer\":" + JsonString(Answer) + "}," + Data;
	return {200, "{\"code\":0,\"message\":\"success\",\"data\":{" + Data + "}}", "application/json", {}};
}

FAnswer FDevService::FImpl::AnswerSpeech(const FDevRequest& Request)
{
	simdjson::dom::parser Parser;
	simdjson::dom::element Document;
	if (Parser.parse(Request.Body).get(Document) != simdjson::SUCCESS || !Document.is_object())
		return {200, CodeDocument(10003, "the request body is not a JSON object"), "application/json", {}};
	const std::string Motion = MakeMotion(StringMember(Document, "text"));
	return {200,
	        "{\"code\":200,\"message\":\"success\",\"data\":{\"url\":" + JsonString(Url(AudioFilePath + Motion)) +
	            ",\"faceUrl\":" + JsonString(Url(FaceFilePath + Motion)) +
	            ",\"bodyUrl\":" + JsonString(Url(BodyFilePath + Motion)) + "}}",
	        "application/json",
	        {}};
}

void FDevService::FImpl::Send(httplib::Response& Res, FAnswer&& A, const FDevFault& Fault)
{
	Res.status = A.Status;
	for (const auto& [Name, Value] : A.Headers)
		Res.set_header(Name.c_str(), Value);

	const auto Data = std::make_shared<const std::string>(std::move(A.Body));
	const size_t Size = Data->size();
	const size_t Half = Size / 2;
	const std::string Type = A.ContentType;

	switch (Fault.BodyMode)
	{
	case EDevBodyMode::Normal:
		Res.set_content(*Data, Type.c_str());
		break;
	case EDevBodyMode::Chunked:
		Res.set_chunked_content_provider(Type.c_str(),
		                                 [Data](size_t Offset, httplib::DataSink& Sink)
		                                 {
			                                 if (Offset >= Data->size())
			                                 {
				                                 Sink.done();
				                                 return true;
			                                 }
			                                 return Sink.write(Data->data() + Offset,
			                                                   std::min(ChunkBytes, Data->size() - Offset));
		                                 });
		break;
	case EDevBodyMode::StallMidBody:
		Res.set_content_provider(Size, Type.c_str(),
		                         [this, Data, Half, StallMs = Fault.StallMs,
		                          bStalled = false](size_t Offset, size_t, httplib::DataSink& Sink) mutable
		                         {
			                         if (Offset < Half)
				                         return Sink.write(Data->data() + Offset, Half - Offset);
			                         if (!bStalled)
			                         {
				                         bStalled = true;
				                         if (!Pause(StallMs))
					                         return false;
			                         }
			                         return Sink.write(Data->data() + Offset, Data->size() - Offset);
		                         });
		break;
	case EDevBodyMode::ShortBody:
		Res.set_content_provider(std::max<size_t>(Size, 8) * 2, Type.c_str(),
		                         [Data, Half](size_t, size_t, httplib::DataSink& Sink)
		                         {
			                         if (Half > 0)
				                         Sink.write(Data->data(), Half);
			                         return false; // the library closes the connection
		                         });
		break;
	case EDevBodyMode::ResetMidBody:
		Res.set_content_provider(std::max<size_t>(Size, 1), Type.c_str(),
		                         [Data, Half](size_t, size_t, httplib::DataSink& Sink)
		                         {
			                         if (Half > 0)
				                         Sink.write(Data->data(), Half);
			                         // The provider runs on the connection's own thread.
			                         if (CurrentConnection && CurrentConnection->Duplicate >= 0)
				                         DevSockets::ResetConnection(CurrentConnection->Duplicate);
			                         return false;
		                         });
		break;
	case EDevBodyMode::BadChunking:
		Res.set_header("Transfer-Encoding", "chunked");
		Res.set_content_provider(Type.c_str(),
		                         [Data, Half](size_t, httplib::DataSink& Sink)
		                         {
			                         char Head[32];
			                         const int HeadLength = std::snprintf(Head, sizeof Head, "%zx\r\n", Half);
			                         if (Half > 0)
			                         {
				                         Sink.write(Head, size_t(HeadLength));
				                         Sink.write(Data->data(), Half);
				                         Sink.write("\r\n", 2);
			                         }
			                         const char Broken[] = "zz-not-a-size\r\n";
			                         Sink.write(Broken, sizeof Broken - 1);
			                         Sink.done();
			                         return true;
		                         });
		break;
	}
}

// ============================================================================
// Public surface
// ============================================================================

FDevService::FDevService(FDevServiceConfig InConfig) : Impl(std::make_unique<FImpl>(std::move(InConfig))) {}

FDevService::~FDevService() = default;

bool FDevService::IsRunning() const
{
	return Impl->bRunning;
}
bool FDevService::IsAddressInUse() const
{
	return Impl->bAddressInUse;
}
int FDevService::GetPort() const
{
	return Impl->Port;
}
bool FDevService::IsHttps() const
{
	return Impl->IsHttps();
}
const FDevServiceConfig& FDevService::GetConfig() const
{
	return Impl->Config;
}
std::string FDevService::BaseUrl() const
{
	return Impl->Url("");
}
std::string FDevService::Url(std::string_view PathAndQuery) const
{
	return Impl->Url(PathAndQuery);
}

void FDevService::SetFile(const std::string& Path, std::string Bytes, std::string ContentType)
{
	std::lock_guard Lock(Impl->Mutex);
	Impl->Files[Path] = {std::move(Bytes), std::move(ContentType)};
}

void FDevService::RemoveFile(const std::string& Path)
{
	std::lock_guard Lock(Impl->Mutex);
	Impl->Files.erase(Path);
}

std::string FDevService::GetFile(const std::string& Path) const
{
	std::lock_guard Lock(Impl->Mutex);
	const auto It = Impl->Files.find(Path);
	return It == Impl->Files.end() ? std::string() : It->second.Bytes;
}

void FDevService::SetFault(const std::string& Path, FDevFault Fault)
{
	std::lock_guard Lock(Impl->Mutex);
	const int Remaining = std::max(0, Fault.Times);
	Impl->Faults[Path] = {std::move(Fault), Impl->Arrivals, Remaining};
}

void FDevService::ClearFault(const std::string& Path)
{
	std::lock_guard Lock(Impl->Mutex);
	Impl->Faults.erase(Path);
}

void FDevService::ClearFaults()
{
	std::lock_guard Lock(Impl->Mutex);
	Impl->Faults.clear();
}

std::vector<FDevRequest> FDevService::GetRequests() const
{
	std::lock_guard Lock(Impl->Mutex);
	return Impl->Requests;
}

std::vector<FDevRequest> FDevService::GetRequests(std::string_view Path) const
{
	std::lock_guard Lock(Impl->Mutex);
	std::vector<FDevRequest> Out;
	for (const FDevRequest& R : Impl->Requests)
		if (R.Path == Path)
			Out.push_back(R);
	return Out;
}

size_t FDevService::GetRequestCount() const
{
	std::lock_guard Lock(Impl->Mutex);
	return Impl->Requests.size();
}

size_t FDevService::GetRequestCount(std::string_view Path) const
{
	std::lock_guard Lock(Impl->Mutex);
	return size_t(std::count_if(Impl->Requests.begin(), Impl->Requests.end(),
	                            [&](const FDevRequest& R) { return R.Path == Path; }));
}

size_t FDevService::GetTokensIssued() const
{
	std::lock_guard Lock(Impl->Mutex);
	return Impl->TokensIssued;
}

void FDevService::ClearRequests()
{
	std::lock_guard Lock(Impl->Mutex);
	Impl->Requests.clear();
}

std::string FDevService::Signature(std::string_view AppId, std::string_view Timestamp, std::string_view Secret)
{
	const std::string Message = std::string(AppId) + std::string(Timestamp) + std::string(Secret);
	unsigned char Digest[EVP_MAX_MD_SIZE];
	unsigned int Length = 0;
	EVP_Digest(Message.data(), Message.size(), Digest, &Length, EVP_sha1(), nullptr);
	static const char Hex[] = "0123456789abcdef";
	std::string Out;
	for (unsigned int I = 0; I < Length; ++I)
	{
		Out += Hex[Digest[I] >> 4];
		Out += Hex[Digest[I] & 15];
	}
	return Out;
}

// FDevService: a loopback stand-in for the motion service, for tests, the
// benchmarks and the command-line tool's development server.
//
// Lifetime: the constructor binds 127.0.0.1 (only) on the given port, or on
// an ephemeral one when the port is 0, and starts serving on its own
// threads; the destructor stops it, wakes every answer that is waiting
// (delays, holds, stalls), closes the connections and joins the threads.
// IsRunning() is false when the port could not be bound (or, with HTTPS,
// the certificate or key could not be loaded); IsAddressInUse() then tells
// whether a given port was taken. The port is the service's alone: one that
// another socket listens on (in this process or another) is refused, never
// shared, while one left in TIME_WAIT by an earlier service binds again.
//
// Endpoints (paths fixed below; every other path answers 404, text/plain
// "not found"; methods GET and POST both reach every endpoint):
//  - TokenPath: checks the query's "appid" against the configured app id and
//    "sign" against sha1(appid + timestamp + secret) in lower-case hex, with
//    the configured secret and the query's "timestamp" (decimal digits).
//    Accepted: {"code":0,"message":"success","data":{"access_token":"<token>"}}.
//    Refused: {"code":10001,"message":"..."}.
//  - TextBroadcastPath, VoiceBroadcastPath, AnswerCollectPath: need the
//    "access_token" header to hold a token the service accepts (else code
//    10002, "access token missing or invalid"; see Token expiry)
//    and a body that is a JSON object (else code 10003). They answer code 0
//    with "data" holding "allfaceData"/"oss_url" (FaceFilePath) and
//    "motionFusionedData"/"oss_url" (BodyFilePath); text broadcast and answer
//    collection add "ttsSynthesizeData"/"audio_url" (AudioFilePath); answer
//    collection adds "answerDmeasyData"/"answer" (text quoting the
//    request's "text").
//  - SpeechPath: a body that is a JSON object (else code 10003); answers
//    {"code":200,"message":"success","data":{"url":..,"faceUrl":..,"bodyUrl":..}}.
//    It asks for no token: the speech request sends none.
//  - AudioFilePath (a 0.1 s 16 kHz mono 16-bit WAV), FaceFilePath (a face
//    document: an array of 3 frames of whole percent values, one per facial
//    curve of KelHuman_Skeleton's faceCurveNames, 51) and BodyFilePath (a
//    body document: "totalTime", 3 bones with 3 rotations each, "Hips" with
//    3 positions, numbers with 6 decimals), written by KelMotionGen's
//    writers (MotionWriter.h, WavWriter.h). SetFile replaces any of them or
//    adds other files.
//
// Motions made for the text (FDevServiceConfig::MotionMaker, when set): the
// text broadcast (its "draft_content"), the answer collection (the answer
// it gives) and the speech endpoint (its "text") each have the maker make
// the three files for what is to be spoken, and answer with URLs of the
// file paths above plus "?motion=<n>", n counting from 1, which serve
// those files; the voice broadcast, which brings its own audio, gets a
// motion made for an empty text. The last MotionsKept motions are served;
// an older or unknown n, or no query, gets the files of the paths
// themselves. Faults of the file paths apply whatever the query.
// Refusals and document answers go out with status 200 and
// "application/json". URLs inside answers point back at this service
// (Url(), so at UrlHost).
//
// Token expiry (FDevServiceConfig::TokenMaxUses, TokenLifetimeMs): with
// neither set, the token endpoint hands out the configured token and the
// motion endpoints accept it for ever. With either set, every accepted token
// request hands out a new token, the configured one followed by "-" and a
// serial number, and a motion request with a token that has been used
// TokenMaxUses times, or was handed out TokenLifetimeMs or more ago, is
// refused with status ExpiredTokenStatus and code 10002 ("access token
// expired"); the refused request does not count as a use.
//
// Faults (SetFault): per path (the query is not part of it), applied to
// every request of that path until cleared, or to the next Times requests
// of that path when Times is set (the fault then clears itself). In order: the request is
// recorded; a hold waits; a delay waits; then the answer (a redirect, a
// fault status/body, or the endpoint's own) is sent in the fault's body
// mode. See FDevFault.
//
// Records: every request is recorded before it is answered (method, path,
// query, headers, body). CounterPath answers the counts of the records as
// JSON, {"requests":N,"token":N,"motion":N,"files":N} (motion: the three
// motion endpoints; files: the three file paths), and is itself neither
// recorded nor subject to faults, so a test in another process can read it. Headers come as the server library keeps
// them: sorted by name, and a header with an empty value is not seen at all. Nothing the service gets or sends is
// printed or logged anywhere.
//
// Threads: every member may be called from any thread while the service
// runs. Connections are served one thread each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using FDevHeaders = std::vector<std::pair<std::string, std::string>>;

// The three files of one motion.
struct FDevMotionFiles
{
	std::string Audio; // a WAV file
	std::string Face;  // a face motion document
	std::string Body;  // a body motion document
};
// Makes the files of the motion that speaks Text (UTF-8, possibly empty).
// Called on the connection's thread, possibly on several at once.
using FDevMotionMaker = std::function<FDevMotionFiles(const std::string& Text)>;

// How the body of an answer travels.
enum class EDevBodyMode : uint8_t
{
	Normal,       // Content-Length and the whole body
	Chunked,      // chunked transfer coding, pieces of at most 16 KiB
	StallMidBody, // Content-Length, half the body, StallMs of silence, the rest
	ShortBody,    // Content-Length larger than the body; half is sent, then the connection closes
	ResetMidBody, // Content-Length, half the body, then the connection is reset (TCP RST)
	BadChunking,  // chunked, the first half as one chunk, then a malformed chunk-size line
};

struct FDevFault
{
	// Status of the answer; 0 keeps the endpoint's status (404 on unknown paths).
	int Status = 0;
	// Replaces the endpoint's body (with ContentType) when set.
	std::optional<std::string> Body;
	std::string ContentType = "text/plain";
	// Added to the answer's headers.
	FDevHeaders ExtraHeaders;
	// Wait before answering.
	int DelayMs = 0;
	EDevBodyMode BodyMode = EDevBodyMode::Normal;
	// Silence in the middle of the body (StallMidBody).
	int StallMs = 0;
	// When set: answer RedirectStatus with this Location (and a short body).
	std::string RedirectTo;
	int RedirectStatus = 302;
	// Answer only once this many requests (to any path, this one included)
	// have arrived since the fault was set, or after HoldTimeoutMs with 503.
	int HoldUntil = 0;
	int HoldTimeoutMs = 10000;
	// Applies to this many requests of the path, then clears itself; 0: until
	// cleared.
	int Times = 0;

	static FDevFault WithStatus(int InStatus, std::string InBody = {}, std::string InContentType = "text/plain");
	static FDevFault Delay(int Ms);
	static FDevFault Stall(int Ms);
	static FDevFault ShortBody();
	static FDevFault ResetMidBody();
	static FDevFault Chunked();
	static FDevFault BadChunking();
	static FDevFault Redirect(std::string Location, int InStatus = 302);
	// Status 200, Bytes bytes of PatternBytes, application/octet-stream.
	static FDevFault LargeBody(size_t Bytes);
	// Status 200, text/plain; charset=utf-8, holding ill-formed UTF-8 (InvalidUtf8Text).
	static FDevFault InvalidUtf8();
	// The given status with a small HTML error page (text/html).
	static FDevFault HtmlErrorPage(int InStatus = 502);
	static FDevFault Hold(int Count, int TimeoutMs = 10000);
	// The next Count requests answer Status with a short text/plain body
	// (a 5xx on demand).
	static FDevFault Failing(int InStatus, int Count);
};

struct FDevServiceConfig
{
	std::string AppId = "kel-dev-app";
	std::string AppSecret = "kel-dev-secret";
	// The token the token endpoint hands out and the motion endpoints accept.
	std::string AccessToken = "kel-dev-token";
	// 0: an ephemeral port.
	int Port = 0;
	// Host name written into URLs (BaseUrl, answers); the service listens on
	// 127.0.0.1 whatever this says ("localhost" also reaches it).
	std::string UrlHost = "127.0.0.1";
	// Token expiry (see the file comment); 0: no limit.
	int TokenMaxUses = 0;
	int TokenLifetimeMs = 0;
	// Status of the refusal of an expired token (its body has code 10002).
	int ExpiredTokenStatus = 200;
	// Both set: serve HTTPS with this certificate (chain) and key, PEM files.
	std::string CertFile;
	std::string KeyFile;
	// Set: every motion answer gets files made for its text (see above).
	FDevMotionMaker MotionMaker;
};

// One request as the service received it.
struct FDevRequest
{
	std::string Method;
	std::string Path;
	// The raw query, without "?" (empty when none).
	std::string Query;
	FDevHeaders Headers;
	std::string Body;

	// First header of that name (ignoring case); empty when absent.
	std::string Header(std::string_view Name) const;
	bool HasHeader(std::string_view Name) const;
	// Query parameter as written (no decoding); empty when absent.
	std::string QueryParameter(std::string_view Name) const;
};

class FDevService
{
public:
	static constexpr const char* TokenPath = "/users/getAppToken";
	static constexpr const char* TextBroadcastPath = "/v3.0/api/textBroadcastMotion";
	static constexpr const char* VoiceBroadcastPath = "/v3.1/api/voiceBroadcastMotion";
	static constexpr const char* AnswerCollectPath = "/v3.0/api/AnswerCollectMotion";
	static constexpr const char* SpeechPath = "/tts";
	static constexpr const char* AudioFilePath = "/files/speech.wav";
	static constexpr const char* FaceFilePath = "/files/face.json";
	static constexpr const char* BodyFilePath = "/files/body.json";
	static constexpr const char* CounterPath = "/dev/requests";
	// Motions made for texts that stay served.
	static constexpr size_t MotionsKept = 16;

	explicit FDevService(FDevServiceConfig InConfig = {});
	~FDevService();
	FDevService(const FDevService&) = delete;
	FDevService& operator=(const FDevService&) = delete;

	bool IsRunning() const;
	// Not running because the configured port is taken by another listener.
	bool IsAddressInUse() const;
	int GetPort() const;
	bool IsHttps() const;
	const FDevServiceConfig& GetConfig() const;
	// "http://127.0.0.1:<port>" (https and UrlHost as configured).
	std::string BaseUrl() const;
	// BaseUrl() + PathAndQuery.
	std::string Url(std::string_view PathAndQuery) const;

	// ---- Files ----
	void SetFile(const std::string& Path, std::string Bytes, std::string ContentType);
	void RemoveFile(const std::string& Path);
	// The bytes served at Path (empty when none).
	std::string GetFile(const std::string& Path) const;

	// ---- Faults ----
	void SetFault(const std::string& Path, FDevFault Fault);
	void ClearFault(const std::string& Path);
	void ClearFaults();

	// ---- Records ----
	std::vector<FDevRequest> GetRequests() const;
	// Requests of one path, in arrival order.
	std::vector<FDevRequest> GetRequests(std::string_view Path) const;
	size_t GetRequestCount() const;
	size_t GetRequestCount(std::string_view Path) const;
	// Tokens handed out by the token endpoint so far.
	size_t GetTokensIssued() const;
	void ClearRequests();

	// ---- Fixed content and helpers ----
	// The token endpoint's signature: sha1(AppId + Timestamp + Secret), lower-case hex.
	static std::string Signature(std::string_view AppId, std::string_view Timestamp, std::string_view Secret);
	static std::string DefaultAudio();
	static std::string DefaultFaceDocument();
	static std::string DefaultBodyDocument();
	// Deterministic printable bytes (a repeating alphabet with line breaks).
	static std::string PatternBytes(size_t Count);
	// Text with ill-formed UTF-8 sequences between ASCII words.
	static std::string InvalidUtf8Text();

	struct FImpl;

private:
	std::unique_ptr<FImpl> Impl;
};

// Certificates for the HTTPS mode, made with OpenSSL: a fresh CA and a
// server certificate for the given names (IP addresses or DNS names),
// signed by it, valid from an hour ago for two days. Written as PEM files
// into Dir: "ca.pem" (the CA certificate, for a client's trust file),
// "server.pem" and "server-key.pem". Paths are empty when anything failed.
struct FDevCertificates
{
	std::string CaFile;
	std::string CertFile;
	std::string KeyFile;

	bool IsValid() const { return !CaFile.empty(); }
};
FDevCertificates MakeDevCertificates(const std::string& Dir,
                                     const std::vector<std::string>& Names = {"127.0.0.1", "localhost"});

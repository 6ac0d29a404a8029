// FScriptedServer: a loopback server for the HTTP layer's tests that answers
// with bytes written exactly as given, for answers no well-behaved server
// library would send (impossible lengths, bodies ended by the connection,
// encodings the client did not ask for).
//
// The constructor binds 127.0.0.1 on an ephemeral port and serves on one
// thread, one connection after another; the destructor stops it and joins.
// IsRunning() is false when the port could not be bound or, with TLS, the
// certificate or key could not be loaded.
//
// Per connection: the request's head (up to the blank line) is read and
// recorded, the answer set for its path (the query is not part of it; 404
// when none) is written verbatim, and the connection ends as the answer
// says. Every end is orderly at the TCP level: the server stops writing
// (FIN), waits for the client to close, then closes, so no reset ever
// reaches the client. With TLS, EEnd::Close sends the close_notify alert
// first and EEnd::CutWithoutCloseNotify does not.
//
// Threads: every member may be called from any thread while it runs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FScriptedServer
{
public:
	enum class EEnd
	{
		Close,                 // TLS: close_notify, then the TCP close
		CutWithoutCloseNotify, // the TCP close alone
	};
	struct FAnswer
	{
		std::string Bytes; // status line, headers, blank line and body
		EEnd End = EEnd::Close;
	};

	// Plain HTTP; with CertFile and KeyFile (PEM) set, TLS.
	explicit FScriptedServer(const std::string& CertFile = {}, const std::string& KeyFile = {});
	~FScriptedServer();
	FScriptedServer(const FScriptedServer&) = delete;
	FScriptedServer& operator=(const FScriptedServer&) = delete;

	bool IsRunning() const;
	// "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", then Path.
	std::string Url(std::string_view Path) const;

	void SetAnswer(const std::string& Path, FAnswer Answer);
	// Heads of the requests received for Path, in arrival order.
	std::vector<std::string> GetRequestHeads(std::string_view Path) const;

	// "HTTP/1.1 200 OK", the given header lines (each without CRLF), a blank
	// line and the body.
	static std::string Answer(const std::vector<std::string>& HeaderLines, std::string_view Body,
	                          std::string_view StatusLine = "HTTP/1.1 200 OK");

	struct FImpl;

private:
	std::unique_ptr<FImpl> Impl;
};

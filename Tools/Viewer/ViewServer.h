// FViewServer: the motion viewer's loopback web server. It listens on
// 127.0.0.1 only (never on another address) and answers GET and HEAD
// requests from one FViewSite, by exact path (ViewSite.h); every other path
// is 404; POST, PUT, PATCH, DELETE and OPTIONS are 405 (any other method,
// 400). Requests whose Host header is not the
// server's own loopback address (127.0.0.1:port or localhost:port) are
// refused with 403, so that a web page elsewhere that rebinds its name to
// the loopback address cannot read the documents.
//
// Limits (ViewRequest.h): a request's head at most 16 KiB, its request line
// 4 KiB, 64 header lines; one range or none; at most 32 connections at once
// (more are answered 503 and closed); a head must arrive within 5 s of its
// first byte, an idle connection is closed after 5 s, and one whose client
// takes no byte of an answer for 10 s. One thread serves every connection
// without blocking on any, so slow clients hold up no other.
//
// The server holds a reference to the site, which must outlive it and not
// change while it runs. Start binds and starts the listening thread; Stop
// (or the destructor) ends it and joins the thread. Start and Stop are
// called from one thread.
#pragma once

#include "ViewRequest.h"
#include "ViewSite.h"

#include <memory>
#include <string>

namespace KelViewer
{
class FViewServer
{
public:
	explicit FViewServer(const FViewSite& InSite);
	~FViewServer();
	FViewServer(const FViewServer&) = delete;
	FViewServer& operator=(const FViewServer&) = delete;

	// Port 0 takes any free port. False with Error when the port cannot be
	// bound.
	bool Start(int Port, std::string& Error);
	// Before Start: limits other than the defaults (the tests' shorter times).
	void SetLimits(const FViewLimits& Limits);
	void Stop();

	int GetPort() const;
	// "http://127.0.0.1:<port>/".
	std::string Url() const;

private:
	struct FImpl;
	std::unique_ptr<FImpl> Impl;
};
} // namespace KelViewer

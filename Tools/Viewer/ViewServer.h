// FViewServer: the motion viewer's loopback web server. It listens on
// 127.0.0.1 only (never on another address) and answers GET and HEAD
// requests from one FViewSite, by exact path (ViewSite.h); every other path
// is 404; POST, PUT, PATCH, DELETE and OPTIONS are 405 (a method the HTTP
// library does not know, 400). Requests whose Host header is not the
// server's own loopback address (127.0.0.1:port or localhost:port) are
// refused with 403, so that a web page elsewhere that rebinds its name to
// the loopback address cannot read the documents.
//
// The server holds a reference to the site, which must outlive it and not
// change while it runs. Start binds and starts the listening thread; Stop
// (or the destructor) ends it and joins the thread. Start and Stop are
// called from one thread.
#pragma once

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
	void Stop();

	int GetPort() const;
	// "http://127.0.0.1:<port>/".
	std::string Url() const;

private:
	struct FImpl;
	std::unique_ptr<FImpl> Impl;
};
} // namespace KelViewer

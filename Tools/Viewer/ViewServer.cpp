#include "ViewServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace KelViewer
{
struct FViewServer::FImpl
{
	const FViewSite& Site;
	httplib::Server Server;
	std::thread ListenThread;
	std::atomic<bool> bListenEnded{false};
	int Port = 0;

	explicit FImpl(const FViewSite& InSite) : Site(InSite) {}

	bool HostIsOurs(const httplib::Request& Req) const
	{
		const std::string Host = Req.get_header_value("Host");
		const std::string Suffix = ":" + std::to_string(Port);
		return Host == "127.0.0.1" + Suffix || Host == "localhost" + Suffix;
	}

	void Answer(const httplib::Request& Req, httplib::Response& Res) const
	{
		Res.set_header("Cache-Control", "no-store");
		Res.set_header("X-Content-Type-Options", "nosniff");
		if (!HostIsOurs(Req))
		{
			Res.status = 403;
			Res.set_content("forbidden\n", "text/plain");
			return;
		}
		// Req.path is the path as sent, percent-decoded, without the query:
		// it is only ever compared with the table's keys.
		const FViewResource* Found = Site.Find(Req.path);
		if (!Found)
		{
			Res.status = 404;
			Res.set_content("not found\n", "text/plain");
			return;
		}
		Res.set_content(Found->Body, Found->ContentType);
	}
};

FViewServer::FViewServer(const FViewSite& InSite) : Impl(std::make_unique<FImpl>(InSite)) {}

FViewServer::~FViewServer()
{
	Stop();
}

bool FViewServer::Start(int Port, std::string& Error)
{
	FImpl& I = *Impl;
	I.Server.set_socket_options(
	    [](socket_t Socket)
	    {
		    int Yes = 1;
		    ::setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof Yes);
	    });
	// Short keep-alive: Stop waits for idle connections to time out.
	I.Server.set_keep_alive_timeout(1);
	const auto Handler = [&I](const httplib::Request& Req, httplib::Response& Res) { I.Answer(Req, Res); };
	I.Server.Get(".*", Handler);
	const auto Refuse = [](const httplib::Request&, httplib::Response& Res)
	{
		Res.status = 405;
		Res.set_header("Allow", "GET, HEAD");
		Res.set_content("method not allowed\n", "text/plain");
	};
	I.Server.Post(".*", Refuse);
	I.Server.Put(".*", Refuse);
	I.Server.Patch(".*", Refuse);
	I.Server.Delete(".*", Refuse);
	I.Server.Options(".*", Refuse);
	// Loopback only: the documents are the user's, for the user's browser.
	if (Port > 0)
		I.Port = I.Server.bind_to_port("127.0.0.1", Port) ? Port : 0;
	else
		I.Port = std::max(0, I.Server.bind_to_any_port("127.0.0.1"));
	if (I.Port <= 0)
	{
		Error = Port > 0 ? "cannot listen on 127.0.0.1:" + std::to_string(Port) : "cannot listen on 127.0.0.1";
		return false;
	}
	I.ListenThread = std::thread(
	    [&I]
	    {
		    I.Server.listen_after_bind();
		    I.bListenEnded.store(true);
	    });
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!I.Server.is_running() && !I.bListenEnded.load() && std::chrono::steady_clock::now() < Deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	return true;
}

void FViewServer::Stop()
{
	FImpl& I = *Impl;
	if (!I.ListenThread.joinable())
		return;
	// The library's stop only takes once its loop runs.
	while (!I.Server.is_running() && !I.bListenEnded.load())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	I.Server.stop();
	I.ListenThread.join();
}

int FViewServer::GetPort() const
{
	return Impl->Port;
}

std::string FViewServer::Url() const
{
	return "http://127.0.0.1:" + std::to_string(Impl->Port) + "/";
}
} // namespace KelViewer

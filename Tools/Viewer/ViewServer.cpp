#include "ViewServer.h"

#include "ViewRequest.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <list>
#include <thread>
#include <vector>

namespace KelViewer
{
namespace
{
using FClock = std::chrono::steady_clock;

double Since(FClock::time_point Then)
{
	return std::chrono::duration<double>(FClock::now() - Then).count();
}

// One connection: the bytes of the head arriving, and the answer going out.
struct FConnection
{
	int Socket = -1;
	std::string In;
	bool bReading = true;
	FViewAnswer Out;
	size_t HeadSent = 0;
	size_t BodySent = 0;
	// Reading: since the head's first byte (or the connection's start);
	// writing: since the last byte the client took.
	FClock::time_point Since = FClock::now();
	bool bHeadStarted = false;
	bool bDone = false;
};
} // namespace

struct FViewServer::FImpl
{
	const FViewSite& Site;
	FViewLimits Limits;
	int Listener = -1;
	int Wake[2] = {-1, -1};
	std::thread Thread;
	int Port = 0;

	explicit FImpl(const FViewSite& InSite) : Site(InSite) {}

	void Run();
	void ReadFrom(FConnection& C);
	void WriteTo(FConnection& C);
	void Begin(FConnection& C, FViewAnswer Answer)
	{
		C.Out = std::move(Answer);
		C.HeadSent = C.BodySent = 0;
		C.bReading = false;
		C.Since = FClock::now();
		WriteTo(C);
	}
};

void FViewServer::FImpl::ReadFrom(FConnection& C)
{
	char Buffer[8192];
	const ssize_t N = ::recv(C.Socket, Buffer, sizeof Buffer, 0);
	if (N == 0 || (N < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
	{
		C.bDone = true;
		return;
	}
	if (N < 0)
		return;
	if (!C.bHeadStarted)
	{
		C.bHeadStarted = true;
		C.Since = FClock::now();
	}
	C.In.append(Buffer, size_t(N));
	size_t HeadBytes = 0;
	switch (FindHeadEnd(C.In, Limits, HeadBytes))
	{
	case EHeadEnd::Incomplete:
		return;
	case EHeadEnd::TooLarge:
	{
		const size_t LineEnd = C.In.find("\r\n");
		Begin(C, AnswerRefusal(LineEnd == std::string::npos || LineEnd > Limits.MaxRequestLine ? 414 : 431));
		C.In.clear();
		return;
	}
	case EHeadEnd::Complete:
		break;
	}
	FViewAnswer Answer = AnswerRequest(Site, Port, std::string_view(C.In).substr(0, HeadBytes), Limits);
	// Pipelined bytes after the head wait for the next round.
	C.In.erase(0, HeadBytes);
	Begin(C, std::move(Answer));
}

void FViewServer::FImpl::WriteTo(FConnection& C)
{
	for (;;)
	{
		const char* Data = nullptr;
		size_t Left = 0;
		if (C.HeadSent < C.Out.Head.size())
		{
			Data = C.Out.Head.data() + C.HeadSent;
			Left = C.Out.Head.size() - C.HeadSent;
		}
		else if (C.BodySent < C.Out.Length)
		{
			const std::string& Body = C.Out.Body ? *C.Out.Body : C.Out.Text;
			Data = Body.data() + C.Out.Offset + C.BodySent;
			Left = C.Out.Length - C.BodySent;
		}
		else
		{
			// The answer is out.
			if (C.Out.bClose)
			{
				C.bDone = true;
				return;
			}
			C.bReading = true;
			C.bHeadStarted = !C.In.empty();
			C.Since = FClock::now();
			if (!C.In.empty())
			{
				// A pipelined request already here.
				std::string Pending;
				Pending.swap(C.In);
				size_t HeadBytes = 0;
				if (FindHeadEnd(Pending, Limits, HeadBytes) == EHeadEnd::Complete)
				{
					FViewAnswer Answer =
					    AnswerRequest(Site, Port, std::string_view(Pending).substr(0, HeadBytes), Limits);
					C.In = Pending.substr(HeadBytes);
					C.Out = std::move(Answer);
					C.HeadSent = C.BodySent = 0;
					C.bReading = false;
					continue;
				}
				C.In.swap(Pending);
			}
			return;
		}
		const ssize_t N = ::send(C.Socket, Data, std::min<size_t>(Left, size_t(1) << 20), MSG_NOSIGNAL);
		if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
			return;
		if (N <= 0)
		{
			C.bDone = true;
			return;
		}
		C.Since = FClock::now();
		if (C.HeadSent < C.Out.Head.size())
			C.HeadSent += size_t(N);
		else
			C.BodySent += size_t(N);
	}
}

void FViewServer::FImpl::Run()
{
	std::list<FConnection> Connections;
	std::vector<pollfd> Polled;
	std::vector<FConnection*> Order;
	for (;;)
	{
		Polled.clear();
		Order.clear();
		Polled.push_back({Wake[0], POLLIN, 0});
		Polled.push_back({Listener, POLLIN, 0});
		for (FConnection& C : Connections)
		{
			Polled.push_back({C.Socket, short(C.bReading ? POLLIN : POLLOUT), 0});
			Order.push_back(&C);
		}
		::poll(Polled.data(), nfds_t(Polled.size()), 100);
		if (Polled[0].revents)
			break;
		for (size_t I = 0; I < Order.size(); ++I)
		{
			FConnection& C = *Order[I];
			const short Events = Polled[I + 2].revents;
			if (Events & (POLLERR | POLLNVAL))
				C.bDone = true;
			else if (C.bReading && (Events & (POLLIN | POLLHUP)))
				ReadFrom(C);
			else if (!C.bReading && (Events & (POLLOUT | POLLHUP)))
				WriteTo(C);
			// Slow clients: a head that takes too long, an idle connection,
			// a reader that stopped reading.
			const double Waited = Since(C.Since);
			if ((C.bReading && C.bHeadStarted && Waited > Limits.HeadSeconds) ||
			    (C.bReading && !C.bHeadStarted && Waited > Limits.IdleSeconds) ||
			    (!C.bReading && Waited > Limits.WriteStallSeconds))
				C.bDone = true;
		}
		for (auto It = Connections.begin(); It != Connections.end();)
		{
			if (It->bDone)
			{
				::close(It->Socket);
				It = Connections.erase(It);
			}
			else
				++It;
		}
		if (Polled[1].revents & POLLIN)
		{
			for (;;)
			{
				const int Socket = ::accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
				if (Socket < 0)
					break;
				if (int(Connections.size()) >= Limits.MaxConnections)
				{
					const FViewAnswer Busy = AnswerRefusal(503);
					const std::string Bytes = Busy.Head + Busy.Text;
					(void)!::send(Socket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
					::close(Socket);
					continue;
				}
				FConnection& C = Connections.emplace_back();
				C.Socket = Socket;
			}
		}
	}
	for (FConnection& C : Connections)
		::close(C.Socket);
}

FViewServer::FViewServer(const FViewSite& InSite) : Impl(std::make_unique<FImpl>(InSite)) {}

FViewServer::~FViewServer()
{
	Stop();
}

bool FViewServer::Start(int Port, std::string& Error)
{
	FImpl& I = *Impl;
	Error = Port > 0 ? "cannot listen on 127.0.0.1:" + std::to_string(Port) : "cannot listen on 127.0.0.1";
	const int Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (Listener < 0)
		return false;
	int Yes = 1;
	::setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof Yes);
	// Loopback only: the documents are the user's, for the user's browser.
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_port = htons(uint16_t(std::max(Port, 0)));
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t Size = sizeof Address;
	if (::bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 || ::listen(Listener, 64) != 0 ||
	    ::getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Size) != 0 || ::pipe2(I.Wake, O_CLOEXEC) != 0)
	{
		::close(Listener);
		return false;
	}
	Error.clear();
	I.Listener = Listener;
	I.Port = ntohs(Address.sin_port);
	I.Thread = std::thread([&I] { I.Run(); });
	return true;
}

void FViewServer::Stop()
{
	FImpl& I = *Impl;
	if (!I.Thread.joinable())
		return;
	(void)!::write(I.Wake[1], "x", 1);
	I.Thread.join();
	::close(I.Listener);
	::close(I.Wake[0]);
	::close(I.Wake[1]);
	I.Listener = I.Wake[0] = I.Wake[1] = -1;
}

void FViewServer::SetLimits(const FViewLimits& Limits)
{
	Impl->Limits = Limits;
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

// A loopback listener that records the header lines of each request exactly
// in the order they came over the wire (the service's records are sorted by
// name), and answers every request with "200 ok". Bounded: every read times
// out after two seconds, and the destructor stops and joins the thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KelTransportTest
{
class FRawHeadCapture
{
public:
	FRawHeadCapture()
	{
		Listener = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t Length = sizeof(Address);
		if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr*>(&Address), Length) != 0 ||
		    ::listen(Listener, 8) != 0 || ::getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
			return;
		Port = ntohs(Address.sin_port);
		Thread = std::thread([this] { Serve(); });
	}

	~FRawHeadCapture()
	{
		bStop = true;
		if (Thread.joinable())
			Thread.join();
		if (Listener >= 0)
			::close(Listener);
	}

	FRawHeadCapture(const FRawHeadCapture&) = delete;
	FRawHeadCapture& operator=(const FRawHeadCapture&) = delete;

	bool IsRunning() const { return Port != 0; }
	std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(Port) + Path; }

	// The header names of each request received so far, in wire order.
	std::vector<std::vector<std::string>> HeaderNames() const
	{
		std::lock_guard Lock(Mutex);
		return Requests;
	}

private:
	void Serve()
	{
		while (!bStop)
		{
			pollfd Poll{Listener, POLLIN, 0};
			if (::poll(&Poll, 1, 50) <= 0)
				continue;
			const int Connection = ::accept(Listener, nullptr, nullptr);
			if (Connection < 0)
				continue;
			timeval Timeout{2, 0};
			::setsockopt(Connection, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof(Timeout));
			ServeOne(Connection);
			::close(Connection);
		}
	}

	void ServeOne(int Connection)
	{
		std::string Data;
		char Buffer[4096];
		size_t HeadEnd = std::string::npos;
		while ((HeadEnd = Data.find("\r\n\r\n")) == std::string::npos)
		{
			const ssize_t N = ::recv(Connection, Buffer, sizeof(Buffer), 0);
			if (N <= 0)
				return;
			Data.append(Buffer, size_t(N));
		}
		std::vector<std::string> Names;
		size_t ContentLength = 0;
		for (size_t Start = Data.find("\r\n") + 2; Start < HeadEnd;)
		{
			const size_t End = Data.find("\r\n", Start);
			const std::string Line = Data.substr(Start, End - Start);
			const std::string Name = Line.substr(0, Line.find(':'));
			Names.push_back(Name);
			if (::strcasecmp(Name.c_str(), "Content-Length") == 0)
				ContentLength = size_t(std::strtoul(Line.c_str() + Name.size() + 1, nullptr, 10));
			Start = End + 2;
		}
		while (Data.size() < HeadEnd + 4 + ContentLength)
		{
			const ssize_t N = ::recv(Connection, Buffer, sizeof(Buffer), 0);
			if (N <= 0)
				break;
			Data.append(Buffer, size_t(N));
		}
		{
			std::lock_guard Lock(Mutex);
			Requests.push_back(std::move(Names));
		}
		const std::string Answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
		::send(Connection, Answer.data(), Answer.size(), MSG_NOSIGNAL);
	}

	int Listener = -1;
	int Port = 0;
	std::atomic<bool> bStop{false};
	std::thread Thread;
	mutable std::mutex Mutex;
	std::vector<std::vector<std::string>> Requests;
};
} // namespace KelTransportTest

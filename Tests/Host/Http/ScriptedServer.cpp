#include "ScriptedServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
// A request head never takes longer than this to arrive, nor a client
// longer to close after the answer; only a broken test waits that long.
constexpr int SocketWaitSeconds = 5;
constexpr size_t MaxHeadBytes = 64 * 1024;

std::string PathOf(const std::string& Head)
{
	const size_t Start = Head.find(' ');
	if (Start == std::string::npos)
		return {};
	const size_t End = Head.find_first_of(" ?", Start + 1);
	return Head.substr(Start + 1, End == std::string::npos ? std::string::npos : End - Start - 1);
}
} // namespace

struct FScriptedServer::FImpl
{
	int ListenFd = -1;
	int StopPipe[2] = {-1, -1};
	int Port = 0;
	SSL_CTX* Tls = nullptr;
	bool bRunning = false;
	std::thread Thread;

	mutable std::mutex Mutex;
	std::map<std::string, FAnswer> Answers;
	std::vector<std::pair<std::string, std::string>> Heads; // (path, head)

	void Serve();
	void ServeConnection(int Fd);
};

FScriptedServer::FScriptedServer(const std::string& CertFile, const std::string& KeyFile)
    : Impl(std::make_unique<FImpl>())
{
	FImpl& I = *Impl;
	if (!CertFile.empty())
	{
		I.Tls = SSL_CTX_new(TLS_server_method());
		if (!I.Tls || SSL_CTX_use_certificate_chain_file(I.Tls, CertFile.c_str()) != 1 ||
		    SSL_CTX_use_PrivateKey_file(I.Tls, KeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
		{
			ERR_clear_error();
			return;
		}
	}
	I.ListenFd = ::socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t Length = sizeof Address;
	if (I.ListenFd < 0 || ::bind(I.ListenFd, reinterpret_cast<sockaddr*>(&Address), Length) != 0 ||
	    ::listen(I.ListenFd, 64) != 0 ||
	    ::getsockname(I.ListenFd, reinterpret_cast<sockaddr*>(&Address), &Length) != 0 || ::pipe(I.StopPipe) != 0)
		return;
	I.Port = ntohs(Address.sin_port);
	I.bRunning = true;
	I.Thread = std::thread([&I] { I.Serve(); });
}

FScriptedServer::~FScriptedServer()
{
	FImpl& I = *Impl;
	if (I.Thread.joinable())
	{
		const char Byte = 0;
		[[maybe_unused]] const ssize_t Written = ::write(I.StopPipe[1], &Byte, 1);
		I.Thread.join();
	}
	for (int Fd : {I.ListenFd, I.StopPipe[0], I.StopPipe[1]})
		if (Fd >= 0)
			::close(Fd);
	SSL_CTX_free(I.Tls);
}

bool FScriptedServer::IsRunning() const
{
	return Impl->bRunning;
}

std::string FScriptedServer::Url(std::string_view Path) const
{
	return std::string(Impl->Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Impl->Port) + std::string(Path);
}

void FScriptedServer::SetAnswer(const std::string& Path, FAnswer Answer)
{
	std::lock_guard Lock(Impl->Mutex);
	Impl->Answers[Path] = std::move(Answer);
}

std::vector<std::string> FScriptedServer::GetRequestHeads(std::string_view Path) const
{
	std::lock_guard Lock(Impl->Mutex);
	std::vector<std::string> Out;
	for (const auto& [HeadPath, Head] : Impl->Heads)
		if (HeadPath == Path)
			Out.push_back(Head);
	return Out;
}

std::string FScriptedServer::Answer(const std::vector<std::string>& HeaderLines, std::string_view Body,
                                    std::string_view StatusLine)
{
	std::string Out(StatusLine);
	Out += "\r\n";
	for (const std::string& Line : HeaderLines)
		Out += Line + "\r\n";
	Out += "\r\n";
	Out += Body;
	return Out;
}

void FScriptedServer::FImpl::Serve()
{
	// A client that gives up mid-answer makes writes fail with EPIPE, not a signal.
	sigset_t Pipe;
	sigemptyset(&Pipe);
	sigaddset(&Pipe, SIGPIPE);
	pthread_sigmask(SIG_BLOCK, &Pipe, nullptr);

	for (;;)
	{
		pollfd Waits[2] = {{ListenFd, POLLIN, 0}, {StopPipe[0], POLLIN, 0}};
		if (::poll(Waits, 2, -1) < 0 || (Waits[1].revents & POLLIN))
			return;
		const int Fd = ::accept(ListenFd, nullptr, nullptr);
		if (Fd < 0)
			continue;
		timeval Wait{SocketWaitSeconds, 0};
		::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
		::setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &Wait, sizeof Wait);
		ServeConnection(Fd);
		::close(Fd);
	}
}

void FScriptedServer::FImpl::ServeConnection(int Fd)
{
	SSL* Ssl = nullptr;
	if (Tls)
	{
		Ssl = SSL_new(Tls);
		SSL_set_fd(Ssl, Fd);
		if (SSL_accept(Ssl) != 1)
		{
			SSL_free(Ssl);
			ERR_clear_error();
			return;
		}
	}
	auto Read = [&](char* Buffer, int Size) -> int
	{ return Ssl ? SSL_read(Ssl, Buffer, Size) : int(::recv(Fd, Buffer, size_t(Size), 0)); };

	std::string Head;
	char Buffer[4096];
	while (Head.find("\r\n\r\n") == std::string::npos && Head.size() < MaxHeadBytes)
	{
		const int Got = Read(Buffer, sizeof Buffer);
		if (Got <= 0)
			break;
		Head.append(Buffer, size_t(Got));
	}
	const size_t HeadEnd = Head.find("\r\n\r\n");
	if (HeadEnd != std::string::npos)
	{
		Head.resize(HeadEnd + 4);
		const std::string Path = PathOf(Head);
		FAnswer Answer{
		    FScriptedServer::Answer({"Content-Length: 9", "Connection: close"}, "not found", "HTTP/1.1 404 Not Found"),
		    EEnd::Close};
		{
			std::lock_guard Lock(Mutex);
			Heads.emplace_back(Path, Head);
			if (const auto It = Answers.find(Path); It != Answers.end())
				Answer = It->second;
		}
		size_t Sent = 0;
		while (Sent < Answer.Bytes.size())
		{
			const size_t Left = Answer.Bytes.size() - Sent;
			const int Wrote = Ssl ? SSL_write(Ssl, Answer.Bytes.data() + Sent, int(std::min<size_t>(Left, 1 << 20)))
			                      : int(::send(Fd, Answer.Bytes.data() + Sent, Left, MSG_NOSIGNAL));
			if (Wrote <= 0)
				break;
			Sent += size_t(Wrote);
		}
		if (Ssl && Answer.End == EEnd::Close)
			SSL_shutdown(Ssl);
	}
	// Orderly end: FIN, then wait for the client's close; whatever it still
	// sends is read so that closing never turns into a reset.
	::shutdown(Fd, SHUT_WR);
	while (::recv(Fd, Buffer, sizeof Buffer, 0) > 0)
	{
	}
	SSL_free(Ssl);
	ERR_clear_error();
}

#include "DevSockets.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The port of an IPv4 or IPv6 address, and its numeric text in Text.
int PortOf(const sockaddr_storage& Address, std::string* Text = nullptr)
{
	char Buffer[INET6_ADDRSTRLEN] = {};
	int Port = -1;
	if (Address.ss_family == AF_INET)
	{
		const sockaddr_in& V4 = reinterpret_cast<const sockaddr_in&>(Address);
		Port = ntohs(V4.sin_port);
		if (Text)
			::inet_ntop(AF_INET, &V4.sin_addr, Buffer, sizeof Buffer);
	}
	else if (Address.ss_family == AF_INET6)
	{
		const sockaddr_in6& V6 = reinterpret_cast<const sockaddr_in6&>(Address);
		Port = ntohs(V6.sin6_port);
		if (Text)
			::inet_ntop(AF_INET6, &V6.sin6_addr, Buffer, sizeof Buffer);
	}
	if (Text)
		*Text = Buffer;
	return Port;
}
} // namespace

bool DevSockets::IsPortInUse(int Port)
{
	const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (Socket < 0)
		return false;
	int Yes = 1;
	::setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof Yes);
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_port = htons(uint16_t(Port));
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	const bool bInUse =
	    ::bind(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0 && errno == EADDRINUSE;
	::close(Socket);
	return bInUse;
}

void DevSockets::WidenBacklog(int ListeningSocket)
{
	if (ListeningSocket >= 0)
		::listen(ListeningSocket, 1024);
}

int DevSockets::DuplicateConnection(int LocalPort, const std::string& PeerAddress, int PeerPort)
{
	DIR* Dir = ::opendir("/proc/self/fd");
	if (!Dir)
		return -1;
	const int DirFd = ::dirfd(Dir);
	int Duplicate = -1;
	while (const dirent* Entry = ::readdir(Dir))
	{
		char* End = nullptr;
		const long Fd = std::strtol(Entry->d_name, &End, 10);
		if (End == Entry->d_name || *End != 0 || Fd == DirFd)
			continue;
		// Sockets are told by the link's name, without touching descriptors
		// that other threads may be closing.
		char Link[64];
		const ssize_t Length = ::readlinkat(DirFd, Entry->d_name, Link, sizeof Link - 1);
		if (Length <= 0 || std::strncmp(Link, "socket:[", 8) != 0)
			continue;
		// Only the caller's own connection has this local port and this peer,
		// and it stays open while the caller serves it; a descriptor that
		// another thread closes or reuses meanwhile does not match.
		sockaddr_storage Local{}, Peer{};
		socklen_t LocalLength = sizeof Local, PeerLength = sizeof Peer;
		if (::getsockname(int(Fd), reinterpret_cast<sockaddr*>(&Local), &LocalLength) != 0 ||
		    PortOf(Local) != LocalPort)
			continue;
		std::string Address;
		if (::getpeername(int(Fd), reinterpret_cast<sockaddr*>(&Peer), &PeerLength) != 0 ||
		    PortOf(Peer, &Address) != PeerPort || Address != PeerAddress)
			continue;
		Duplicate = ::fcntl(int(Fd), F_DUPFD_CLOEXEC, 0);
		break;
	}
	::closedir(Dir);
	return Duplicate;
}

void DevSockets::Shutdown(int Socket)
{
	::shutdown(Socket, SHUT_RDWR);
}

void DevSockets::ResetConnection(int Socket)
{
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
	int Unsent = 0;
	while (::ioctl(Socket, SIOCOUTQ, &Unsent) == 0 && Unsent > 0 && std::chrono::steady_clock::now() < Deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	// Disconnecting a connected TCP socket sends a reset and keeps the
	// descriptors, which stay their owners' to close.
	sockaddr Unspecified{};
	Unspecified.sa_family = AF_UNSPEC;
	::connect(Socket, &Unspecified, sizeof Unspecified);
}

#include "DevSockets.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>

#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
int PortOf(const sockaddr_storage& Address)
{
	if (Address.ss_family == AF_INET)
		return ntohs(reinterpret_cast<const sockaddr_in&>(Address).sin_port);
	if (Address.ss_family == AF_INET6)
		return ntohs(reinterpret_cast<const sockaddr_in6&>(Address).sin6_port);
	return -1;
}

// Calls Visit(fd) for every connected socket of the process whose local port
// is LocalPort and whose peer port PeerMatches. Stops when Visit returns true.
bool ForEachConnection(int LocalPort, const std::function<bool(int)>& PeerMatches,
                       const std::function<bool(int)>& Visit)
{
	DIR* Dir = ::opendir("/proc/self/fd");
	if (!Dir)
		return false;
	const int DirFd = ::dirfd(Dir);
	bool bStopped = false;
	while (const dirent* Entry = ::readdir(Dir))
	{
		char* End = nullptr;
		const long Fd = std::strtol(Entry->d_name, &End, 10);
		if (End == Entry->d_name || *End != 0 || Fd == DirFd)
			continue;
		struct stat Info;
		if (::fstat(int(Fd), &Info) != 0 || !S_ISSOCK(Info.st_mode))
			continue;
		sockaddr_storage Local{}, Peer{};
		socklen_t LocalLength = sizeof Local, PeerLength = sizeof Peer;
		if (::getsockname(int(Fd), reinterpret_cast<sockaddr*>(&Local), &LocalLength) != 0 ||
		    PortOf(Local) != LocalPort)
			continue;
		if (::getpeername(int(Fd), reinterpret_cast<sockaddr*>(&Peer), &PeerLength) != 0)
			continue; // the listening socket, or not connected
		if (!PeerMatches(PortOf(Peer)))
			continue;
		if (Visit(int(Fd)))
		{
			bStopped = true;
			break;
		}
	}
	::closedir(Dir);
	return bStopped;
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

void DevSockets::ShutdownAcceptedConnections(int Port, const std::set<int>& ClientPorts)
{
	if (Port <= 0 || ClientPorts.empty())
		return;
	ForEachConnection(
	    Port, [&](int PeerPort) { return ClientPorts.count(PeerPort) > 0; },
	    [](int Fd)
	    {
		    ::shutdown(Fd, SHUT_RDWR);
		    return false;
	    });
}

bool DevSockets::ResetConnection(int LocalPort, int RemotePort)
{
	return ForEachConnection(
	    LocalPort, [RemotePort](int PeerPort) { return PeerPort == RemotePort; },
	    [](int Fd)
	    {
		    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
		    int Unsent = 0;
		    while (::ioctl(Fd, SIOCOUTQ, &Unsent) == 0 && Unsent > 0 && std::chrono::steady_clock::now() < Deadline)
			    std::this_thread::sleep_for(std::chrono::milliseconds(1));
		    // Disconnecting a connected TCP socket sends a reset and keeps the
		    // descriptor, which stays the server library's to close.
		    sockaddr Unspecified{};
		    Unspecified.sa_family = AF_UNSPEC;
		    ::connect(Fd, &Unspecified, sizeof Unspecified);
		    return true;
	    });
}

// Socket-level controls the HTTP server library does not offer, for the
// service's fault modes and its shutdown (Linux; internal to the service).
//
// The service's accepted connections are found among the process's open
// descriptors by their addresses: a TCP socket whose local port is the
// service's port (and, for one connection, whose peer port is the client's).
// Nothing here closes a descriptor, so descriptors owned by the server
// library are never closed twice.
#pragma once

#include <set>

namespace DevSockets
{
// Whether binding 127.0.0.1:Port (with SO_REUSEADDR, as the service binds)
// fails because another socket holds the port.
bool IsPortInUse(int Port);
// Raises the listen backlog of a listening socket.
void WidenBacklog(int ListeningSocket);
// Shuts down (both directions) every connected socket whose local port is
// Port and whose peer port is one of ClientPorts, so that threads waiting on
// idle connections see them end. (The peer check keeps a client socket of
// this process that was given Port as its own port out of it.)
void ShutdownAcceptedConnections(int Port, const std::set<int>& ClientPorts);
// Resets the connection from LocalPort to the client's RemotePort: waits up
// to half a second for the bytes already written to leave, then drops the
// connection with a TCP reset. False when no such connection was found.
bool ResetConnection(int LocalPort, int RemotePort);
} // namespace DevSockets

// Socket-level controls the HTTP server library does not offer, for the
// service's fault modes and its shutdown (Linux; internal to the service).
//
// The library keeps the descriptors of its connections to itself, so the
// service takes its own duplicate of each (DuplicateConnection) on the
// connection's own thread while the connection is open, and acts on that
// duplicate only: a duplicate refers to the same socket whatever becomes of
// the library's descriptor, so a number the library closed and the process
// reused is never shut down or reset by mistake. The service closes each
// duplicate when its connection ends; nothing here closes a descriptor of
// the library's.
#pragma once

#include <string>

namespace DevSockets
{
// Whether binding 127.0.0.1:Port (with SO_REUSEADDR, as the service binds)
// fails because another socket holds the port.
bool IsPortInUse(int Port);
// Raises the listen backlog of a listening socket.
void WidenBacklog(int ListeningSocket);
// A close-on-exec duplicate of the calling thread's connection: the
// connected socket whose local port is LocalPort and whose peer is
// PeerAddress (numeric) and PeerPort; -1 when none is found. Only the
// thread that serves the connection may call it, while the connection is
// open: other descriptors are only looked at (by name and address), never
// changed.
int DuplicateConnection(int LocalPort, const std::string& PeerAddress, int PeerPort);
// Shuts down both directions of the socket, so that a thread waiting on it
// sees the connection end.
void Shutdown(int Socket);
// Resets the connection: waits up to half a second for the bytes already
// written to leave, then drops the connection with a TCP reset.
void ResetConnection(int Socket);
} // namespace DevSockets

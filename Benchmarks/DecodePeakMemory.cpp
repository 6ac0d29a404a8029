// Peak resident memory of receiving a coded body through the HTTP layer, as
// the operating system counts it (VmHWM), against the body limit.
//
//     BenchDecodePeakMemory [limit-megabytes=512]
//
// A loopback server (a thread here) answers with a gzip body. Two runs, each
// after the high-water mark is reset (/proc/self/clear_refs):
//  - bomb: about 1 MB on the wire that decodes to twice the limit (refused
//    once the decoded size passes the limit);
//  - whole: a body that decodes to 90% of the limit (accepted, the response
//    holding it). It is sent as application/octet-stream: a textual body
//    also gets the response's text form (UTF-16, twice its size), which is
//    the response's and not the decoding's.
// Printed per run:
//     peak-memory decode/<run>: limit=<MB> body=<MB> growth=<MB> growth/limit=<r>
// growth being the peak less the resident size just before the request.
#include "CoreMinimal.h"
#include "Harness/EngineLoop.h"
#include "Harness/HostSettings.h"
#include "HttpModule.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"

#include "BenchSupport.h"

#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace
{
using KelBench::ResetHighWater;
using KelBench::StatusBytes;

// Bytes of zeros, gzip-compressed in pieces (never held whole).
std::string GzipZeros(size_t Bytes)
{
	z_stream Z{};
	deflateInit2(&Z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
	const std::string Piece(size_t(1) << 20, '\0');
	std::string Out;
	char Buffer[1 << 16];
	for (size_t Done = 0; Done < Bytes;)
	{
		const size_t N = std::min(Piece.size(), Bytes - Done);
		Done += N;
		Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Piece.data()));
		Z.avail_in = uInt(N);
		const int Flush = Done == Bytes ? Z_FINISH : Z_NO_FLUSH;
		do
		{
			Z.next_out = reinterpret_cast<Bytef*>(Buffer);
			Z.avail_out = sizeof Buffer;
			deflate(&Z, Flush);
			Out.append(Buffer, sizeof Buffer - Z.avail_out);
		} while (Z.avail_out == 0);
	}
	deflateEnd(&Z);
	return Out;
}

// Serves Body (gzip) to one request on an ephemeral loopback port.
struct FOneShotServer
{
	int Listener = -1;
	int Port = 0;
	std::thread Thread;

	explicit FOneShotServer(const std::string& Body)
	{
		Listener = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in A{};
		A.sin_family = AF_INET;
		A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t Size = sizeof A;
		::bind(Listener, reinterpret_cast<sockaddr*>(&A), sizeof A);
		::listen(Listener, 1);
		::getsockname(Listener, reinterpret_cast<sockaddr*>(&A), &Size);
		Port = ntohs(A.sin_port);
		Thread = std::thread(
		    [this, &Body]
		    {
			    const int C = ::accept(Listener, nullptr, nullptr);
			    char Head[4096];
			    (void)!::recv(C, Head, sizeof Head, 0);
			    const std::string Answer = "HTTP/1.1 200 OK\r\nContent-Type: "
			                               "application/octet-stream\r\nContent-Encoding: gzip\r\nContent-Length: " +
			                               std::to_string(Body.size()) + "\r\nConnection: close\r\n\r\n";
			    (void)!::send(C, Answer.data(), Answer.size(), MSG_NOSIGNAL);
			    for (size_t At = 0; At < Body.size();)
			    {
				    const ssize_t N = ::send(C, Body.data() + At, Body.size() - At, MSG_NOSIGNAL);
				    if (N <= 0)
					    break;
				    At += size_t(N);
			    }
			    ::shutdown(C, SHUT_WR);
			    char Sink[4096];
			    while (::recv(C, Sink, sizeof Sink, 0) > 0)
			    {
			    }
			    ::close(C);
		    });
	}
	~FOneShotServer()
	{
		Thread.join();
		::close(Listener);
	}
};

void Run(const char* Name, size_t Decoded, int64 Limit)
{
	const std::string Body = GzipZeros(Decoded);
	FOneShotServer Server(Body);
	ResetHighWater();
	const long long Before = StatusBytes("VmRSS");
	bool bDone = false, bOk = false;
	long long BodyBytes = 0;
	{
		const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
		Request->SetURL(FString::Printf(TEXT("http://127.0.0.1:%d/"), Server.Port));
		Request->OnProcessRequestComplete().BindLambda(
		    [&](FHttpRequestPtr, FHttpResponsePtr Response, bool bSucceeded)
		    {
			    bDone = true;
			    if (std::getenv("KEL_PEAK_TRACE"))
				    std::printf("in handler: rss=%lld hwm=%lld\n", StatusBytes("VmRSS") >> 20,
				                StatusBytes("VmHWM") >> 20);
			    bOk = bSucceeded && Response;
			    BodyBytes = Response ? Response->GetContent().Num() : 0;
		    });
		Request->ProcessRequest();
		FEngineLoop::Get().TickUntil([&] { return bDone; }, 120.0);
	}
	const long long Peak = StatusBytes("VmHWM");
	const double MB = 1024.0 * 1024.0;
	std::printf("peak-memory decode/%s: limit=%.0f wire=%.1f decoded=%.0f accepted=%d body=%.0f growth=%.0f "
	            "growth/limit=%.3f\n",
	            Name, double(Limit) / MB, double(Body.size()) / MB, double(Decoded) / MB, bOk ? 1 : 0,
	            double(BodyBytes) / MB, double(Peak - Before) / MB, double(Peak - Before) / double(Limit));
}
} // namespace

int main(int Argc, char** Argv)
{
	const int64 Limit = int64(Argc > 1 ? std::atoll(Argv[1]) : 512) << 20;
	FHostSettings::Get().HttpMaxBodyBytes = Limit;
	Run("bomb", size_t(2 * Limit), Limit);
	Run("whole", size_t(Limit / 10 * 9), Limit);
	FHttpModule::Get().Shutdown();
	return 0;
}

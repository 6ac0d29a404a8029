// Fuzz target of the viewer server's request handling (ViewRequest.h): the
// head of a request as any client may send it, against a small site.
//
// Checked:
//  - FindHeadEnd never takes a head past the limits: a complete head is at
//    most MaxHead bytes and ends in a blank line;
//  - every answer starts with an HTTP/1.1 status line, carries a
//    Content-Length equal to the body it announces, and sends a part of a
//    resource that lies within it, never more than the resource;
//  - only GET and HEAD, with the server's own Host, are answered 200 or 206,
//    and only for a path of the site.
#include "ViewRequest.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* Target = "viewer-requests";
constexpr int Port = 8123;

[[noreturn]] void Fail(const char* What)
{
	std::fprintf(stderr, "%s: %s\n", Target, What);
	std::abort();
}

const KelViewer::FViewSite& Site()
{
	static const KelViewer::FViewSite S = []
	{
		KelViewer::FViewSite Out;
		Out.Resources["/"] = {"text/html", "<!doctype html>page"};
		Out.Resources["/speech.wav"] = {"audio/wav", std::string(5000, 'w')};
		Out.Resources["/body.json"] = {"application/json", "{\"frames\":[]}"};
		return Out;
	}();
	return S;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > (size_t(1) << 16))
		return 0;
	const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
	const KelViewer::FViewLimits Limits;
	size_t HeadBytes = 0;
	const KelViewer::EHeadEnd End = KelViewer::FindHeadEnd(Bytes, Limits, HeadBytes);
	if (End != KelViewer::EHeadEnd::Complete)
		return 0;
	if (HeadBytes > Limits.MaxHead || HeadBytes > Size || Bytes.substr(HeadBytes - 4, 4) != "\r\n\r\n")
		Fail("a head past the limits or not ending in a blank line");
	const std::string_view Head = Bytes.substr(0, HeadBytes);
	const KelViewer::FViewAnswer A = KelViewer::AnswerRequest(Site(), Port, Head, Limits);
	if (A.Head.rfind("HTTP/1.1 ", 0) != 0 || A.Head.size() < 16 || A.Head.substr(A.Head.size() - 4) != "\r\n\r\n")
		Fail("an answer without a status line or an end of head");
	const int Status = std::atoi(A.Head.c_str() + 9);
	const std::string& Body = A.Body ? *A.Body : A.Text;
	if (A.Offset > Body.size() || A.Length > Body.size() - A.Offset)
		Fail("an answer past its resource");
	const bool bHead = Head.substr(0, 5) == "HEAD ";
	const size_t Announced = A.Head.find("Content-Length: ");
	if (Announced == std::string::npos)
		Fail("an answer without Content-Length");
	const size_t Length = std::strtoull(A.Head.c_str() + Announced + 16, nullptr, 10);
	if ((!bHead && Length != A.Length) || (bHead && A.Length != 0))
		Fail("Content-Length is not the length sent");
	if (Status == 200 || Status == 206)
	{
		const bool bGet = Head.substr(0, 4) == "GET " || bHead;
		// Header names in any letter case.
		std::string Lower(Head);
		for (char& C : Lower)
			C = char(std::tolower(static_cast<unsigned char>(C)));
		const std::string Ours = "\r\nhost:";
		const std::string AtPort = ":" + std::to_string(Port);
		if (!bGet || !A.Body || Lower.find(Ours) == std::string::npos ||
		    (Lower.find("127.0.0.1" + AtPort) == std::string::npos &&
		     Lower.find("localhost" + AtPort) == std::string::npos))
			Fail("a resource served to a request that may not have it");
	}
	return 0;
}

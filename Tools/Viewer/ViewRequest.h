// The viewer server's handling of one request, apart from its sockets: where
// a request's head ends, and the answer to a whole head. Pure functions of
// their arguments, any thread.
//
// Limits (FViewLimits; the server's, stated in the README):
//  - the request line at most 4 KiB (longer: 414), the whole head (request
//    line and header lines up to the blank line) at most 16 KiB and 64
//    header lines (more: 431); a head is read only while it keeps within
//    them, so no request makes the server hold more than 16 KiB;
//  - ranges: a single "bytes=" range is answered 206 (or 416 when it lies
//    past the body); a header with several ranges, or several Range
//    headers, is answered with the whole body (200), so no answer is ever
//    larger than the resource;
//  - requests with a body (Content-Length other than 0, Transfer-Encoding)
//    are answered and the connection closed, their body unread.
// Answers: GET and HEAD of the site's paths (exact match after
// percent-decoding, the query dropped); 404 for other paths; 405 with Allow
// for POST, PUT, PATCH, DELETE, OPTIONS; 400 for any other method or a head
// that does not parse; 505 for a version other than HTTP/1.0 and 1.1; 403
// for a Host that is not 127.0.0.1:port or localhost:port. Every answer
// carries Content-Length, Cache-Control: no-store and nosniff.
#pragma once

#include "ViewSite.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace KelViewer
{
struct FViewLimits
{
	size_t MaxRequestLine = 4096;
	size_t MaxHead = 16384;
	int MaxHeaderLines = 64;
	// The server's own: connections at once (more are answered 503 and
	// closed), the time a head may take to arrive from its first byte, the
	// time a kept-alive connection may stay idle, the time a client may
	// take to read more of an answer.
	int MaxConnections = 32;
	double HeadSeconds = 5.0;
	double IdleSeconds = 5.0;
	double WriteStallSeconds = 10.0;
};

enum class EHeadEnd
{
	Incomplete, // more bytes may complete it
	Complete,   // HeadBytes is its length, blank line included
	TooLarge,   // past a limit: answer AnswerTooLarge and close
};

// Where the head at the start of Buffer ends.
EHeadEnd FindHeadEnd(std::string_view Buffer, const FViewLimits& Limits, size_t& HeadBytes);

struct FViewAnswer
{
	std::string Head;                  // status line through the blank line
	const std::string* Body = nullptr; // the resource (the site owns it); null: Text
	std::string Text;                  // a short body of the server's own
	size_t Offset = 0;                 // the part of the body sent
	size_t Length = 0;
	bool bClose = false; // close the connection after it
};

// The answer to a whole head (as FindHeadEnd delimited it).
FViewAnswer AnswerRequest(const FViewSite& Site, int Port, std::string_view Head, const FViewLimits& Limits);
// The answer to a head past a limit (431 or 414) or to a connection over the
// limit (503).
FViewAnswer AnswerRefusal(int Status);
} // namespace KelViewer

// The development service's content codings: a response's body is coded
// only where that pays, at a fast level, by the service itself.
//
// SettleCoding(Request, Response) runs after a handler has filled Response
// and before the server library writes it. A body set with set_content
// (non-empty, no content provider) is coded when all of these hold:
//  - it is at least MinCodedBytes long (below that a coding saves a packet
//    at most and costs a coder's set-up);
//  - its Content-Type is text (but not an event stream), JSON, JavaScript,
//    XML or SVG, and Content-Encoding is not set yet;
//  - the request's Accept-Encoding offers zstd or gzip (not with q=0).
// zstd (level 1) is preferred over gzip (level 1); the response then
// carries Content-Encoding and "Vary: Accept-Encoding". Coded or not, the
// body is handed to the library as a content provider of known length, which
// it sends as given: left as a body, the library would code every
// compressible body itself, at its slowest level, whatever its size.
// Responses the handler already gave a content provider (the body faults,
// the chunked mode) are left alone.
//
// Stateless; any thread (the service's connection threads call it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace httplib
{
struct Request;
struct Response;
} // namespace httplib

namespace DevCompression
{
constexpr size_t MinCodedBytes = 1024;

// The coding the service would use for a body of Type and Size bytes asked
// for with AcceptEncoding: "zstd", "gzip", or empty for none.
std::string_view ChooseCoding(std::string_view AcceptEncoding, std::string_view Type, size_t Size);

void SettleCoding(const httplib::Request& Request, httplib::Response& Response);
} // namespace DevCompression

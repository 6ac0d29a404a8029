/*
 * Picks and applies a content coding for a filled response, then hands the body to the server
 * library as a content provider. SettleCoding is the step run per response: it asks ChooseCoding
 * for a coding, which weighs the size, the type and the client's offer, and then runs Zstd or Gzip
 * over the whole body in memory. A coder that fails only costs the saving, since the plain body is
 * then sent.
 */
#include "DevCompression.h"

#include "AsciiCase.h"
#include "HttpBlanks.h"

#include <httplib.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace
{
constexpr size_t ParallelCodingBytes = size_t(1) << 20;

// Whether the comma-separated Accept-Encoding list offers Coding: named,
// and not with a zero q value.
bool Offers(std::string_view List, std::string_view Coding)
{
	while (!List.empty())
	{
		const size_t Comma = List.find(',');
		std::string_view Item = List.substr(0, Comma);
		// The last item has no comma, and npos + 1 wraps to 0, so without this case the same list
		// would be read again forever.
		List = Comma == std::string_view::npos ? std::string_view() : List.substr(Comma + 1);
		const size_t Semicolon = Item.find(';');
		if (!KelToolsText::EqualsIgnoringAsciiCase(KelToolsText::TrimHttpBlanks(Item.substr(0, Semicolon)), Coding))
			continue;
		if (Semicolon == std::string_view::npos)
			return true;
		const std::string_view Parameter = KelToolsText::TrimHttpBlanks(Item.substr(Semicolon + 1));
		// A parameter other than q says nothing against the coding, so the item still counts as an
		// offer.
		if (Parameter.size() < 2 || std::tolower(uint8_t(Parameter[0])) != 'q' || Parameter[1] != '=')
			return true;
		// strtod needs a terminated string, which a view is not, hence the copy. "gzip;q=0.5"
		// gives 0.5 and is offered; "gzip;q=0" gives 0 and is not, nor is a value that is no
		// number.
		return std::strtod(std::string(Parameter.substr(2)).c_str(), nullptr) > 0.0;
	}
	return false;
}

bool IsCompressibleType(std::string_view Type)
{
	// Parameters are cut off first: "text/html; charset=utf-8" is judged as "text/html".
	Type = KelToolsText::TrimHttpBlanks(Type.substr(0, Type.find(';')));
	auto Is = [&](std::string_view Name) { return KelToolsText::EqualsIgnoringAsciiCase(Type, Name); };
	if (Type.size() >= 5 && KelToolsText::EqualsIgnoringAsciiCase(Type.substr(0, 5), "text/"))
		return !Is("text/event-stream");
	return Is("application/json") || Is("application/javascript") || Is("application/xml") ||
	       Is("application/xhtml+xml") || Is("image/svg+xml");
}

bool Zstd(const std::string& In, std::string& Out)
{
	ZSTD_CCtx* Context = ZSTD_createCCtx();
	if (!Context)
		return false;
	ZSTD_CCtx_setParameter(Context, ZSTD_c_compressionLevel, 1);
	// A long body is coded by a few threads at once (ignored by a library
	// built without them).
	if (In.size() >= ParallelCodingBytes)
		ZSTD_CCtx_setParameter(Context, ZSTD_c_nbWorkers, 4);
	// The worst-case size leaves room for input that does not shrink; the string is cut to the
	// real size afterwards.
	Out.resize(ZSTD_compressBound(In.size()));
	const size_t Size = ZSTD_compress2(Context, Out.data(), Out.size(), In.data(), In.size());
	// Freed before the error check, so that both ways out release it.
	ZSTD_freeCCtx(Context);
	if (ZSTD_isError(Size))
		return false;
	Out.resize(Size);
	return true;
}

bool Gzip(const std::string& In, std::string& Out)
{
	z_stream Stream{};
	// 15 + 16: the gzip format, with zlib's largest window.
	if (deflateInit2(&Stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
		return false;
	// With room for the bound, the single deflate call with Z_FINISH can take all input and end
	// the stream.
	Out.resize(deflateBound(&Stream, uLong(In.size())));
	Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
	Stream.avail_in = uInt(In.size());
	Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
	Stream.avail_out = uInt(Out.size());
	const bool bDone = deflate(&Stream, Z_FINISH) == Z_STREAM_END;
	Out.resize(Stream.total_out);
	deflateEnd(&Stream);
	return bDone;
}
} // namespace

namespace DevCompression
{
std::string_view ChooseCoding(std::string_view AcceptEncoding, std::string_view Type, size_t Size)
{
	if (Size < MinCodedBytes || !IsCompressibleType(Type))
		return {};
	if (Offers(AcceptEncoding, "zstd"))
		return "zstd";
	if (Offers(AcceptEncoding, "gzip"))
		return "gzip";
	return {};
}

void SettleCoding(const httplib::Request& Request, httplib::Response& Response)
{
	if (Response.body.empty() || Response.content_provider_)
		return;
	const std::string Type = Response.get_header_value("Content-Type");
	std::string_view Coding;
	if (!Response.has_header("Content-Encoding"))
		Coding = ChooseCoding(Request.get_header_value("Accept-Encoding"), Type, Response.body.size());

	std::string Coded;
	// On failure Coded may hold partial output, so the body is swapped and the headers are set
	// only on success.
	if (Coding == "zstd" ? Zstd(Response.body, Coded) : Coding == "gzip" ? Gzip(Response.body, Coded) : false)
	{
		Response.body.swap(Coded);
		Response.set_header("Content-Encoding", std::string(Coding));
		Response.set_header("Vary", "Accept-Encoding");
	}
	// The provider runs after this function has returned, so it shares ownership of the bytes.
	const auto Data = std::make_shared<const std::string>(std::move(Response.body));
	Response.body.clear();
	// set_content_provider sets Content-Type again; one header, not two.
	Response.headers.erase("Content-Type");
	Response.set_content_provider(Data->size(), Type.empty() ? "text/plain" : Type,
	                              [Data](size_t Offset, size_t Length, httplib::DataSink& Sink) {
		                              return Sink.write(Data->data() + Offset, std::min(Length, Data->size() - Offset));
	                              });
}
} // namespace DevCompression

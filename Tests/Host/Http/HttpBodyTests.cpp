// What the layer accepts as a response body: the size limit, whether the
// body's size was announced or only reached; bodies that the connection's
// end delimits over TLS; content encodings; Content-Length values no body
// can have. A refused body completes once, as a failure without a response.
#include "HttpTestSupport.h"
#include "ScriptedServer.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>

using namespace KelTest;

namespace
{
// The bytes compressed with zlib: WindowBits 15 gives the zlib format
// ("deflate" in HTTP), 15 + 16 the gzip format.
std::string Compress(std::string_view Bytes, int WindowBits)
{
	z_stream Z{};
	if (deflateInit2(&Z, Z_BEST_COMPRESSION, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
		return {};
	std::string Out(deflateBound(&Z, uLong(Bytes.size())), '\0');
	Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes.data()));
	Z.avail_in = uInt(Bytes.size());
	Z.next_out = reinterpret_cast<Bytef*>(Out.data());
	Z.avail_out = uInt(Out.size());
	const int Result = deflate(&Z, Z_FINISH);
	Out.resize(Z.total_out);
	deflateEnd(&Z);
	return Result == Z_STREAM_END ? Out : std::string();
}
std::string Gzip(std::string_view Bytes)
{
	return Compress(Bytes, 15 + 16);
}
std::string Brotli(std::string_view Bytes)
{
	std::string Out(BrotliEncoderMaxCompressedSize(Bytes.size()), '\0');
	size_t Size = Out.size();
	if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, Bytes.size(),
	                           reinterpret_cast<const uint8_t*>(Bytes.data()), &Size,
	                           reinterpret_cast<uint8_t*>(Out.data())))
		return {};
	Out.resize(Size);
	return Out;
}
std::string Zstd(std::string_view Bytes)
{
	std::string Out(ZSTD_compressBound(Bytes.size()), '\0');
	const size_t Size = ZSTD_compress(Out.data(), Out.size(), Bytes.data(), Bytes.size(), 3);
	if (ZSTD_isError(Size))
		return {};
	Out.resize(Size);
	return Out;
}
// The body in the named coding.
std::string Encode(std::string_view Coding, std::string_view Bytes)
{
	if (Coding == "gzip")
		return Gzip(Bytes);
	if (Coding == "deflate")
		return Compress(Bytes, 15);
	if (Coding == "br")
		return Brotli(Bytes);
	return Zstd(Bytes);
}

// The body in chunked transfer coding, in pieces of at most Piece bytes.
std::string ChunkedBody(std::string_view Bytes, size_t Piece = 1000)
{
	std::string Out;
	for (size_t At = 0; At < Bytes.size(); At += Piece)
	{
		const std::string_view Part = Bytes.substr(At, Piece);
		char Size[32];
		std::snprintf(Size, sizeof Size, "%zx\r\n", Part.size());
		Out.append(Size).append(Part).append("\r\n");
	}
	return Out + "0\r\n\r\n";
}

std::string ContentLength(size_t Bytes)
{
	return "Content-Length: " + std::to_string(Bytes);
}

struct FBodyCase
{
	const char* Name;
	std::string Url;
	bool bSucceeds;
	std::string Body; // when it succeeds
	const TCHAR* Verb = TEXT("GET");
};

class HttpBody : public FHttpTest
{
protected:
	std::vector<std::string> Names;
	// Starts every case at once and checks each outcome: one completion, the
	// whole body on success, no response on failure.
	void ExpectOutcomes(const std::vector<FBodyCase>& Cases)
	{
		std::vector<FHttpOutcomeRef> Outcomes;
		for (const FBodyCase& Case : Cases)
			Outcomes.push_back(Start(MakeRequest(Case.Url, Case.Verb)));
		ASSERT_TRUE(TickUntilComplete(Outcomes, 30.0));
		TickFor(0.2);
		for (size_t I = 0; I < Cases.size(); ++I)
		{
			const FBodyCase& Case = Cases[I];
			const FHttpOutcome& O = *Outcomes[I];
			SCOPED_TRACE(Case.Name);
			EXPECT_EQ(O.Completions, 1);
			EXPECT_EQ(O.bSucceeded, Case.bSucceeds);
			EXPECT_EQ(bool(O.Response), Case.bSucceeds);
			if (Case.bSucceeds && O.Response)
			{
				EXPECT_TRUE(O.Body() == Case.Body)
				    << "body of " << O.Body().size() << " bytes, expected " << Case.Body.size();
				EXPECT_EQ(O.Response->GetContentLength(), int32(Case.Body.size()));
			}
		}
	}
};
} // namespace

TEST_F(HttpBody, BodyOverTheLimitFailsWhetherAnnouncedOrReached)
{
	constexpr int64 Limit = 64 * 1024;
	FHostSettings::Get().HttpMaxBodyBytes = Limit;
	FDevService Service;
	FScriptedServer Scripted;
	ASSERT_TRUE(Service.IsRunning() && Scripted.IsRunning());

	const std::string AtLimit = FDevService::PatternBytes(size_t(Limit));
	const std::string Over = FDevService::PatternBytes(size_t(4 * Limit));
	Service.SetFault("/at-limit", FDevFault::LargeBody(AtLimit.size()));
	Service.SetFault("/announced", FDevFault::LargeBody(AtLimit.size() + 1));
	Service.SetFile("/chunked-at-limit", AtLimit, "application/octet-stream");
	Service.SetFault("/chunked-at-limit", FDevFault::Chunked());
	Service.SetFile("/chunked-over", Over, "application/octet-stream");
	Service.SetFault("/chunked-over", FDevFault::Chunked());
	// Neither length nor chunks: the close ends the body.
	Scripted.SetAnswer("/until-close", {FScriptedServer::Answer({"Connection: close"}, Over)});
	// Small on the wire, over the limit once decoded.
	const std::string Bomb = Gzip(std::string(size_t(16 * Limit), 'a'));
	Scripted.SetAnswer(
	    "/decodes-over",
	    {FScriptedServer::Answer({"Content-Encoding: gzip", ContentLength(Bomb.size()), "Connection: close"}, Bomb)});
	// A HEAD answer announces the size of a body it does not carry.
	Scripted.SetAnswer("/head",
	                   {FScriptedServer::Answer({ContentLength(size_t(16 * Limit)), "Connection: close"}, "")});

	ExpectOutcomes({
	    {"Content-Length at the limit", Service.Url("/at-limit"), true, AtLimit},
	    {"Content-Length over the limit", Service.Url("/announced"), false, {}},
	    {"chunked, at the limit", Service.Url("/chunked-at-limit"), true, AtLimit},
	    {"chunked, over the limit", Service.Url("/chunked-over"), false, {}},
	    {"ended by the close, over the limit", Scripted.Url("/until-close"), false, {}},
	    {"gzip decoding to over the limit", Scripted.Url("/decodes-over"), false, {}},
	    {"HEAD announcing more than the limit", Scripted.Url("/head"), true, "", TEXT("HEAD")},
	});
}

// Over TLS, a body that only the connection's end delimits is whole only
// when the server ended the TLS session (close_notify); a bare TCP close may
// be anybody's cut.
TEST_F(HttpBody, HttpsBodyEndedByABareTcpCloseIsTruncated)
{
	FScopedTempDir Dir;
	const FDevCertificates Certs = MakeDevCertificates(Dir.Path());
	ASSERT_TRUE(Certs.IsValid());
	FHostSettings::Get().HttpCaFile = FString(Certs.CaFile.c_str());
	FScriptedServer Server(Certs.CertFile, Certs.KeyFile);
	ASSERT_TRUE(Server.IsRunning());

	const std::string Document = FDevService::DefaultFaceDocument();
	const std::string Fragment = Document.substr(0, Document.size() / 2);
	const std::vector<std::string> UntilClose = {"Content-Type: application/json", "Connection: close"};
	Server.SetAnswer("/cut",
	                 {FScriptedServer::Answer(UntilClose, Fragment), FScriptedServer::EEnd::CutWithoutCloseNotify});
	Server.SetAnswer("/closed", {FScriptedServer::Answer(UntilClose, Document), FScriptedServer::EEnd::Close});
	Server.SetAnswer(
	    "/announced-then-cut",
	    {FScriptedServer::Answer(
	         {"Content-Type: application/json", ContentLength(Document.size()), "Connection: close"}, Document),
	     FScriptedServer::EEnd::CutWithoutCloseNotify});

	ExpectOutcomes({
	    {"no length, cut without close_notify", Server.Url("/cut"), false, {}},
	    {"no length, closed with close_notify", Server.Url("/closed"), true, Document},
	    {"whole announced body, then cut", Server.Url("/announced-then-cut"), true, Document},
	});
}

// The layer asks for the encodings it decodes; a body arrives decoded
// whatever the server chose, and its length is the decoded length. A body
// that does not decode is a failure, never the raw bytes.
TEST_F(HttpBody, EncodedBodiesArriveDecoded)
{
	FScriptedServer Server;
	ASSERT_TRUE(Server.IsRunning());
	const std::string Text = FDevService::DefaultFaceDocument() + "\xE2\x9C\x93";
	const std::string Gzipped = Gzip(Text);
	const std::string Deflated = Compress(Text, 15);
	ASSERT_FALSE(Gzipped.empty() || Deflated.empty());
	auto Encoded = [](const char* Encoding, const std::string& Body, bool bChunked)
	{
		return FScriptedServer::FAnswer{FScriptedServer::Answer(
		    {"Content-Type: application/json", std::string("Content-Encoding: ") + Encoding,
		     bChunked ? "Transfer-Encoding: chunked" : ContentLength(Body.size()), "Connection: close"},
		    bChunked ? ChunkedBody(Body) : Body)};
	};
	Server.SetAnswer("/gzip", Encoded("gzip", Gzipped, false));
	Server.SetAnswer("/deflate", Encoded("deflate", Deflated, false));
	Server.SetAnswer("/gzip-chunked", Encoded("gzip", Gzipped, true));
	Server.SetAnswer("/not-gzip", Encoded("gzip", Text, false));

	ExpectOutcomes({
	    {"gzip", Server.Url("/gzip"), true, Text},
	    {"deflate", Server.Url("/deflate"), true, Text},
	    {"gzip, chunked", Server.Url("/gzip-chunked"), true, Text},
	    {"gzip that is not", Server.Url("/not-gzip"), false, {}},
	});

	const FHttpOutcomeRef O = Fetch(Server.Url("/gzip"));
	ASSERT_TRUE(TickUntilComplete(O));
	ASSERT_TRUE(O->Response);
	EXPECT_EQ(O->Response->GetContentAsString(), FString::FromUtf8(Text));
	const std::vector<std::string> Heads = Server.GetRequestHeads("/gzip");
	ASSERT_FALSE(Heads.empty());
	for (const char* Encoding : {"gzip", "deflate", "br", "zstd"})
		EXPECT_NE(Heads.back().find(Encoding), std::string::npos) << Encoding << " not offered:\n" << Heads.back();
}

// A Content-Length beyond any body (past 2^63 or 2^64) followed by a short
// body and the close: the length is refused, not read as "until the close".
TEST_F(HttpBody, ImpossibleContentLengthIsRefused)
{
	FScriptedServer Server;
	ASSERT_TRUE(Server.IsRunning());
	const std::string Body = "short body";
	std::vector<FBodyCase> Cases;
	const struct
	{
		const char* Length;
		bool bSucceeds;
	} Lengths[] = {
	    {"10", true}, // the fixture itself
	    {"99999999999999999999999", false},
	    {"18446744073709551616", false}, // 2^64
	    {"18446744073709551615", false}, // 2^64 - 1
	    {"9223372036854775808", false},  // 2^63
	    {"9223372036854775807", false},  // the largest curl_off_t, over any limit
	};
	for (const auto& L : Lengths)
	{
		const std::string Path = "/length/" + std::to_string(Cases.size());
		Server.SetAnswer(
		    Path, {FScriptedServer::Answer({std::string("Content-Length: ") + L.Length, "Connection: close"}, Body)});
		Cases.push_back({L.Length, Server.Url(Path), L.bSucceeds, Body});
	}
	ExpectOutcomes(Cases);
}

// A coded body that stops early, whether its Content-Length matched what was
// sent or its chunks ended properly, is cut, in every coding; so is one with
// bytes after its coding's end. Whole ones, and gzip members one after
// another, arrive whole.
TEST_F(HttpBody, CutCodedBodiesFailInEveryCoding)
{
	FScriptedServer Server;
	ASSERT_TRUE(Server.IsRunning());
	// Incompressible enough that a cut stops mid-stream.
	const std::string Text = FDevService::PatternBytes(200000) + FDevService::DefaultFaceDocument();
	std::vector<FBodyCase> Cases;
	auto Add = [&](const std::string& Name, const std::string& Coding, const std::string& Body, bool bChunked,
	               bool bSucceeds, const std::string& Expected)
	{
		const std::string Path = "/coded/" + std::to_string(Cases.size());
		Server.SetAnswer(Path,
		                 {FScriptedServer::Answer({"Content-Encoding: " + Coding,
		                                           bChunked ? "Transfer-Encoding: chunked" : ContentLength(Body.size()),
		                                           "Connection: close"},
		                                          bChunked ? ChunkedBody(Body) : Body)});
		Cases.push_back({nullptr, Server.Url(Path), bSucceeds, Expected});
		Names.push_back(Name);
	};
	for (const std::string Coding : {"gzip", "deflate", "br", "zstd"})
	{
		const std::string Whole = Encode(Coding, Text);
		ASSERT_GT(Whole.size(), 100u) << Coding;
		for (const bool bChunked : {false, true})
		{
			const std::string How = Coding + (bChunked ? ", chunked" : ", Content-Length");
			Add(How + ": whole", Coding, Whole, bChunked, true, Text);
			Add(How + ": cut at 40%", Coding, Whole.substr(0, Whole.size() * 2 / 5), bChunked, false, {});
			Add(How + ": the last byte missing", Coding, Whole.substr(0, Whole.size() - 1), bChunked, false, {});
			Add(How + ": bytes after the end", Coding, Whole + "trailing", bChunked, false, {});
		}
	}
	Add("gzip, two members", "gzip", Gzip("first ") + Gzip("second"), false, true, "first second");
	Add("an empty zstd body", "zstd", "", false, true, "");
	Add("a coding not offered", "compress", "abc", false, false, {});
	Add("two codings", "gzip, br", Brotli(Gzip("abc")), false, false, {});
	for (size_t I = 0; I < Cases.size(); ++I)
		Cases[I].Name = Names[I].c_str();
	ExpectOutcomes(Cases);
}

// Fuzz target of the HTTP layer's decoding of coded bodies
// (HTTP/Private/HttpContentDecoder.h), the step every compressed answer
// goes through.
//
// The input's first byte picks the coding (gzip, deflate, br, zstd, identity)
// and the size of the pieces the body arrives in; the rest is the body.
// Checked:
//  - no read or write past a buffer, no unbounded memory (the sanitizers
//    and libFuzzer's limits watch), and the decoded size never above the
//    limit;
//  - the outcome (refused, whole, cut) and the decoded bytes are the same
//    whether the body arrives in one piece or in many;
//  - the body taken is as long as the count of decoded bytes.
#include "HttpContentDecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* Target = "content-decoding";
constexpr int64 Limit = int64(4) << 20;

[[noreturn]] void Fail(const char* What)
{
	std::fprintf(stderr, "%s: %s\n", Target, What);
	std::abort();
}

struct FOutcome
{
	FHttpContentDecoder::EResult Result = FHttpContentDecoder::EResult::Ok;
	bool bWhole = false;
	std::string Body;
};

FOutcome Decode(const char* Coding, const uint8* Data, size_t Size, size_t Piece)
{
	FHttpContentDecoder Decoder(Limit);
	FOutcome Out;
	Out.Result = Decoder.Begin(Coding);
	for (size_t At = 0; At < Size && Out.Result == FHttpContentDecoder::EResult::Ok; At += Piece)
		Out.Result = Decoder.Feed(Data + At, std::min(Piece, Size - At));
	if (Decoder.GetDecodedBytes() > Limit)
		Fail("decoded past the limit");
	if (Out.Result != FHttpContentDecoder::EResult::Ok)
		return Out;
	Out.bWhole = Decoder.IsWhole();
	const int64 Count = Decoder.GetDecodedBytes();
	TArray<uint8> Body;
	Decoder.TakeBody(Body);
	if (Body.Num() != Count)
		Fail("the body taken is not as long as what was decoded");
	Out.Body.assign(reinterpret_cast<const char*>(Body.GetData()), size_t(Body.Num()));
	return Out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 1 || Size > (size_t(1) << 16))
		return 0;
	static const char* const Codings[] = {"gzip", "deflate", "br", "zstd", ""};
	const char* Coding = Codings[Data[0] % 5];
	const size_t Piece = size_t(Data[0] / 5) + 1;
	const FOutcome Whole = Decode(Coding, Data + 1, Size - 1, Size);
	const FOutcome Pieces = Decode(Coding, Data + 1, Size - 1, Piece);
	if (Whole.Result != Pieces.Result || Whole.bWhole != Pieces.bWhole)
		Fail("the outcome depends on how the body was cut into pieces");
	if (Whole.Result == FHttpContentDecoder::EResult::Ok && Whole.Body != Pieces.Body)
		Fail("the decoded bytes depend on how the body was cut into pieces");
	return 0;
}

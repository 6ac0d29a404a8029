// FHttpContentDecoder: the content coding of one response body, undone as
// the body arrives, and the decoded body kept in blocks until it is whole.
//
// The layer decodes bodies itself (libcurl is told to pass them through as
// they came) so that a coded body that stops before its coding's end is
// told from a whole one: gzip must reach the end of its last member (the
// CRC and length trailer checked), deflate (the zlib format) its end and
// Adler-32, br its last meta-block, zstd the end of a frame. A body that
// stops short is cut; one with bytes after its end, or that does not decode,
// is corrupt.
//
// Codings: identity, gzip (x-gzip), deflate, br, zstd, one per body (a list
// of more than one, or any other name, is refused). zstd frames may need at
// most an 8 MiB window and br its standard window (16 MiB at most), so the
// decoder's own state stays within about 17 MiB whatever the body says.
//
// Memory: the decoded bytes go into blocks that grow from 64 KiB to 32 MiB,
// each taken when the one before is full, never copied while the body
// arrives; TakeBody then moves them into one array of the exact size, each
// block freed as soon as it is copied. The peak is the body plus at most
// one block and the blocks below 32 MiB (about 64 MiB in all), plus the
// decoder's state. The decoded size is held to MaxBytes as it grows.
//
// One body at a time, one thread at a time (the HTTP thread).
#pragma once

#include "CoreMinimal.h"

#include <memory>
#include <string_view>
#include <vector>

class HOST_API FHttpContentDecoder
{
public:
	enum class EResult : uint8
	{
		Ok,
		Unsupported, // a coding not decoded here
		Corrupt,     // does not decode, or bytes after the coding's end
		TooLarge,    // the decoded body would pass MaxBytes
	};

	explicit FHttpContentDecoder(int64 InMaxBytes);
	~FHttpContentDecoder();
	FHttpContentDecoder(const FHttpContentDecoder&) = delete;
	FHttpContentDecoder& operator=(const FHttpContentDecoder&) = delete;

	// A new body with the answer's Content-Encoding value (empty: identity).
	EResult Begin(std::string_view ContentEncoding);
	// Bytes of the body as they came over the wire.
	EResult Feed(const uint8* Data, size_t Size);
	// After the last byte: whether the coding reached its end (identity:
	// always). A body that is cut is not whole.
	bool IsWhole() const;
	int64 GetDecodedBytes() const { return Decoded; }
	// The decoded body (the decoder is empty afterwards).
	void TakeBody(TArray<uint8>& Out);
	void Reset();

	// For the codings: decoded bytes into the body, held to MaxBytes.
	EResult Append(const uint8* Data, size_t Size);
	// For the codings: where they decode to, OutChunkBytes long.
	uint8* GetChunk() { return Chunk.get(); }
	static constexpr size_t OutChunkBytes = size_t(64) << 10;
	struct FCoding;

private:
	std::unique_ptr<uint8[]> Chunk;

	int64 MaxBytes = 0;
	int64 Decoded = 0;
	std::unique_ptr<FCoding> Coding;
	struct FBlock
	{
		std::unique_ptr<uint8[]> Bytes;
		size_t Size = 0;
		size_t Capacity = 0;
	};
	std::vector<FBlock> Blocks;
};

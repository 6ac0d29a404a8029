#include "HttpContentDecoder.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace
{
constexpr size_t FirstBlock = size_t(64) << 10;
constexpr size_t LargestBlock = size_t(32) << 20;
constexpr size_t OutChunk = FHttpContentDecoder::OutChunkBytes;
// The largest zstd window the decoder accepts (2^23, 8 MiB).
constexpr int ZstdWindowLogMax = 23;

std::string Lower(std::string_view Text)
{
	std::string Out;
	for (const char C : Text)
		if (C != ' ' && C != '\t')
			Out += char(std::tolower(uint8(C)));
	return Out;
}
} // namespace

// One coding's decoder: Decode hands out what it can of the input, and tells
// whether the stream has ended (no more input is allowed then).
struct FHttpContentDecoder::FCoding
{
	virtual ~FCoding() = default;
	// Out receives decoded bytes; false when the input is corrupt.
	virtual bool Decode(const uint8* Data, size_t Size, FHttpContentDecoder& Out, EResult& Result) = 0;
	virtual bool Ended() const = 0;
};

namespace
{
// zlib's inflate, for gzip (members one after another) and deflate.
struct FZlibCoding final : FHttpContentDecoder::FCoding
{
	explicit FZlibCoding(bool bInGzip) : bGzip(bInGzip)
	{
		bReady = inflateInit2(&Stream, bGzip ? 15 + 16 : 15) == Z_OK;
	}
	~FZlibCoding() override
	{
		if (bReady)
			inflateEnd(&Stream);
	}
	bool Decode(const uint8* Data, size_t Size, FHttpContentDecoder& Out,
	            FHttpContentDecoder::EResult& Result) override;
	bool Ended() const override { return bEnded; }

	z_stream Stream{};
	bool bGzip = false;
	bool bReady = false;
	bool bEnded = false;
};

struct FBrotliCoding final : FHttpContentDecoder::FCoding
{
	FBrotliCoding() : State(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
	~FBrotliCoding() override
	{
		if (State)
			BrotliDecoderDestroyInstance(State);
	}
	bool Decode(const uint8* Data, size_t Size, FHttpContentDecoder& Out,
	            FHttpContentDecoder::EResult& Result) override;
	bool Ended() const override { return bEnded; }

	BrotliDecoderState* State = nullptr;
	bool bEnded = false;
};

struct FZstdCoding final : FHttpContentDecoder::FCoding
{
	FZstdCoding() : Stream(ZSTD_createDStream())
	{
		if (Stream)
			ZSTD_DCtx_setParameter(Stream, ZSTD_d_windowLogMax, ZstdWindowLogMax);
	}
	~FZstdCoding() override { ZSTD_freeDStream(Stream); }
	bool Decode(const uint8* Data, size_t Size, FHttpContentDecoder& Out,
	            FHttpContentDecoder::EResult& Result) override;
	// Whole frames only: the last call ended one and flushed it.
	bool Ended() const override { return bSeenInput && bFrameEnded && Magic.empty(); }

	bool Pour(const uint8*& Data, size_t& Size, FHttpContentDecoder& Out, FHttpContentDecoder::EResult& Result,
	          uint8* Chunk);

	ZSTD_DStream* Stream = nullptr;
	bool bSeenInput = false;
	bool bFrameEnded = true;
	std::vector<uint8> Magic;
};
} // namespace

bool FZlibCoding::Decode(const uint8* Data, size_t Size, FHttpContentDecoder& Out, FHttpContentDecoder::EResult& Result)
{
	uint8* const Chunk = Out.GetChunk();
	if (!bReady)
		return false;
	while (Size > 0)
	{
		if (bEnded)
		{
			// Another gzip member may follow; nothing may follow deflate.
			if (!bGzip || inflateReset(&Stream) != Z_OK)
				return false;
			bEnded = false;
		}
		Stream.next_in = const_cast<Bytef*>(Data);
		Stream.avail_in = uInt(std::min<size_t>(Size, 1u << 30));
		const size_t Given = Stream.avail_in;
		int Status = Z_OK;
		do
		{
			Stream.next_out = Chunk;
			Stream.avail_out = uInt(OutChunk);
			Status = inflate(&Stream, Z_NO_FLUSH);
			if (Status != Z_OK && Status != Z_STREAM_END && Status != Z_BUF_ERROR)
				return false;
			Result = Out.Append(Chunk, OutChunk - Stream.avail_out);
			if (Result != FHttpContentDecoder::EResult::Ok)
				return true;
		} while (Status == Z_OK && Stream.avail_out == 0);
		const size_t Used = Given - Stream.avail_in;
		Data += Used;
		Size -= Used;
		if (Status == Z_STREAM_END)
			bEnded = true;
		else if (Used == 0)
			return Status != Z_BUF_ERROR || Size == 0;
	}
	return true;
}

bool FBrotliCoding::Decode(const uint8* Data, size_t Size, FHttpContentDecoder& Out,
                           FHttpContentDecoder::EResult& Result)
{
	uint8* const Chunk = Out.GetChunk();
	if (!State)
		return false;
	if (bEnded)
		return Size == 0;
	size_t AvailIn = Size;
	const uint8* NextIn = Data;
	for (;;)
	{
		size_t AvailOut = OutChunk;
		uint8* NextOut = Chunk;
		const BrotliDecoderResult Status =
		    BrotliDecoderDecompressStream(State, &AvailIn, &NextIn, &AvailOut, &NextOut, nullptr);
		Result = Out.Append(Chunk, OutChunk - AvailOut);
		if (Result != FHttpContentDecoder::EResult::Ok)
			return true;
		if (Status == BROTLI_DECODER_RESULT_ERROR)
			return false;
		if (Status == BROTLI_DECODER_RESULT_SUCCESS)
		{
			bEnded = true;
			return AvailIn == 0;
		}
		if (Status == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
			return true;
	}
}

bool FZstdCoding::Decode(const uint8* Data, size_t Size, FHttpContentDecoder& Out, FHttpContentDecoder::EResult& Result)
{
	uint8* const Chunk = Out.GetChunk();
	if (!Stream)
		return false;
	bSeenInput |= Size > 0;
	for (;;)
	{
		if (bFrameEnded)
		{
			// Each frame opens with a magic number: only RFC 8878's frames
			// (and skippable ones) are taken, never the library's legacy
			// formats.
			while (Magic.size() < 4 && Size > 0)
			{
				Magic.push_back(*Data++);
				--Size;
			}
			if (Magic.size() < 4)
				return true;
			const bool bFrame = Magic[0] == 0x28 && Magic[1] == 0xB5 && Magic[2] == 0x2F && Magic[3] == 0xFD;
			const bool bSkippable =
			    (Magic[0] & 0xF0) == 0x50 && Magic[1] == 0x2A && Magic[2] == 0x4D && Magic[3] == 0x18;
			if (!bFrame && !bSkippable)
				return false;
			bFrameEnded = false;
			const uint8* Head = Magic.data();
			size_t HeadSize = Magic.size();
			const bool bPoured = Pour(Head, HeadSize, Out, Result, Chunk);
			Magic.clear();
			if (!bPoured)
				return false;
			if (Result != FHttpContentDecoder::EResult::Ok)
				return true;
			continue;
		}
		if (!Pour(Data, Size, Out, Result, Chunk))
			return false;
		if (Result != FHttpContentDecoder::EResult::Ok || !bFrameEnded || Size == 0)
			return true;
	}
}

// Feeds all of Data to the stream, stopping early only at a frame's end
// (the rest goes back to Decode through the magic check) or an error.
bool FZstdCoding::Pour(const uint8*& Data, size_t& Size, FHttpContentDecoder& Out, FHttpContentDecoder::EResult& Result,
                       uint8* Chunk)
{
	ZSTD_inBuffer In{Data, Size, 0};
	for (;;)
	{
		ZSTD_outBuffer OutBuffer{Chunk, OutChunk, 0};
		const size_t Hint = ZSTD_decompressStream(Stream, &OutBuffer, &In);
		if (ZSTD_isError(Hint))
			return false;
		Result = Out.Append(Chunk, OutBuffer.pos);
		if (Result != FHttpContentDecoder::EResult::Ok)
			break;
		if (Hint == 0)
		{
			bFrameEnded = true;
			break;
		}
		if (In.pos == In.size && OutBuffer.pos < OutBuffer.size)
			break;
	}
	Data += In.pos;
	Size -= In.pos;
	return true;
}

FHttpContentDecoder::FHttpContentDecoder(int64 InMaxBytes) : Chunk(new uint8[OutChunkBytes]), MaxBytes(InMaxBytes) {}

FHttpContentDecoder::~FHttpContentDecoder() = default;

void FHttpContentDecoder::Reset()
{
	Coding.reset();
	Blocks.clear();
	Decoded = 0;
}

FHttpContentDecoder::EResult FHttpContentDecoder::Begin(std::string_view ContentEncoding)
{
	Reset();
	const std::string Name = Lower(ContentEncoding);
	if (Name.empty() || Name == "identity")
		return EResult::Ok;
	if (Name == "gzip" || Name == "x-gzip")
		Coding = std::make_unique<FZlibCoding>(true);
	else if (Name == "deflate")
		Coding = std::make_unique<FZlibCoding>(false);
	else if (Name == "br")
		Coding = std::make_unique<FBrotliCoding>();
	else if (Name == "zstd")
		Coding = std::make_unique<FZstdCoding>();
	else
		return EResult::Unsupported;
	return EResult::Ok;
}

FHttpContentDecoder::EResult FHttpContentDecoder::Feed(const uint8* Data, size_t Size)
{
	if (!Coding)
		return Append(Data, Size);
	EResult Result = EResult::Ok;
	if (!Coding->Decode(Data, Size, *this, Result))
		return EResult::Corrupt;
	return Result;
}

bool FHttpContentDecoder::IsWhole() const
{
	return !Coding || Coding->Ended();
}

FHttpContentDecoder::EResult FHttpContentDecoder::Append(const uint8* Data, size_t Size)
{
	if (Size > uint64(std::max<int64>(MaxBytes, 0)) - uint64(Decoded))
		return EResult::TooLarge;
	Decoded += int64(Size);
	while (Size > 0)
	{
		if (Blocks.empty() || Blocks.back().Size == Blocks.back().Capacity)
		{
			const size_t Capacity = Blocks.empty() ? FirstBlock : std::min(LargestBlock, Blocks.back().Capacity * 2);
			Blocks.push_back({std::unique_ptr<uint8[]>(new uint8[Capacity]), 0, Capacity});
		}
		FBlock& Block = Blocks.back();
		const size_t N = std::min(Size, Block.Capacity - Block.Size);
		std::memcpy(Block.Bytes.get() + Block.Size, Data, N);
		Block.Size += N;
		Data += N;
		Size -= N;
	}
	return EResult::Ok;
}

void FHttpContentDecoder::TakeBody(TArray<uint8>& Out)
{
	std::vector<uint8>& Body = Out.Native();
	Body.clear();
	Body.shrink_to_fit();
	Body.reserve(size_t(Decoded));
	for (FBlock& Block : Blocks)
	{
		Body.insert(Body.end(), Block.Bytes.get(), Block.Bytes.get() + Block.Size);
		Block.Bytes.reset();
	}
	Reset();
}

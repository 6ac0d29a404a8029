#include "Sha1.h"

#include "Misc/DateTime.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace
{
constexpr size_t BlockSize = 64;

inline uint32 Rol(uint32 X, int N)
{
	return (X << N) | (X >> (32 - N));
}

inline uint32 LoadBe32(const unsigned char* P)
{
	return (uint32(P[0]) << 24) | (uint32(P[1]) << 16) | (uint32(P[2]) << 8) | uint32(P[3]);
}

inline void StoreBe64(unsigned char* P, uint64 V)
{
	for (int I = 7; I >= 0; --I, V >>= 8)
		P[I] = static_cast<unsigned char>(V);
}

// The round functions and constants of steps 0-19, 20-39, 40-59, 60-79.
template <int T> inline uint32 RoundF(uint32 B, uint32 C, uint32 D)
{
	if constexpr (T < 20)
		return D ^ (B & (C ^ D)); // Ch
	else if constexpr (T >= 40 && T < 60)
		return (B & C) | (D & (B | C)); // Maj
	else
		return B ^ C ^ D; // Parity
}

template <int T>
constexpr uint32 RoundK = T < 20   ? 0x5A827999u
                          : T < 40 ? 0x6ED9EBA1u
                          : T < 60 ? 0x8F1BBCDCu
                                   : 0xCA62C1D6u;

// Step T on the working words V. Rather than shifting the five words, each
// step gives them rotated roles: a is V[(5 - T % 5) % 5], b the next, and so
// on. The schedule lives in a ring of sixteen words: the block's own words,
// then W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]).
template <int T> inline void Step(uint32 (&V)[5], uint32 (&W)[16])
{
	constexpr int A = (5 - T % 5) % 5, B = (A + 1) % 5, C = (A + 2) % 5, D = (A + 3) % 5, E = (A + 4) % 5;
	if constexpr (T >= 16)
		W[T & 15] = Rol(W[(T + 13) & 15] ^ W[(T + 8) & 15] ^ W[(T + 2) & 15] ^ W[T & 15], 1);
	V[E] += Rol(V[A], 5) + RoundF<T>(V[B], V[C], V[D]) + RoundK<T> + W[T & 15];
	V[B] = Rol(V[B], 30);
}

template <int... T> inline void Steps(uint32 (&V)[5], uint32 (&W)[16], std::integer_sequence<int, T...>)
{
	(Step<T>(V, W), ...);
}

// Folds NumBlocks consecutive 64-byte blocks into the state, in portable code.
void CompressPortable(uint32* State, const unsigned char* Data, size_t NumBlocks)
{
	for (; NumBlocks; --NumBlocks, Data += BlockSize)
	{
		uint32 W[16];
		for (int I = 0; I < 16; ++I)
			W[I] = LoadBe32(Data + 4 * I);
		uint32 V[5] = {State[0], State[1], State[2], State[3], State[4]};
		Steps(V, W, std::make_integer_sequence<int, 80>{});
		for (int I = 0; I < 5; ++I)
			State[I] += V[I];
	}
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KEL_SHA1_HARDWARE 1
#define KEL_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// The same compression with the processor's SHA instructions: sha1rnds4 runs
// four steps, sha1nexte derives the fifth word of the next four, sha1msg1 and
// sha1msg2 (with one xor between) extend the schedule four words at a time.
// Group G (steps 4G..4G+3) uses M[G % 4]; the two E registers alternate.
template <int G> KEL_SHA_TARGET inline void Group(__m128i& Abcd, __m128i (&E)[2], __m128i (&M)[4])
{
	__m128i& In = E[G & 1];
	__m128i& Out = E[(G + 1) & 1];
	const __m128i& Words = M[G % 4];
	if constexpr (G == 0)
		In = _mm_add_epi32(In, Words); // e of the state plus the first words
	else
		In = _mm_sha1nexte_epu32(In, Words); // rol30 of a from the group before, plus the words
	Out = Abcd;
	if constexpr (G >= 3 && G <= 18) // completes the words of group G + 1
		M[(G + 1) % 4] = _mm_sha1msg2_epu32(M[(G + 1) % 4], Words);
	Abcd = _mm_sha1rnds4_epu32(Abcd, In, G / 5);
	if constexpr (G >= 1 && G <= 16) // starts the words of group G + 3
		M[(G + 3) % 4] = _mm_sha1msg1_epu32(M[(G + 3) % 4], Words);
	if constexpr (G >= 2 && G <= 17) // adds W[t-8] to the words of group G + 2
		M[(G + 2) % 4] = _mm_xor_si128(M[(G + 2) % 4], Words);
}

template <int... G>
KEL_SHA_TARGET inline void Groups(__m128i& Abcd, __m128i (&E)[2], __m128i (&M)[4], std::integer_sequence<int, G...>)
{
	(Group<G>(Abcd, E, M), ...);
}

KEL_SHA_TARGET void CompressHardware(uint32* State, const unsigned char* Data, size_t NumBlocks)
{
	const __m128i ByteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
	// a in the highest lane, d in the lowest; e alone in the highest lane.
	__m128i Abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(State)), 0x1B);
	__m128i E0 = _mm_set_epi32(int(State[4]), 0, 0, 0);
	for (; NumBlocks; --NumBlocks, Data += BlockSize)
	{
		const __m128i AbcdSaved = Abcd;
		const __m128i ESaved = E0;
		__m128i M[4];
		for (int I = 0; I < 4; ++I)
			M[I] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + 16 * I)), ByteSwap);
		__m128i E[2] = {E0, _mm_setzero_si128()};
		Groups(Abcd, E, M, std::make_integer_sequence<int, 20>{});
		// E[0] holds a from before the last group: its rotation is the new e.
		E0 = _mm_sha1nexte_epu32(E[0], ESaved);
		Abcd = _mm_add_epi32(Abcd, AbcdSaved);
	}
	_mm_storeu_si128(reinterpret_cast<__m128i*>(State), _mm_shuffle_epi32(Abcd, 0x1B));
	State[4] = uint32(_mm_extract_epi32(E0, 3));
}

bool HasShaInstructions()
{
	unsigned A = 0, B = 0, C = 0, D = 0;
	if (!__get_cpuid(1, &A, &B, &C, &D) || !(C & bit_SSSE3) || !(C & bit_SSE4_1))
		return false;
	return __get_cpuid_count(7, 0, &A, &B, &C, &D) && (B & bit_SHA);
}
#endif

void Compress(uint32* State, const unsigned char* Data, size_t NumBlocks, bool bAllowHardware)
{
#if defined(KEL_SHA1_HARDWARE)
	static const bool bHardware = HasShaInstructions();
	if (bHardware && bAllowHardware)
		return CompressHardware(State, Data, NumBlocks);
#endif
	CompressPortable(State, Data, NumBlocks);
}
} // namespace

std::string Sha1::sha1(const std::string& Message)
{
	return Digest(Message, true);
}

std::string Sha1::Digest(const std::string& Message, bool bAllowHardware)
{
	uint32 State[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
	const unsigned char* Bytes = reinterpret_cast<const unsigned char*>(Message.data());
	const size_t Size = Message.size();
	const size_t Whole = Size / BlockSize;
	Compress(State, Bytes, Whole, bAllowHardware);

	// The tail, the 0x80 marker and the bit length fill one or two last blocks.
	unsigned char Last[2 * BlockSize] = {};
	const size_t Rest = Size - Whole * BlockSize;
	std::memcpy(Last, Bytes + Whole * BlockSize, Rest);
	Last[Rest] = 0x80;
	const size_t LastSize = Rest < BlockSize - 8 ? BlockSize : 2 * BlockSize;
	StoreBe64(Last + LastSize - 8, uint64(Size) * 8);
	Compress(State, Last, LastSize / BlockSize, bAllowHardware);

	static const char Hex[] = "0123456789abcdef";
	std::string Out(40, '0');
	for (int I = 0; I < 5; ++I)
		for (int N = 0; N < 8; ++N)
			Out[size_t(I * 8 + N)] = Hex[(State[I] >> (28 - 4 * N)) & 15];
	return Out;
}

std::string Sha1::GetSha1(const std::string& AppId, const std::string& Secret, const std::string& Timestamp)
{
	const std::string Stamp = Timestamp.empty() ? getUnixStr() : Timestamp;
	std::string Joined;
	Joined.reserve(AppId.size() + Stamp.size() + Secret.size());
	Joined.append(AppId).append(Stamp).append(Secret);
	return sha1(Joined);
}

int64 Sha1::UtcTicksNow()
{
	// The host's UTC wall clock (frozen by tests), as 100-ns ticks since 1970.
	return (FDateTime::UtcNow() - FDateTime(1970, 1, 1)).GetTicks();
}

// Integer division truncates toward zero, before 1970 too.
int64 Sha1::getUnix()
{
	return UtcTicksNow() / 10000;
}

std::string Sha1::getUnixStr()
{
	return std::to_string(getUnix());
}

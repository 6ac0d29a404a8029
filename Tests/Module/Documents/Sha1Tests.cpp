#include "KelDM_BpFuncLib.h"
#include "Sha1.h"
#include "Support/TestSupport.h"

#include <openssl/sha.h>

#include <random>
#include <string>

// Reaches the portable compression, which processors with SHA instructions
// would otherwise never run.
struct FSha1TestAccess
{
	static std::string Portable(const std::string& Message) { return Sha1::Digest(Message, false); }
};

namespace
{
std::string Hex(const unsigned char* Bytes, size_t Size)
{
	static const char Digits[] = "0123456789abcdef";
	std::string Out;
	for (size_t I = 0; I < Size; ++I)
	{
		Out += Digits[Bytes[I] >> 4];
		Out += Digits[Bytes[I] & 15];
	}
	return Out;
}

std::string ReferenceSha1(const std::string& Message)
{
	unsigned char Digest[SHA_DIGEST_LENGTH];
	SHA1(reinterpret_cast<const unsigned char*>(Message.data()), Message.size(), Digest);
	return Hex(Digest, sizeof Digest);
}

// Calls Sign while the clock runs and returns the time stamp (ms) in the
// window around the call for which Expected(stamp) equals the result, or -1.
template <typename TSign, typename TExpected> int64 FindStamp(TSign Sign, TExpected Expected)
{
	const int64 Before = Sha1::getUnix();
	const std::string Got = Sign();
	const int64 After = Sha1::getUnix();
	for (int64 T = Before; T <= After; ++T)
		if (Expected(std::to_string(T)) == Got)
			return T;
	return -1;
}
} // namespace

TEST(Sha1Test, StandardExamples)
{
	const struct
	{
		std::string Message;
		const char* Digest;
	} Cases[] = {
	    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
	    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
	    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
	    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Sha1::sha1(Case.Message), Case.Digest) << "length " << Case.Message.size();
		EXPECT_EQ(FSha1TestAccess::Portable(Case.Message), Case.Digest) << "length " << Case.Message.size();
	}
}

// Every length up to 1000 crosses the padding boundaries (55/56 bytes: one or
// two final blocks; 63/64 and their multiples) with bytes of every value.
TEST(Sha1Test, MatchesReferenceForEveryLengthOfRandomBytes)
{
	std::mt19937 Random(20240611);
	std::uniform_int_distribution<int> Byte(0, 255);
	std::string Message;
	for (size_t Length = 0; Length <= 1000; ++Length)
	{
		Message.resize(Length);
		for (char& C : Message)
			C = static_cast<char>(Byte(Random));
		const std::string Expected = ReferenceSha1(Message);
		ASSERT_EQ(Sha1::sha1(Message), Expected) << "length " << Length;
		ASSERT_EQ(FSha1TestAccess::Portable(Message), Expected) << "portable, length " << Length;
	}
}

TEST(Sha1Test, SignatureHashesIdThenStampThenSecret)
{
	const std::string Id = "app-7", Secret = "s3cr\xC3\xA9t", Stamp = "1700000000123";
	EXPECT_EQ(Sha1::GetSha1(Id, Secret, Stamp), Sha1::sha1(Id + Stamp + Secret));
	EXPECT_NE(Sha1::GetSha1(Id, Secret, Stamp), Sha1::sha1(Id + Secret + Stamp));
	// A given stamp is used as it stands, however old or odd.
	EXPECT_EQ(Sha1::GetSha1(Id, Secret, "x"), Sha1::sha1(Id + "x" + Secret));
	EXPECT_EQ(Sha1::GetSha1("", "", "0"), Sha1::sha1("0"));
}

TEST(Sha1Test, SignatureWithoutStampReadsTheClock)
{
	const std::string Id = "id", Secret = "secret";
	const int64 Stamp = FindStamp([&] { return Sha1::GetSha1(Id, Secret, ""); },
	                              [&](const std::string& T) { return Sha1::sha1(Id + T + Secret); });
	EXPECT_NE(Stamp, -1);
}

TEST(Sha1Test, UnixTimeIsMillisecondsAsThirteenDigits)
{
	const int64 Before = Sha1::getUnix();
	const std::string Text = Sha1::getUnixStr();
	const int64 After = Sha1::getUnix();
	ASSERT_EQ(Text.size(), 13u) << Text;
	EXPECT_EQ(Text.find_first_not_of("0123456789"), std::string::npos) << Text;
	const int64 Value = std::stoll(Text);
	EXPECT_LE(Before, Value);
	EXPECT_LE(Value, After);
	// After 2023-01-01 and before 2286 (when a 14th digit appears).
	EXPECT_GT(Before, 1672531200000);
}

TEST(Sha1Test, LibrarySha1SignsUtf8OfIdAndSecretWithTheClock)
{
	const FString AppId = FString(TEXT("\u661F-app")), Secret = FString(TEXT("caf\u00E9\U0001F600"));
	FString Result;
	const int64 Stamp = FindStamp(
	    [&]
	    {
		    Result = UKelDM_BpFuncLib::Sha1(AppId, Secret);
		    return Result.ToUtf8();
	    },
	    [&](const std::string& T) { return Sha1::sha1("\xE6\x98\x9F-app" + T + "caf\xC3\xA9\xF0\x9F\x98\x80"); });
	EXPECT_NE(Stamp, -1) << Result.ToUtf8();
	ASSERT_EQ(Result.Len(), 40);
	EXPECT_EQ(Result.ToUtf8().find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Sha1Test, LibrarySha1CutsAtTheFirstNul)
{
	const TCHAR IdChars[] = {u'a', u'b', 0, u'c', u'd'};
	const TCHAR SecretChars[] = {u'x', 0, u'y'};
	const FString AppId(IdChars, 5), Secret(SecretChars, 3);
	ASSERT_EQ(AppId.Len(), 5);
	const int64 Stamp = FindStamp([&] { return UKelDM_BpFuncLib::Sha1(AppId, Secret).ToUtf8(); },
	                              [&](const std::string& T) { return Sha1::sha1("ab" + T + "x"); });
	EXPECT_NE(Stamp, -1);
}

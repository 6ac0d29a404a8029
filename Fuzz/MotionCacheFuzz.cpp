// Fuzz target of the motion cache's files (KelDM_MotionCache.h): what
// another process, a damaged disk or a hostile user may leave in its folder.
//
// The input is read three ways. Checked:
//  - Decode(input): no read or write past a buffer (the sanitizers watch);
//    an entry that decodes re-encodes to an entry that decodes to the same
//    motion.
//  - The input sealed as an entry (its right digest appended) and decoded:
//    the same, so that the digest is no obstacle to the fuzzer.
//  - ParseIndex(input): every key it gives is a key, every use at most
//    2^62.
//  - A motion made of the input (split at its first three NUL bytes) encodes
//    and decodes back to itself.
#include "FuzzSupport.h"

#include "KelDM_MotionCache.h"
#include "Sha1.h"

namespace
{
using KelFuzz::FuzzFail;

constexpr const char* Target = "motion-cache";

TArray<uint8> ToArray(std::string_view Bytes)
{
	TArray<uint8> Out;
	Out.Append(reinterpret_cast<const uint8*>(Bytes.data()), int32(Bytes.size()));
	return Out;
}

bool Same(const FKelCachedMotion& A, const FKelCachedMotion& B)
{
	return A.Audio.Num() == B.Audio.Num() &&
	       std::equal(A.Audio.GetData(), A.Audio.GetData() + A.Audio.Num(), B.Audio.GetData()) && A.Face == B.Face &&
	       A.Body == B.Body && A.Answer.Equals(B.Answer, ESearchCase::CaseSensitive);
}

void CheckDecode(const TArray<uint8>& Bytes)
{
	const std::shared_ptr<FKelCachedMotion> Motion = FKelMotionCache::Decode(Bytes);
	if (!Motion)
		return;
	const std::shared_ptr<FKelCachedMotion> Again = FKelMotionCache::Decode(FKelMotionCache::Encode(*Motion));
	if (!Again || !Same(*Motion, *Again))
		FuzzFail(Target, "a decoded entry does not survive encoding and decoding");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	KelFuzz::QuietLogs();
	if (Size > (size_t(1) << 16))
		return 0;
	const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
	CheckDecode(ToArray(Bytes));
	const std::string Sealed = std::string(Bytes) + Sha1::sha1(std::string(Bytes));
	CheckDecode(ToArray(Sealed));

	for (const auto& Pair : FKelMotionCache::ParseIndex(Bytes))
		if (!FKelMotionCache::IsKey(Pair.Key.ToUtf8()) || Pair.Value > (uint64(1) << 62))
			FuzzFail(Target, "ParseIndex gave a line that is not the cache's");

	FKelCachedMotion Motion;
	std::string_view Rest = Bytes;
	std::string_view Parts[3];
	for (std::string_view& Part : Parts)
	{
		const size_t Nul = Rest.find('\0');
		Part = Rest.substr(0, Nul);
		Rest = Nul == std::string_view::npos ? std::string_view() : Rest.substr(Nul + 1);
	}
	Motion.Audio = ToArray(Parts[0]);
	Motion.Face = std::string(Parts[1]);
	Motion.Body = std::string(Parts[2]);
	Motion.Answer = FString::FromUtf8(Rest);
	const std::shared_ptr<FKelCachedMotion> Back = FKelMotionCache::Decode(FKelMotionCache::Encode(Motion));
	// The answer goes through UTF-8: compare it as it came back once.
	if (Back)
		Motion.Answer = FString::FromUtf8(Motion.Answer.ToUtf8());
	if (!Back || !Same(Motion, *Back))
		FuzzFail(Target, "a motion does not survive encoding and decoding");
	return 0;
}

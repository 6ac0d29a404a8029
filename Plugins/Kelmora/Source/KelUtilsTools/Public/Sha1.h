// Sha1: SHA-1 digests as lower-case hexadecimal text, the Unix time in
// milliseconds, and the signature of the token request.
//
// Stateless: every member is static and safe to call from any thread.
// Everything works on byte strings (std::string); the bytes are taken as
// unsigned octets, so any input, including bytes of 0x80 and above and the
// empty string, has its FIPS 180-4 digest. Engine strings enter as UTF-8 cut
// at their first NUL (KelDM_Text::ToUtf8 in KelDM_TextLimits.h), and callers turn the hexadecimal text
// back into an engine string. Nothing here can fail.
//
//  - sha1(M): the digest of M as 40 lower-case hexadecimal characters, the five
//    state words in order, each zero-padded to eight digits. The message is
//    hashed block by block straight from M, without copying it, with the
//    processor's SHA instructions when it has them.
//  - GetSha1(AppId, Secret, Timestamp): the request signature, sha1 of AppId,
//    Timestamp and Secret joined in that order with no separator (note the
//    parameter order differs from the hashing order). An empty Timestamp is
//    replaced by getUnixStr(), read once; a non-empty one is used unchanged and
//    the clock is not read.
//  - getUnix(): milliseconds since 1970-01-01 00:00:00 UTC from the wall clock
//    (its 100-ns ticks divided by 10000, truncated toward zero). It follows the
//    wall clock, so it jumps when the system time is set; negative before 1970.
//  - getUnixStr(): getUnix() as decimal digits, no leading zeros, "-" in front
//    of a negative value; 13 digits for present dates.
#pragma once

#include "CoreTypes.h"
#include "KelUtilsTools.h"

#include <string>

class KELUTILSTOOLS_API Sha1
{
public:
	static std::string sha1(const std::string& Message);
	static std::string GetSha1(const std::string& AppId, const std::string& Secret, const std::string& Timestamp);
	static int64 getUnix();
	static std::string getUnixStr();

private:
	friend struct FSha1TestAccess;

	// sha1, optionally kept off the processor's SHA instructions (where they
	// exist they are used by default; both paths give the same digests).
	static std::string Digest(const std::string& Message, bool bAllowHardware);

	// The wall clock as 100-ns ticks since the Unix epoch; the one place the
	// clock is read.
	static int64 UtcTicksNow();
};

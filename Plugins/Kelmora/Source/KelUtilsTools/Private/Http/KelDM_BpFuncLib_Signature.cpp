#include "KelDM_BpFuncLib.h"
#include "KelDM_TextLimits.h"
#include "Sha1.h"

// The digest covers the current millisecond, which is not returned: two calls
// in different milliseconds give different results.
FString UKelDM_BpFuncLib::Sha1(FString appid, FString secret)
{
	const std::string Digest = ::Sha1::GetSha1(KelDM_Text::ToUtf8(appid, KelDM_Text::EUtf8Extent::UpToFirstNul),
	                                           KelDM_Text::ToUtf8(secret, KelDM_Text::EUtf8Extent::UpToFirstNul), "");
	return FString(UTF8_TO_TCHAR(Digest.c_str()));
}

/*
 * Turns bytes into percent-encoded text; under the Reserved scope, letters, digits and - . _ ~
 * stay as they are.
 */
#include "KelDM_PercentEncoding.h"

namespace KelDM_Http
{
FString PercentEncode(const std::string& Bytes, EPercentHex Hex, EPercentScope Scope)
{
	const char* const Digits = Hex == EPercentHex::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
	FString Out;
	Out.Reserve(int32(Bytes.size()) * 3);
	for (const char Raw : Bytes)
	{
		// Unsigned, because a negative char would make C >> 4 index before Digits; 0xE9 gives E
		// and 9.
		const unsigned char C = static_cast<unsigned char>(Raw);
		const bool bUnreserved = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
		                         C == '-' || C == '.' || C == '_' || C == '~';
		if (bUnreserved && Scope == EPercentScope::Reserved)
			Out.AppendChar(TCHAR(C));
		else
		{
			Out.AppendChar(TEXT('%'));
			Out.AppendChar(TCHAR(Digits[C >> 4]));
			Out.AppendChar(TCHAR(Digits[C & 0x0F]));
		}
	}
	return Out;
}
} // namespace KelDM_Http

#include "Http/KelDM_HttpCommon.h"

#include "KelDM_Log.h"

namespace KelDM_Http
{
FString VerbText(KelDM_HttpVerb Verb)
{
	return Verb == KelDM_HttpVerb::GET ? FString(TEXT("GET")) : FString(TEXT("POST"));
}

void PrintResponseLines(bool bHasResponse, bool bSuccess, int32 Code, const FString& PrintedBody)
{
	KelDM_Log::printString(FString(TEXT("Response IsValid:")) + (bHasResponse ? TEXT("true") : TEXT("false")));
	KelDM_Log::printString(FString(TEXT("IsSuccess:")) + (bSuccess ? TEXT("true") : TEXT("false")));
	KelDM_Log::printInt(TEXT("ResponseCode"), Code);
	KelDM_Log::printString(TEXT("ResponseStr:"));
	KelDM_Log::printString(PrintedBody);
}
} // namespace KelDM_Http

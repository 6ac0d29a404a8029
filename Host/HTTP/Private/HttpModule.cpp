#include "HttpModule.h"

#include "Curl/CurlHttpRequest.h"
#include "Harness/HostSettings.h"
#include "HttpThread.h"

const TCHAR* EHttpRequestStatus::ToString(Type Status)
{
	switch (Status)
	{
	case NotStarted:
		return TEXT("NotStarted");
	case Processing:
		return TEXT("Processing");
	case Failed:
		return TEXT("Failed");
	case Succeeded:
		return TEXT("Succeeded");
	}
	return TEXT("Unknown");
}

FHttpModule& FHttpModule::Get()
{
	static FHttpModule Module;
	return Module;
}

FHttpRequestRef FHttpModule::CreateRequest()
{
	return MakeShared<FCurlHttpRequest>();
}

float FHttpModule::GetHttpTimeout() const
{
	return FHostSettings::Get().HttpDefaultTimeoutSeconds;
}

void FHttpModule::Shutdown()
{
	FHttpManager::Get().Shutdown();
}

int32 FHttpModule::GetNumPendingRequests() const
{
	return FHttpManager::Get().GetNumPending();
}

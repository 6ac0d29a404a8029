#include "Kismet/BlueprintAsyncActionBase.h"

#include "Logging/LogMacros.h"

void UBlueprintAsyncActionBase::Activate() {}

void UBlueprintAsyncActionBase::RegisterWithGameInstance(UObject* WorldContextObject)
{
	if (!WorldContextObject || !WorldContextObject->GetWorld())
	{
		UE_LOG(LogHost, Warning,
		       TEXT("No world was found for object (%s) passed in to UEngine::GetWorldFromContextObject()."),
		       WorldContextObject ? TEXT("without a world") : TEXT("None"));
		return;
	}
	bRegisteredWithGameInstance = true;
	AddToRoot();
}

void UBlueprintAsyncActionBase::SetReadyToDestroy()
{
	if (!bRegisteredWithGameInstance)
		return;
	bRegisteredWithGameInstance = false;
	RemoveFromRoot();
}

#include "Kismet/BlueprintAsyncActionBase.h"

void UBlueprintAsyncActionBase::Activate() {}

void UBlueprintAsyncActionBase::RegisterWithGameInstance(UObject* WorldContextObject)
{
	(void)WorldContextObject;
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

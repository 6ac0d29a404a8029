#include "Components/ActorComponent.h"

#include "Engine/World.h"

UActorComponent::UActorComponent() = default;

UActorComponent::~UActorComponent() = default;

void UActorComponent::BeginPlay() {}

void UActorComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	(void)EndPlayReason;
}

void UActorComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	(void)DeltaTime;
	(void)TickType;
	(void)ThisTickFunction;
}

AActor* UActorComponent::GetOwner() const
{
	return Cast<AActor>(GetOuter());
}

UWorld* UActorComponent::GetWorld() const
{
	const AActor* Owner = GetOwner();
	return Owner ? Owner->GetWorld() : nullptr;
}

void UActorComponent::RegisterComponent()
{
	AActor* Owner = GetOwner();
	if (bRegistered || !Owner || Owner->IsActorBeingDestroyed())
		return;
	bRegistered = true;
	Owner->OwnedComponents.Emplace(this);
	if (Owner->HasActorBegunPlay())
		DispatchBeginPlay();
}

void UActorComponent::UnregisterComponent()
{
	AActor* Owner = GetOwner();
	if (!bRegistered)
		return;
	bRegistered = false;
	if (!Owner)
		return;
	for (int32 Index = 0; Index < Owner->OwnedComponents.Num(); ++Index)
	{
		if (Owner->OwnedComponents[Index].Get() == this)
		{
			Owner->OwnedComponents.RemoveAt(Index);
			break;
		}
	}
}

void UActorComponent::DestroyComponent(bool bPromoteChildren)
{
	(void)bPromoteChildren;
	DispatchEndPlay(EEndPlayReason::Destroyed);
	UnregisterComponent();
}

void UActorComponent::DispatchBeginPlay()
{
	if (bHasBegunPlay)
		return;
	bHasBegunPlay = true;
	bTickEnabled = PrimaryComponentTick.bStartWithTickEnabled;
	BeginPlay();
}

void UActorComponent::DispatchEndPlay(EEndPlayReason::Type Reason)
{
	if (!bHasBegunPlay)
		return;
	bHasBegunPlay = false;
	EndPlay(Reason);
}

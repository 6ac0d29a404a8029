#include "Engine/World.h"

#include "Components/ActorComponent.h"
#include "Harness/HostAudioDevice.h"

AActor::AActor() = default;

AActor::~AActor() = default;

UWorld* AActor::GetWorld() const
{
	return Cast<UWorld>(GetOuter());
}

bool AActor::Destroy()
{
	UWorld* World = GetWorld();
	return World && World->DestroyActor(this);
}

void AActor::DispatchBeginPlay()
{
	if (bActorHasBegunPlay)
		return;
	bActorHasBegunPlay = true;
	bTickEnabled = PrimaryActorTick.bStartWithTickEnabled;
	BeginPlay();
	// Components registered during BeginPlay begin play in RegisterComponent.
	const TArray<TStrongObjectPtr<UObject>> Components = OwnedComponents;
	for (const TStrongObjectPtr<UObject>& Component : Components)
		static_cast<UActorComponent*>(Component.Get())->DispatchBeginPlay();
}

void AActor::DispatchEndPlay(EEndPlayReason::Type Reason)
{
	EndPlay(Reason);
	const TArray<TStrongObjectPtr<UObject>> Components = OwnedComponents;
	for (const TStrongObjectPtr<UObject>& Component : Components)
		static_cast<UActorComponent*>(Component.Get())->DispatchEndPlay(Reason);
}

void AActor::TickComponents(float DeltaSeconds)
{
	const TArray<TStrongObjectPtr<UObject>> Components = OwnedComponents;
	for (const TStrongObjectPtr<UObject>& Object : Components)
	{
		UActorComponent* Component = static_cast<UActorComponent*>(Object.Get());
		if (Component->CanTickNow() && !bActorBeingDestroyed)
			Component->TickComponent(DeltaSeconds, LEVELTICK_All, &Component->PrimaryComponentTick);
	}
}

UWorld::UWorld() : AudioDevice(std::make_unique<FHostAudioDevice>()) {}

UWorld::~UWorld() = default;

void UWorld::AddSpawnedActor(AActor* Actor)
{
	Actors.Emplace(Actor);
	if (bBegunPlay)
		Actor->DispatchBeginPlay();
}

bool UWorld::DestroyActor(AActor* Actor)
{
	if (!Actor || Actor->bActorBeingDestroyed || Actor->GetOuter() != this)
		return false;
	Actor->bActorBeingDestroyed = true;
	if (Actor->bActorHasBegunPlay)
		Actor->DispatchEndPlay(EEndPlayReason::Destroyed);
	for (int32 Index = 0; Index < Actors.Num(); ++Index)
	{
		if (Actors[Index].Get() == Actor)
		{
			Actors.RemoveAt(Index);
			break;
		}
	}
	return true;
}

void UWorld::BeginPlay()
{
	if (bBegunPlay)
		return;
	bBegunPlay = true;
	// Actors spawned by a BeginPlay begin play in SpawnActor already.
	for (AActor* Actor : GetActors())
		if (!Actor->bActorBeingDestroyed)
			Actor->DispatchBeginPlay();
}

void UWorld::Tick(float DeltaSeconds)
{
	TimeSeconds += double(DeltaSeconds);
	// The audio device renders what the frame's time allows and reports the
	// playback positions before anything in the world ticks.
	AudioDevice->Update(DeltaSeconds);
	// The snapshot keeps every actor alive through the tick.
	const TArray<TStrongObjectPtr<AActor>> Snapshot = Actors;
	for (const TStrongObjectPtr<AActor>& Actor : Snapshot)
	{
		// Components tick on their own flags, whether or not their actor does.
		if (Actor->CanTickNow())
			Actor->Tick(DeltaSeconds);
		if (Actor->HasActorBegunPlay() && !Actor->IsActorBeingDestroyed())
			Actor->TickComponents(DeltaSeconds);
	}
}

TArray<AActor*> UWorld::GetActors() const
{
	TArray<AActor*> Out;
	Out.Reserve(Actors.Num());
	for (const TStrongObjectPtr<AActor>& Actor : Actors)
		Out.Add(Actor.Get());
	return Out;
}

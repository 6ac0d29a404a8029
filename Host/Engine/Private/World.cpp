#include "Engine/World.h"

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
}

UWorld::UWorld() = default;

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
		Actor->EndPlay(EEndPlayReason::Destroyed);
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
	DeltaTimeSeconds = DeltaSeconds;
	TimeSeconds += double(DeltaSeconds);
	// The snapshot keeps every actor alive through the tick.
	const TArray<TStrongObjectPtr<AActor>> Snapshot = Actors;
	for (const TStrongObjectPtr<AActor>& Actor : Snapshot)
		if (Actor->CanTickNow())
			Actor->Tick(DeltaSeconds);
}

TArray<AActor*> UWorld::GetActors() const
{
	TArray<AActor*> Out;
	Out.Reserve(Actors.Num());
	for (const TStrongObjectPtr<AActor>& Actor : Actors)
		Out.Add(Actor.Get());
	return Out;
}

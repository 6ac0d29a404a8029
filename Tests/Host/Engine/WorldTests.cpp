#include "Engine/World.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "Support/TestSupport.h"

#include <string>
#include <vector>

namespace
{
std::vector<std::string> GEvents;

class ATestActor : public AActor
{
public:
	ATestActor() { PrimaryActorTick.bCanEverTick = true; }
	std::string Tag = "?";
	int32 BeginPlays = 0;
	float LastDelta = 0.0f;
	void BeginPlay() override
	{
		AActor::BeginPlay();
		++BeginPlays;
		GEvents.push_back("begin " + Tag);
	}
	void Tick(float DeltaSeconds) override
	{
		AActor::Tick(DeltaSeconds);
		LastDelta = DeltaSeconds;
		GEvents.push_back("tick " + Tag);
	}
	void EndPlay(const EEndPlayReason::Type Reason) override
	{
		AActor::EndPlay(Reason);
		GEvents.push_back("end " + Tag);
	}
};

class ASilentActor : public ATestActor
{
public:
	ASilentActor() { PrimaryActorTick.bCanEverTick = false; }
};

template <typename T> T* Spawn(UWorld* World, const char* Tag)
{
	T* Actor = World->SpawnActor<T>();
	Actor->Tag = Tag;
	return Actor;
}

class WorldTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		GEvents.clear();
		World = NewObject<UWorld>();
		World->AddToRoot();
	}
	UWorld* World = nullptr;
};
} // namespace

TEST_F(WorldTest, BeginPlayOnceThenTicksInSpawnOrder)
{
	ATestActor* A = Spawn<ATestActor>(World, "a");
	Spawn<ASilentActor>(World, "silent");
	ATestActor* B = Spawn<ATestActor>(World, "b");
	EXPECT_EQ(A->GetWorld(), World);

	World->Tick(0.5f); // not playing yet: nothing ticks
	EXPECT_TRUE(GEvents.empty());

	World->BeginPlay();
	World->BeginPlay();
	World->Tick(0.25f);
	World->Tick(0.25f);
	EXPECT_EQ(GEvents,
	          (std::vector<std::string>{"begin a", "begin silent", "begin b", "tick a", "tick b", "tick a", "tick b"}));
	EXPECT_EQ(A->BeginPlays, 1);
	EXPECT_FLOAT_EQ(B->LastDelta, 0.25f);
	EXPECT_DOUBLE_EQ(World->GetTimeSeconds(), 1.0);
}

TEST_F(WorldTest, ActorSpawnedDuringPlayBeginsAtOnceAndTicksFromTheNextFrame)
{
	World->BeginPlay();
	ATestActor* Late = Spawn<ATestActor>(World, "late"); // Tag is set after BeginPlay ran
	EXPECT_EQ(Late->BeginPlays, 1);
	EXPECT_TRUE(Late->HasActorBegunPlay());
	World->Tick(0.1f);
	EXPECT_EQ(GEvents, (std::vector<std::string>{"begin ?", "tick late"}));
}

TEST_F(WorldTest, TickingCanStartDisabledAndBeSwitched)
{
	ATestActor* A = World->SpawnActor<ATestActor>();
	A->PrimaryActorTick.bStartWithTickEnabled = false;
	A->Tag = "a";
	World->BeginPlay();
	World->Tick(0.1f);
	EXPECT_EQ(GEvents, (std::vector<std::string>{"begin a"}));
	A->SetActorTickEnabled(true);
	World->Tick(0.1f);
	EXPECT_EQ(GEvents.back(), "tick a");
}

TEST_F(WorldTest, WorldKeepsItsActorsUntilDestroyed)
{
	ATestActor* A = Spawn<ATestActor>(World, "a");
	TWeakObjectPtr<ATestActor> WeakA(A);
	World->BeginPlay();
	CollectGarbage();
	ASSERT_TRUE(WeakA.IsValid());

	EXPECT_TRUE(A->Destroy());
	EXPECT_FALSE(World->DestroyActor(A));
	EXPECT_EQ(GEvents.back(), "end a");
	EXPECT_TRUE(World->GetActors().IsEmpty());
	CollectGarbage();
	EXPECT_FALSE(WeakA.IsValid());
}

TEST_F(WorldTest, ActorDestroyedDuringATickIsNotTickedAfterwards)
{
	class AKiller : public ATestActor
	{
	public:
		AActor* Victim = nullptr;
		void Tick(float DeltaSeconds) override
		{
			ATestActor::Tick(DeltaSeconds);
			if (Victim)
				Victim->Destroy();
		}
	};
	AKiller* Killer = Spawn<AKiller>(World, "killer");
	ATestActor* Victim = Spawn<ATestActor>(World, "victim");
	Killer->Victim = Victim;
	World->BeginPlay();
	GEvents.clear();
	World->Tick(0.1f);
	EXPECT_EQ(GEvents, (std::vector<std::string>{"tick killer", "end victim"}));
}

// A latent action is kept by the game instance of its context object's
// world; a context object in no world registers nothing and says so.
TEST_F(WorldTest, AsyncActionsRegisterOnlyThroughAWorld)
{
	FLogCapture Log;
	UBlueprintAsyncActionBase* InWorld = NewObject<UBlueprintAsyncActionBase>();
	InWorld->RegisterWithGameInstance(Spawn<ATestActor>(World, "context"));
	EXPECT_TRUE(InWorld->IsRooted());
	InWorld->SetReadyToDestroy();
	EXPECT_FALSE(InWorld->IsRooted());

	UObject* Outside = NewObject<UObject>();
	UBlueprintAsyncActionBase* Lost = NewObject<UBlueprintAsyncActionBase>();
	Lost->RegisterWithGameInstance(Outside);
	Lost->RegisterWithGameInstance(nullptr);
	EXPECT_FALSE(Lost->IsRooted());
	const TArray<FString> Lines = Log.Texts(TEXT("LogHost"));
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_TRUE(Lines[0].StartsWith(TEXT("No world was found for object")));
}

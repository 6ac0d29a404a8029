#include "Support/TestSupport.h"

#include "Engine/Engine.h"
#include "Engine/World.h"
#include "KelActor_FPS.h"
#include "KelDM_BpFuncLib.h"
#include "Misc/App.h"

#include <cmath>

namespace
{
// Starts every case from the engine's start values with empty records.
class KelEngineControl : public ::testing::Test
{
protected:
	void SetUp() override
	{
		GEngine->ResetConsoleState();
		GEngine->ClearOnScreenDebugMessages();
	}
	static const TArray<FString>& Commands() { return GEngine->GetExecutedCommands(); }
};

TEST_F(KelEngineControl, FrameRateAndGroupCommandsCarryTheNumberUnchanged)
{
	UKelDM_BpFuncLib::SetFps();
	EXPECT_EQ(GEngine->GetMaxFPS(), 60.0f);
	UKelDM_BpFuncLib::SetFps(0);
	UKelDM_BpFuncLib::SetFps(-5);
	UKelDM_BpFuncLib::SetMaxPerGroupForStat();
	EXPECT_EQ(GEngine->GetStatsMaxPerGroup(), 100);
	UKelDM_BpFuncLib::SetMaxPerGroupForStat(7);
	EXPECT_EQ(Commands(), (TArray<FString>{TEXT("t.maxFPS 60"), TEXT("t.maxFPS 0"), TEXT("t.maxFPS -5"),
	                                       TEXT("stats.MaxPerGroup 100"), TEXT("stats.MaxPerGroup 7")}));
}

TEST_F(KelEngineControl, StatCommandsPerPageAndOutOfRangeFallsBackToFps)
{
	for (int32 Type = 0; Type <= 8; ++Type)
		UKelDM_BpFuncLib::ShowOrHideStat(KelDM_StatType(Type));
	EXPECT_EQ(Commands(), (TArray<FString>{TEXT("stat fps"), TEXT("stat unit"), TEXT("stat unitGraph"),
	                                       TEXT("stat engine"), TEXT("stat game"), TEXT("stat SceneRendering"),
	                                       TEXT("stat rhi"), TEXT("stat gpu"), TEXT("stat fps")}));
}

TEST_F(KelEngineControl, StatGpuTwiceShowsThenHidesThePage)
{
	UKelDM_BpFuncLib::ShowOrHideStat(KelDM_StatType::Gpu);
	EXPECT_TRUE(GEngine->IsStatPageVisible(TEXT("gpu")));
	UKelDM_BpFuncLib::ShowOrHideStat(KelDM_StatType::Gpu);
	EXPECT_FALSE(GEngine->IsStatPageVisible(TEXT("gpu")));
	EXPECT_EQ(Commands(), (TArray<FString>{TEXT("stat gpu"), TEXT("stat gpu")}));
}

TEST(KelEngineVolume, UnfocusVolumeIsClampedToZeroToOne)
{
	const struct
	{
		float In, Set;
	} Cases[] = {
	    {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.5f, 0.5f},      {0.0f, 0.0f},
	    {1.0f, 1.0f}, {NAN, 0.0f},   {-INFINITY, 0.0f}, {INFINITY, 1.0f},
	};
	for (const auto& C : Cases)
	{
		FApp::SetUnfocusedVolumeMultiplier(0.25f);
		UKelDM_BpFuncLib::SetUnfocusVolume(C.In);
		EXPECT_EQ(FApp::GetUnfocusedVolumeMultiplier(), C.Set) << C.In;
	}
}

// An actor in a world of its own, spawned before play begins so the test can
// set its fields first.
class KelFpsActor : public KelEngineControl
{
protected:
	void SetUp() override
	{
		KelEngineControl::SetUp();
		World = NewObject<UWorld>();
		World->AddToRoot();
		Actor = World->SpawnActor<AKelActor_FPS>();
	}
	void TearDown() override { World->RemoveFromRoot(); }

	TArray<FString> ScreenTexts() const
	{
		TArray<FString> Texts;
		for (const FOnScreenMessage& M : GEngine->GetOnScreenMessages())
			Texts.Add(M.Text);
		return Texts;
	}

	UWorld* World = nullptr;
	AKelActor_FPS* Actor = nullptr;
};

TEST_F(KelFpsActor, BeginPlayCapsAt120UnlessACustomRateIsEnabled)
{
	EXPECT_FALSE(Actor->EnableCustomFps);
	EXPECT_EQ(Actor->CustomFps, 60);
	AKelActor_FPS* Custom = World->SpawnActor<AKelActor_FPS>();
	Custom->EnableCustomFps = true;
	Custom->CustomFps = 30;
	AKelActor_FPS* Disabled = World->SpawnActor<AKelActor_FPS>();
	Disabled->CustomFps = 30;
	World->BeginPlay();
	EXPECT_EQ(Commands(), (TArray<FString>{TEXT("t.maxFPS 120"), TEXT("t.maxFPS 30"), TEXT("t.maxFPS 120")}));
	EXPECT_TRUE(ScreenTexts().IsEmpty());
}

TEST_F(KelFpsActor, ReportsTheRateOnTheFirstTickPastOneSecondThenRestarts)
{
	World->BeginPlay();
	for (int32 Tick = 1; Tick <= 4; ++Tick)
		World->Tick(0.25f);
	EXPECT_TRUE(ScreenTexts().IsEmpty()) << "exactly 1.0 s summed is not past one second";
	World->Tick(0.25f);
	ASSERT_EQ(ScreenTexts(), TArray<FString>{FString(TEXT("Fps: 4.0"))});
	const FOnScreenMessage& M = GEngine->GetOnScreenMessages()[0];
	EXPECT_EQ(M.Key, -1);
	EXPECT_EQ(M.TimeToDisplay, 1.0f);
	EXPECT_EQ(M.DisplayColor, FColor::Cyan);
	EXPECT_TRUE(M.bNewerOnTop);
	EXPECT_EQ(M.TextScale, FVector2D(1.0, 1.0));

	// A new window: 0.4 s frames report on their third tick, 3 / 1.2 s.
	World->Tick(0.4f);
	World->Tick(0.4f);
	EXPECT_EQ(ScreenTexts().Num(), 1);
	World->Tick(0.4f);
	EXPECT_EQ(ScreenTexts(), (TArray<FString>{TEXT("Fps: 4.0"), TEXT("Fps: 2.5")}));

	// One long frame reports alone; the text keeps the fraction it has.
	World->Tick(1.6f);
	World->Tick(0.2f);
	World->Tick(0.6f);
	World->Tick(0.6f);
	EXPECT_EQ(ScreenTexts(),
	          (TArray<FString>{TEXT("Fps: 4.0"), TEXT("Fps: 2.5"), TEXT("Fps: 0.625"), TEXT("Fps: 2.142857")}));
}
} // namespace

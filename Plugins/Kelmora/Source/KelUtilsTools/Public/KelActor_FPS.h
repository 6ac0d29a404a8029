// AKelActor_FPS: an actor a level places to cap the frame rate when play
// begins and to show the measured frame rate on screen about once a second.
//
// BeginPlay runs the console command "t.maxFPS N" with N = CustomFps when
// EnableCustomFps is set, else 120 (so an actor left at its defaults caps at
// 120, not 60). The cap outlives the actor until other code sets it again.
//
// Tick sums the frame times (as double) and counts frames; on the first tick
// at which the sum exceeds 1.0 s (strictly) it shows "Fps: " + frames / sum
// through GEngine's on-screen messages (a new line, key -1, for 1.0 s, cyan,
// newer lines on top, scale 1) and starts a new window. The rate is printed
// with six decimals, trailing zeros dropped but one digit kept (4.0, 62.5,
// 59.25). The line is shown whether or not EnableCustomFps is set.
//
// The world owns the actor (UWorld::SpawnActor); the actor holds nothing.
// Game thread only. Like every AActor it is placeable and reads its
// configuration from the "Engine" section; its plain UCLASS() inherits both.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "KelUtilsTools.h"

#include "KelActor_FPS.generated.h"

UCLASS()
class KELUTILSTOOLS_API AKelActor_FPS : public AActor
{
	GENERATED_BODY()

public:
	AKelActor_FPS();

	UPROPERTY(EditAnywhere, Category = "DM_FPS")
	bool EnableCustomFps = false;
	UPROPERTY(EditAnywhere, Category = "DM_FPS")
	int32 CustomFps = 60;

	void BeginPlay() override;
	void Tick(float DeltaTime) override;

private:
	// Frame time summed since the last report, in seconds.
	double mElapsedTime = 0.0;
	// Frames ticked since the last report.
	int32 mFrameCount = 0;
};

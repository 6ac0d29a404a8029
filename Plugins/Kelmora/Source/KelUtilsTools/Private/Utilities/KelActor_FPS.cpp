/*
 * Applies a frame-rate cap when play begins, then shows the measured rate on screen about once a
 * second.
 */
#include "KelActor_FPS.h"

#include "Engine/Engine.h"
#include "KelDM_BpFuncLib.h"
#include "Math/Color.h"
#include "Math/Vector2D.h"

AKelActor_FPS::AKelActor_FPS()
{
	PrimaryActorTick.bCanEverTick = true;
	PrimaryActorTick.bStartWithTickEnabled = true;
}

void AKelActor_FPS::BeginPlay()
{
	AActor::BeginPlay();
	UKelDM_BpFuncLib::SetFps(EnableCustomFps ? CustomFps : 120);
}

void AKelActor_FPS::Tick(float DeltaTime)
{
	AActor::Tick(DeltaTime);
	mElapsedTime += double(DeltaTime);
	++mFrameCount;
	// The rate is an average over the whole window: 61 frames in 1.02 s show about 59.8.
	if (mElapsedTime > 1.0)
	{
		const double Fps = double(mFrameCount) / mElapsedTime;
		GEngine->AddOnScreenDebugMessage(-1, 1.0f, FColor::Cyan, TEXT("Fps: ") + FString::SanitizeFloat(Fps), true,
		                                 FVector2D(1.0, 1.0));
		mElapsedTime = 0.0;
		mFrameCount = 0;
	}
}

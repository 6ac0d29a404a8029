// Engine control of the function library: console commands for the
// frame-rate cap and the statistics pages, and the unfocused volume.
//
// Commands run at once through GEngine->Exec in the engine's world with the
// global log as output device; their result is not reported. The engine
// object exists whenever the module runs.

#include "Engine/Engine.h"
#include "KelDM_BpFuncLib.h"
#include "Misc/App.h"

namespace
{
void RunConsoleCommand(const FString& Command)
{
	(void)GEngine->Exec(GEngine->GetWorld(), *Command, *GLog);
}
} // namespace

// No range check: 0 (no cap) and negative numbers go to the engine unchanged.
void UKelDM_BpFuncLib::SetFps(int32 fps)
{
	RunConsoleCommand(TEXT("t.maxFPS ") + FString::FromInt(fps));
}

void UKelDM_BpFuncLib::SetMaxPerGroupForStat(int32 maxNum)
{
	RunConsoleCommand(TEXT("stats.MaxPerGroup ") + FString::FromInt(maxNum));
}

// Each "stat" command flips its page: the first call shows it, the next hides it.
void UKelDM_BpFuncLib::ShowOrHideStat(KelDM_StatType type)
{
	const TCHAR* Command = TEXT("stat fps");
	switch (type)
	{
	case KelDM_StatType::Fps:
		Command = TEXT("stat fps");
		break;
	case KelDM_StatType::Unit:
		Command = TEXT("stat unit");
		break;
	case KelDM_StatType::UnitGraph:
		Command = TEXT("stat unitGraph");
		break;
	case KelDM_StatType::Engine:
		Command = TEXT("stat engine");
		break;
	case KelDM_StatType::Game:
		Command = TEXT("stat game");
		break;
	case KelDM_StatType::SceneRendering:
		Command = TEXT("stat SceneRendering");
		break;
	case KelDM_StatType::Rhi:
		Command = TEXT("stat rhi");
		break;
	case KelDM_StatType::Gpu:
		Command = TEXT("stat gpu");
		break;
	}
	RunConsoleCommand(Command);
}

// The factor lies in 0.0..1.0: below 0 or NaN gives 0.0, above 1 gives 1.0.
void UKelDM_BpFuncLib::SetUnfocusVolume(float val)
{
	float Volume = val;
	if (!(Volume >= 0.0f))
		Volume = 0.0f;
	else if (Volume > 1.0f)
		Volume = 1.0f;
	FApp::SetUnfocusedVolumeMultiplier(Volume);
}

// UEngine: the running engine object and GEngine.
//
// GEngine exists from the moment the host library is loaded until the
// process ends; it is rooted and never collected. It owns the current game
// world (made with the engine and kept alive by it; SetWorld replaces it).
//
// Console commands (Exec) run at once on the calling thread. Every command
// is recorded, trimmed, in the order given, known or not. The engine applies
// the commands it knows (names compare ignoring case):
//   "t.maxFPS N"          frame-rate cap, a float (0 = no cap; default 0)
//   "stats.MaxPerGroup N" entries shown per statistics group, an int32
//                         (default 25)
//   "stat <page>"         flips the page between shown and hidden (first
//                         call shows it); page names compare ignoring case
// A known command without a value writes its current value to the output
// device; an unknown one writes "Command not recognized: <command>" and
// Exec returns false. Malformed numbers read as 0.
//
// On-screen messages (AddOnScreenDebugMessage) are kept in a list in call
// order for tests and tools to read; a message with Key -1 is always added,
// one with another key replaces the earlier message of that key in place.
// The list holds at most MaxOnScreenMessages entries: the oldest goes first.
// Nothing is drawn: this host has no viewport.
//
// Game thread for everything here.
#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"
#include "Math/Vector2D.h"
#include "UObject/Object.h"
#include "UObject/StrongObjectPtr.h"

class UWorld;

// One on-screen debug message.
struct FOnScreenMessage
{
	int32 Key = -1;
	float TimeToDisplay = 0.0f;
	FColor DisplayColor;
	FString Text;
	bool bNewerOnTop = true;
	FVector2D TextScale = FVector2D::UnitVector;
};

class HOST_API UEngine : public UObject
{
public:
	static constexpr int32 MaxOnScreenMessages = 256;

	UEngine();
	~UEngine() override;

	// ---- Console ----
	// Runs one console command; true when the engine knows it.
	bool Exec(UWorld* InWorld, const TCHAR* Cmd, FOutputDevice& Ar = *GLog);
	// Every command given to Exec, in order.
	const TArray<FString>& GetExecutedCommands() const { return ExecutedCommands; }
	void ClearExecutedCommands() { ExecutedCommands.Empty(); }
	float GetMaxFPS() const { return MaxFPS; }
	int32 GetStatsMaxPerGroup() const { return StatsMaxPerGroup; }
	bool IsStatPageVisible(const FString& Page) const;
	// Shown pages, in the order they were first shown.
	TArray<FString> GetVisibleStatPages() const;
	// Back to the start values: no cap, 25 per group, no page shown, empty record.
	void ResetConsoleState();

	// ---- On-screen messages ----
	void AddOnScreenDebugMessage(int32 Key, float TimeToDisplay, FColor DisplayColor, const FString& DebugMessage,
	                             bool bNewerOnTop = true, const FVector2D& TextScale = FVector2D::UnitVector);
	const TArray<FOnScreenMessage>& GetOnScreenMessages() const { return OnScreenMessages; }
	void ClearOnScreenDebugMessages() { OnScreenMessages.Empty(); }

	// ---- World ----
	// The current game world (never null unless SetWorld(nullptr) was called).
	UWorld* GetWorld() const override;
	// Makes World the current world and keeps it alive; the previous world
	// is released to the collector.
	void SetWorld(UWorld* World);

private:
	struct FStatPage
	{
		FString Name;
		bool bVisible = false;
	};

	TArray<FString> ExecutedCommands;
	float MaxFPS = 0.0f;
	int32 StatsMaxPerGroup = 25;
	TArray<FStatPage> StatPages;
	TArray<FOnScreenMessage> OnScreenMessages;
	TStrongObjectPtr<UWorld> CurrentWorld;
};

// The engine object; set while the host library is loaded.
extern HOST_API UEngine* GEngine;

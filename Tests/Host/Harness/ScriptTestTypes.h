// Reflected types made only for the script tests: a library of static
// functions covering every kind of parameter, an object class with an event,
// properties and methods, a derived class, an actor, a struct and an enum.
// RegisterScriptTestTypes() registers them once per process under the owner
// "ScriptTests".
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "GameFramework/Actor.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "UObject/Object.h"

enum class EScriptTestMode : uint8
{
	Fast = 0,
	Slow = 1,
	Careful = 2,
};

struct FScriptTestRecord
{
	int64 id = 7;
	float totalTime = 0.0f;
	// Native only: not shown to script.
	TArray<FString> names;
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(FOnScriptTestDone, bool, ok, const FString&, text, const TArray<uint8>&,
                                               bytes);

class UScriptTestObject : public UObject
{
public:
	FOnScriptTestDone OnDone;
	bool bBusy = false;
	FString Label;
	int32 Level = 3;

	static UScriptTestObject* Create();
	// Broadcasts OnDone(ok, text, text's bytes).
	void Fire(bool ok, const FString& text);
	// counter += step; returns the new value.
	int32 Bump(int32& counter, int32 step);
	FString Describe() const;
};

class UScriptTestChild : public UScriptTestObject
{
public:
	static UScriptTestChild* CreateChild();
	FString ChildOnly() { return TEXT("child"); }
};

class AScriptTestActor : public AActor
{
public:
	int32 Speed = 60;
};

class UScriptTestLib : public UBlueprintFunctionLibrary
{
public:
	static FString Greet(const FString& name, const FString& greeting = TEXT("Hello"), int32 times = 2,
	                     bool shout = false);
	// val += delta; when val >= limit: val -= limit and true.
	static bool Accumulate(float& val, float delta, float limit);
	static void SplitAt(const FString& text, int32 at, FString& left, FString& right);
	static FString ModeName(EScriptTestMode mode);
	static EScriptTestMode NextMode(EScriptTestMode mode);
	static TArray<uint8> Reverse(TArray<uint8> bytes);
	static FString Join(TArray<FString> parts, const FString& separator = TEXT(","));
	static TArray<FString> Words(const FString& text);
	static void MakeRecord(float totalTime, FScriptTestRecord& record);
	static void Stretch(FScriptTestRecord& record, float factor);
	static int64 RecordId(FScriptTestRecord record);
	// Changes its own copy; the caller's value must stay as it was.
	static FString ChangeCopy(FString text);
	static double Half(double value);
	// The object made last is kept (weakly) in LastMade.
	static UScriptTestObject* Make(const FString& label);
	static inline TWeakObjectPtr<UScriptTestObject> LastMade;
	// Fires object's OnDone(true, text) from a game-thread task, frames
	// engine frames later, as an asynchronous completion does.
	static void FireLater(UScriptTestObject* object, int32 frames, const FString& text);
	static FString LabelOf(UScriptTestObject* object);
};

void RegisterScriptTestTypes();

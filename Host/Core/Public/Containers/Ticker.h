// FTSTicker: callbacks run by the engine loop every frame or after a delay.
//
// A ticker is added with a delay in seconds of ticker time (the sum of the
// DeltaTime values given to Tick). It first fires on the first Tick at which
// its delay has passed, counted from the ticker time when it was added (a
// delay of 0 fires on every Tick), and then again each time the delay has
// passed since its last firing. It receives that Tick's DeltaTime and returns
// true to stay, false to be removed. A ticker whose delegate is no longer
// bound (its object is gone) is removed.
//
// Threads: AddTicker and RemoveTicker may be called from any thread; Tick
// runs on the game thread (the engine loop ticks the core ticker) and fires
// the callbacks there. A ticker added while Tick runs fires from the next
// Tick on; one removed while Tick runs is not fired after its removal.
#pragma once

#include "Delegates/Delegate.h"
#include "Templates/SharedPointer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Returns true to keep ticking.
DECLARE_DELEGATE_RetVal_OneParam(bool, FTickerDelegate, float);
using FTickerFunction = std::function<bool(float DeltaTime)>;

class HOST_API FTSTicker
{
public:
	struct FElement;
	// A handle stays valid while its ticker is registered.
	using FDelegateHandle = TWeakPtr<FElement>;

	FTSTicker();
	~FTSTicker();
	FTSTicker(const FTSTicker&) = delete;
	FTSTicker& operator=(const FTSTicker&) = delete;

	// The ticker the engine loop ticks.
	static FTSTicker& GetCoreTicker();

	FDelegateHandle AddTicker(const FTickerDelegate& Delegate, float InDelay = 0.0f);
	// InName only labels the ticker for debugging.
	FDelegateHandle AddTicker(const TCHAR* InName, float InDelay, FTickerFunction Function);
	// Removes a ticker of the core ticker (callable as FTSTicker::RemoveTicker).
	static void RemoveTicker(FDelegateHandle Handle);
	// Removes a ticker of this ticker; false when none has that handle.
	bool Remove(FDelegateHandle Handle);

	void Tick(float DeltaTime);
	int32 GetNumTickers() const;

private:
	mutable std::mutex Mutex;
	std::vector<std::shared_ptr<FElement>> Elements;
	double CurrentTime = 0.0;
};

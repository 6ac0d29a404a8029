// FLogFilter: how much of the engine log (the module's KelDM lines, the
// host's own) kelutils run and kelutils demo show on stderr.
//
//  - Everything (--verbose): every line as it is written, in the console's
//    form "Category: Verbosity: text".
//  - FailedSteps (the default): lines of Warning and worse are held, the
//    rest dropped; ShowHeld prints the held lines (when a step fails, just
//    before its error), BeginStep drops them (a new step begins, the last
//    one went well). A good run shows none of the module's chatter.
//  - Nothing (--quiet): no log line at all; errors of the tool itself are
//    not log lines and still show.
//
// While it lives the filter is registered with the engine log and the
// console device is off; the destructor unregisters it and turns the
// console device back on. Serialize may be called from any thread (the
// HTTP thread logs too); BeginStep and ShowHeld from the game thread.
#pragma once

#include "CoreMinimal.h"

#include <mutex>
#include <string>
#include <vector>

enum class ELogShow : uint8
{
	Nothing,
	FailedSteps,
	Everything,
};

class FLogFilter final : public FOutputDevice
{
public:
	explicit FLogFilter(ELogShow InShow);
	~FLogFilter() override;
	FLogFilter(const FLogFilter&) = delete;
	FLogFilter& operator=(const FLogFilter&) = delete;

	void Serialize(const FString& Text, ELogVerbosity::Type Verbosity, const FName& Category) override;
	void BeginStep();
	void ShowHeld();

private:
	const ELogShow Show;
	std::mutex Mutex;
	std::vector<std::string> Held;
};

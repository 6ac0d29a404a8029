// FExposedValueHandler: what a graph node runs at the start of its update to
// take the values wired to its pins (the graph's bound variables and
// functions). A node calls GetEvaluateGraphExposedInputs().Execute(Context)
// first in Update_AnyThread, so pins read what the graph gives them this
// frame. Owned by the compiled class; Execute is const, on the updating
// thread.
//
// Host difference: the host compiles no graphs, so no pin is bound and
// Execute leaves the node's values as they are.
#pragma once

#include "CoreMinimal.h"

struct FAnimationBaseContext;

struct HOST_API FExposedValueHandler
{
	void Execute(const FAnimationBaseContext& Context) const;
};

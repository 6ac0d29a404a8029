// Shared vocabulary of the engine's animation runtime: the weight tests
// every node applies (FAnimWeight), the curve identifier type
// (SmartName::UID_Type, with MaxUID as "none") and the allocator tag of the
// pose and curve containers evaluated on the stack (FAnimStackAllocator).
// Plain values and constants, any thread.
//
// Host differences: the engine defines ZERO_ANIMWEIGHT_THRESH in Core
// (Math/VectorRegister.h, through CoreMinimal.h) and FAnimStackAllocator as
// its memory-stack allocator; the host defines the threshold here and keeps
// the allocator as a tag the containers ignore (host arrays have one
// allocation strategy).
#pragma once

#include "CoreMinimal.h"

#ifndef ZERO_ANIMWEIGHT_THRESH
#define ZERO_ANIMWEIGHT_THRESH (0.00001f)
#endif

template <uint32 Alignment = 16> class TMemStackAllocator
{
};

using FAnimStackAllocator = TMemStackAllocator<>;

struct FAnimWeight
{
	// A weight above the threshold contributes.
	static FORCEINLINE bool IsRelevant(float InWeight) { return (InWeight > ZERO_ANIMWEIGHT_THRESH); }
	// A normalised weight this close to 1 is the whole of it.
	static FORCEINLINE bool IsFullWeight(float InWeight) { return (InWeight >= (1.f - ZERO_ANIMWEIGHT_THRESH)); }
};

namespace SmartName
{
// Identifier of a name in a smart-name mapping (Animation/SmartName.h).
using UID_Type = uint16;
// No name; also the overflow bound.
static const UID_Type MaxUID = UID_Type(0xffff);
} // namespace SmartName

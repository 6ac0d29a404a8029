// FArchive: the base of the engine's byte streams, reduced to what the
// engine's JSON print policies and writers use. A derived archive takes the
// bytes through Serialize; the base's Serialize drops them.
//
// None of the engine's archive state is kept: the base's Close answers true
// (a derived archive that holds a handle finishes with it there and answers
// whether it could). An archive is not synchronised: one thread at a time. It does not own what it writes
// into; the derived archive says what it writes to and for how long that
// must live.
#pragma once

#include "CoreTypes.h"

class HOST_API FArchive
{
public:
	FArchive() = default;
	FArchive(const FArchive&) = default;
	FArchive& operator=(const FArchive& ArchiveToCopy) = default;
	virtual ~FArchive() = default;

	// Length bytes at V, written (or, for a reading archive, read) in order.
	virtual void Serialize(void* /*V*/, int64 /*Length*/) {}
	virtual void Flush() {}
	virtual bool Close() { return true; }
};

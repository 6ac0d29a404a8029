// FWeakObjectPtr: a weak reference to any object (UObject/Object.h): the
// object's table slot and its serial number. Resolving it after the object
// has been destroyed gives null, also when another object has taken the
// slot since. Get() may be called from any thread; the pointer it gives is
// only safe to use while the game thread cannot collect the object.
#pragma once

#include "CoreMinimal.h"

class UObject;

struct HOST_API FWeakObjectPtr
{
public:
	FWeakObjectPtr() = default;
	FWeakObjectPtr(const UObject* Object);
	FWeakObjectPtr& operator=(const UObject* Object);

	// The object, or null when it was never set or is gone. Any thread.
	UObject* Get() const;
	bool IsValid() const { return Get() != nullptr; }
	// Set once, and the object is gone now.
	bool IsStale() const { return SerialNumber != 0 && Get() == nullptr; }
	void Reset()
	{
		ObjectIndex = INDEX_NONE;
		SerialNumber = 0;
	}
	// Two references to the same registration (both may be stale).
	friend bool operator==(const FWeakObjectPtr& A, const FWeakObjectPtr& B)
	{
		return A.ObjectIndex == B.ObjectIndex && A.SerialNumber == B.SerialNumber;
	}
	friend bool operator!=(const FWeakObjectPtr& A, const FWeakObjectPtr& B) { return !(A == B); }
	friend uint32 GetTypeHash(const FWeakObjectPtr& W) { return uint32(W.ObjectIndex) * 2654435761u ^ W.SerialNumber; }

private:
	int32 ObjectIndex = INDEX_NONE;
	uint32 SerialNumber = 0;
};

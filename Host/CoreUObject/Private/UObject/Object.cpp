#include "UObject/Object.h"

#include <mutex>
#include <vector>

// The global object table: one slot per live object, a free list of slots
// and the serial counter. It is made on first use and never destroyed, so
// objects alive at exit stay reachable and are simply left to the process.
class FObjectTable
{
public:
	static FObjectTable& Get()
	{
		static FObjectTable* Table = new FObjectTable;
		return *Table;
	}

	void Register(UObject* Object)
	{
		std::lock_guard Lock(Mutex);
		int32 Index;
		if (!FreeSlots.empty())
		{
			Index = FreeSlots.back();
			FreeSlots.pop_back();
		}
		else
		{
			Index = int32(Slots.size());
			Slots.push_back({});
		}
		if (++NextSerial == 0)
			++NextSerial;
		Slots[size_t(Index)] = {Object, NextSerial};
		Object->InternalIndex = Index;
		Object->SerialNumber = NextSerial;
		++NumLive;
	}

	void Unregister(UObject* Object)
	{
		std::lock_guard Lock(Mutex);
		FSlot& Slot = Slots[size_t(Object->InternalIndex)];
		if (Slot.Object != Object)
			return;
		Slot = {};
		FreeSlots.push_back(Object->InternalIndex);
		--NumLive;
	}

	UObject* Resolve(int32 Index, uint32 Serial)
	{
		std::lock_guard Lock(Mutex);
		if (Index < 0 || size_t(Index) >= Slots.size())
			return nullptr;
		const FSlot& Slot = Slots[size_t(Index)];
		return Slot.Serial == Serial ? Slot.Object : nullptr;
	}

	int32 NumLiveObjects()
	{
		std::lock_guard Lock(Mutex);
		return NumLive;
	}

	// Takes every collectable object out of the table, so that weak
	// references to it resolve to null before any destructor runs.
	std::vector<UObject*> TakeUnreachable()
	{
		std::lock_guard Lock(Mutex);
		std::vector<UObject*> Garbage;
		for (size_t Index = 0; Index < Slots.size(); ++Index)
		{
			UObject* Object = Slots[Index].Object;
			if (!Object || Object->bPermanent || Object->IsRooted() || Object->GetStrongReferenceCount() > 0)
				continue;
			Object->bPendingDestroy = true;
			Garbage.push_back(Object);
			Slots[Index] = {};
			FreeSlots.push_back(int32(Index));
			--NumLive;
		}
		return Garbage;
	}

	static void MakePermanent(UObject* Object) { Object->bPermanent = true; }

	bool bCollecting = false;

private:
	struct FSlot
	{
		UObject* Object = nullptr;
		uint32 Serial = 0;
	};

	std::mutex Mutex;
	std::vector<FSlot> Slots;
	std::vector<int32> FreeSlots;
	uint32 NextSerial = 0;
	int32 NumLive = 0;
};

namespace
{
// The outer handed from NewObject to the UObject constructor on this thread.
thread_local UObject* GConstructionOuter = nullptr;
thread_local bool bGConstructionPending = false;
} // namespace

void ObjectDetail::SetConstructionOuter(UObject* InOuter)
{
	GConstructionOuter = InOuter;
	bGConstructionPending = true;
}

UObject::UObject()
{
	checkf(bGConstructionPending, "objects are made with NewObject");
	bGConstructionPending = false;
	Outer = std::exchange(GConstructionOuter, nullptr);
	FObjectTable::Get().Register(this);
}

UObject::~UObject()
{
	FObjectTable::Get().Unregister(this);
}

FWeakObjectPtr::FWeakObjectPtr(const UObject* Object)
{
	if (Object)
	{
		ObjectIndex = Object->InternalIndex;
		SerialNumber = Object->SerialNumber;
	}
}

FWeakObjectPtr& FWeakObjectPtr::operator=(const UObject* Object)
{
	return *this = FWeakObjectPtr(Object);
}

UObject* FWeakObjectPtr::Get() const
{
	if (SerialNumber == 0)
		return nullptr;
	return FObjectTable::Get().Resolve(ObjectIndex, SerialNumber);
}

UPackage* GetTransientPackage()
{
	static UPackage* const Package = []
	{
		UPackage* Made = NewObject<UPackage>(nullptr);
		FObjectTable::MakePermanent(Made);
		return Made;
	}();
	return Package;
}

int32 CollectGarbage()
{
	FObjectTable& Table = FObjectTable::Get();
	checkf(!Table.bCollecting, "CollectGarbage called while collecting");
	Table.bCollecting = true;
	int32 NumDestroyed = 0;
	for (;;)
	{
		std::vector<UObject*> Garbage = Table.TakeUnreachable();
		if (Garbage.empty())
			break;
		for (UObject* Object : Garbage)
			delete Object;
		NumDestroyed += int32(Garbage.size());
	}
	Table.bCollecting = false;
	return NumDestroyed;
}

int32 GetNumLiveObjects()
{
	return FObjectTable::Get().NumLiveObjects();
}

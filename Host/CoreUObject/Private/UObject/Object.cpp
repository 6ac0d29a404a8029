#include "UObject/Object.h"

#include <atomic>
#include <mutex>
#include <vector>

// The global object table: one slot per live object, a free list of slots
// and the serial counter. It is made on first use and never destroyed, so
// objects alive at exit stay reachable and are simply left to the process.
//
// As the engine's object array, slots live in chunks that never move, so a
// weak reference resolves without a lock: its slot's serial number is read,
// then the object, then the serial again. Registration, unregistration and
// collection take the table's lock and publish a slot's object before its
// serial, and clear the serial before the object.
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
			Index = NumSlots.load(std::memory_order_relaxed);
			checkf(Index < ChunkSize * MaxChunks, "the object table is full");
			FSlot*& Chunk = Chunks[size_t(Index / ChunkSize)];
			if (!Chunk)
				Chunk = new FSlot[ChunkSize];
			NumSlots.store(Index + 1, std::memory_order_release);
		}
		if (++NextSerial == 0)
			++NextSerial;
		FSlot& Slot = SlotAt(Index);
		Slot.Object.store(Object, std::memory_order_relaxed);
		Slot.Serial.store(NextSerial, std::memory_order_release);
		Object->InternalIndex = Index;
		Object->SerialNumber = NextSerial;
		++NumLive;
	}

	void Unregister(UObject* Object)
	{
		std::lock_guard Lock(Mutex);
		FSlot& Slot = SlotAt(Object->InternalIndex);
		if (Slot.Object.load(std::memory_order_relaxed) != Object)
			return;
		Clear(Slot);
		FreeSlots.push_back(Object->InternalIndex);
		--NumLive;
	}

	UObject* Resolve(int32 Index, uint32 Serial) const
	{
		if (Index < 0 || Index >= NumSlots.load(std::memory_order_acquire))
			return nullptr;
		const FSlot& Slot = SlotAt(Index);
		if (Slot.Serial.load(std::memory_order_acquire) != Serial)
			return nullptr;
		UObject* const Object = Slot.Object.load(std::memory_order_acquire);
		return Slot.Serial.load(std::memory_order_acquire) == Serial ? Object : nullptr;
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
		const int32 Num = NumSlots.load(std::memory_order_relaxed);
		for (int32 Index = 0; Index < Num; ++Index)
		{
			FSlot& Slot = SlotAt(Index);
			UObject* Object = Slot.Object.load(std::memory_order_relaxed);
			if (!Object || Object->bPermanent || Object->IsRooted() || Object->GetStrongReferenceCount() > 0)
				continue;
			Object->bPendingDestroy = true;
			Garbage.push_back(Object);
			Clear(Slot);
			FreeSlots.push_back(Index);
			--NumLive;
		}
		return Garbage;
	}

	static void MakePermanent(UObject* Object) { Object->bPermanent = true; }

	bool bCollecting = false;

private:
	struct FSlot
	{
		std::atomic<UObject*> Object{nullptr};
		std::atomic<uint32> Serial{0};
	};
	static constexpr int32 ChunkSize = 1 << 16;
	static constexpr int32 MaxChunks = 1 << 10;

	FSlot& SlotAt(int32 Index) const { return Chunks[size_t(Index / ChunkSize)][Index % ChunkSize]; }
	static void Clear(FSlot& Slot)
	{
		Slot.Serial.store(0, std::memory_order_release);
		Slot.Object.store(nullptr, std::memory_order_release);
	}

	std::mutex Mutex;
	// Chunks are made under the lock before NumSlots covers them (release),
	// and readers look only below NumSlots (acquire).
	FSlot* Chunks[MaxChunks] = {};
	std::atomic<int32> NumSlots{0};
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

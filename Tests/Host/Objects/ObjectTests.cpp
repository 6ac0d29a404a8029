#include "Support/TestSupport.h"
#include "UObject/Object.h"
#include "UObject/StrongObjectPtr.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
int GDestroyed = 0;

class UProbe : public UObject
{
public:
	~UProbe() override { ++GDestroyed; }
	// Objects this one keeps alive.
	TStrongObjectPtr<UObject> Held;
	// Weak view of an object as seen from this one's destructor.
	TWeakObjectPtr<UObject> SeenFromDestructor;
};

class ObjectTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		CollectGarbage();
		GDestroyed = 0;
		Baseline = GetNumLiveObjects();
	}
	int32 Baseline = 0;
};
} // namespace

TEST_F(ObjectTest, UnreferencedObjectIsCollectedAndWeakPointersGoNull)
{
	UProbe* Probe = NewObject<UProbe>();
	TWeakObjectPtr<UProbe> Weak(Probe);
	EXPECT_EQ(Weak.Get(), Probe);
	EXPECT_EQ(Probe->GetOuter(), GetTransientPackage());
	EXPECT_EQ(GetNumLiveObjects(), Baseline + 1);

	EXPECT_EQ(CollectGarbage(), 1);
	EXPECT_EQ(GDestroyed, 1);
	EXPECT_EQ(Weak.Get(), nullptr);
	EXPECT_FALSE(Weak.IsValid());
	EXPECT_TRUE(Weak.IsStale());
	EXPECT_EQ(GetNumLiveObjects(), Baseline);
}

TEST_F(ObjectTest, RootedObjectSurvivesUntilUnrooted)
{
	UProbe* Probe = NewObject<UProbe>();
	TWeakObjectPtr<UProbe> Weak(Probe);
	Probe->AddToRoot();
	Probe->AddToRoot(); // a flag, not a count
	EXPECT_TRUE(Probe->IsRooted());
	EXPECT_EQ(CollectGarbage(), 0);
	EXPECT_EQ(Weak.Get(), Probe);

	Probe->RemoveFromRoot();
	CollectGarbage();
	EXPECT_EQ(Weak.Get(), nullptr);
}

TEST_F(ObjectTest, StrongReferencesKeepTheObjectUntilTheLastGoes)
{
	UProbe* Probe = NewObject<UProbe>();
	TWeakObjectPtr<UProbe> Weak(Probe);
	TStrongObjectPtr<UProbe> First(Probe);
	{
		TStrongObjectPtr<UProbe> Copy = First;
		TStrongObjectPtr<UObject> Moved(std::move(Copy));
		EXPECT_EQ(Probe->GetStrongReferenceCount(), 2);
		EXPECT_FALSE(Copy.IsValid());
	}
	EXPECT_EQ(Probe->GetStrongReferenceCount(), 1);
	CollectGarbage();
	EXPECT_EQ(Weak.Get(), Probe);

	First.Reset();
	CollectGarbage();
	EXPECT_EQ(Weak.Get(), nullptr);
	EXPECT_EQ(GDestroyed, 1);
}

TEST_F(ObjectTest, WhatACollectedObjectHeldIsCollectedInTheSameCall)
{
	UProbe* Owner = NewObject<UProbe>();
	UProbe* Child = NewObject<UProbe>(Owner);
	Owner->Held.Reset(Child);
	TWeakObjectPtr<UProbe> WeakChild(Child);

	EXPECT_EQ(CollectGarbage(), 2);
	EXPECT_EQ(WeakChild.Get(), nullptr);
	EXPECT_EQ(GetNumLiveObjects(), Baseline);
}

TEST_F(ObjectTest, OuterDoesNotKeepAliveAndReadsNullOnceGone)
{
	UProbe* Outer = NewObject<UProbe>();
	UProbe* Inner = NewObject<UProbe>(Outer);
	TStrongObjectPtr<UProbe> KeepInner(Inner);
	EXPECT_EQ(Inner->GetOuter(), Outer);

	CollectGarbage();
	EXPECT_EQ(GDestroyed, 1);
	EXPECT_EQ(Inner->GetOuter(), nullptr);
}

TEST_F(ObjectTest, WeakPointersToObjectsCollectedTogetherAreNullInDestructors)
{
	UProbe* A = NewObject<UProbe>();
	UProbe* B = NewObject<UProbe>();
	TWeakObjectPtr<UProbe> WeakB(B);
	bool bBSeenNull = false;
	struct UCheck : UProbe
	{
		TWeakObjectPtr<UProbe> Other;
		bool* bSeenNull = nullptr;
		~UCheck() override { *bSeenNull = !Other.IsValid(); }
	};
	UCheck* C = NewObject<UCheck>();
	C->Other = B;
	C->bSeenNull = &bBSeenNull;
	(void)A;
	CollectGarbage();
	EXPECT_TRUE(bBSeenNull);
	EXPECT_EQ(WeakB.Get(), nullptr);
}

TEST_F(ObjectTest, UniqueIdsDifferAmongLiveObjectsAndReusedSlotsDoNotReviveWeakPointers)
{
	std::vector<TStrongObjectPtr<UProbe>> Live;
	std::set<uint32> Ids;
	for (int I = 0; I < 50; ++I)
	{
		Live.emplace_back(NewObject<UProbe>());
		Ids.insert(Live.back()->GetUniqueID());
	}
	EXPECT_EQ(Ids.size(), Live.size());
	EXPECT_EQ(Ids.count(GetTransientPackage()->GetUniqueID()), 0u);

	const uint32 DeadId = Live[10]->GetUniqueID();
	TWeakObjectPtr<UProbe> WeakDead(Live[10].Get());
	Live[10].Reset();
	CollectGarbage();
	UProbe* Reuser = NewObject<UProbe>();
	EXPECT_EQ(Reuser->GetUniqueID(), DeadId); // the freed slot is taken again
	EXPECT_EQ(WeakDead.Get(), nullptr);
	EXPECT_NE(TWeakObjectPtr<UProbe>(Reuser), WeakDead);
}

TEST_F(ObjectTest, TransientPackageIsPermanent)
{
	UPackage* Package = GetTransientPackage();
	EXPECT_EQ(Package, GetTransientPackage());
	EXPECT_EQ(Package->GetOuter(), nullptr);
	CollectGarbage();
	EXPECT_TRUE(TWeakObjectPtr<UPackage>(Package).IsValid());
}

TEST_F(ObjectTest, IsValidAndCast)
{
	UProbe* Probe = NewObject<UProbe>();
	EXPECT_TRUE(IsValid(Probe));
	EXPECT_FALSE(IsValid(nullptr));
	EXPECT_EQ(Cast<UProbe>(static_cast<UObject*>(Probe)), Probe);
	EXPECT_EQ(Cast<UProbe>(static_cast<UObject*>(GetTransientPackage())), nullptr);
	EXPECT_TRUE(Probe->IsA<UObject>());
}

TEST_F(ObjectTest, WeakPointersResolveSafelyFromAnotherThreadWhileObjectsComeAndGo)
{
	std::vector<TWeakObjectPtr<UProbe>> Weaks;
	for (int I = 0; I < 64; ++I)
		Weaks.emplace_back(NewObject<UProbe>());
	std::atomic<bool> bStop{false};
	std::atomic<int> Resolved{0};
	std::thread Reader(
	    [&]
	    {
		    while (!bStop)
			    for (const auto& W : Weaks)
				    Resolved += W.Get() != nullptr;
	    });
	for (int Round = 0; Round < 200; ++Round)
	{
		for (int I = 0; I < 16; ++I)
			NewObject<UProbe>();
		CollectGarbage();
	}
	bStop = true;
	Reader.join();
	for (const auto& W : Weaks)
		EXPECT_EQ(W.Get(), nullptr);
}

TEST(ObjectDeathTest, ObjectsMadeWithoutNewObjectAreRefused)
{
	EXPECT_DEATH({ UProbe OnStack; }, "NewObject");
}

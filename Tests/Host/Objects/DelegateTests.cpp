#include "Delegates/Delegate.h"
#include "Support/TestSupport.h"
#include "UObject/StrongObjectPtr.h"

#include <string>
#include <vector>

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTestOnCompleted, bool, requestRet, const FString&, responseStr);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FTestOnNothing);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_SixParams(FTestOnSix, bool, audioRet, const TArray<uint8>&, audioBytes, bool,
                                             faceRet, const FString&, faceJson, bool, bodyRet, const FString&,
                                             bodyJson);
DECLARE_DELEGATE_ThreeParams(FTestComplete, int32, const FString&, bool);
DECLARE_DELEGATE_RetVal_OneParam(int32, FTestTwice, int32);

namespace
{
using FCalls = std::vector<std::string>;

class UListener : public UObject
{
public:
	FCalls* Calls = nullptr;
	std::string Tag;
	void OnCompleted(bool bOk, const FString& Text)
	{
		Calls->push_back(Tag + ":" + (bOk ? "1" : "0") + ":" + Text.ToUtf8());
	}
	void OnThree(int32 Value, const FString& Text, bool bFlag)
	{
		Calls->push_back(Tag + ":" + std::to_string(Value) + Text.ToUtf8() + (bFlag ? "T" : "F"));
	}
	int32 Twice(int32 Value) const { return Value * 2; }
};

UListener* MakeListener(FCalls& Calls, const char* Tag)
{
	UListener* L = NewObject<UListener>();
	L->Calls = &Calls;
	L->Tag = Tag;
	return L;
}
} // namespace

TEST(DelegateTest, DynamicDelegatesDescribeTheirParameters)
{
	EXPECT_STREQ(FTestOnCompleted::DelegateName, "FTestOnCompleted");
	ASSERT_EQ(FTestOnCompleted::NumParams, 2);
	EXPECT_STREQ(FTestOnCompleted::ParamTypes[0], "bool");
	EXPECT_STREQ(FTestOnCompleted::ParamNames[0], "requestRet");
	EXPECT_STREQ(FTestOnCompleted::ParamTypes[1], "const FString&");
	EXPECT_STREQ(FTestOnCompleted::ParamNames[1], "responseStr");
	EXPECT_EQ(FTestOnNothing::ParamTypes.size(), 0u);
	ASSERT_EQ(FTestOnSix::NumParams, 6);
	EXPECT_STREQ(FTestOnSix::ParamTypes[1], "const TArray<uint8>&");
	EXPECT_STREQ(FTestOnSix::ParamNames[5], "bodyJson");
}

TEST(DelegateTest, BroadcastCallsEveryListenerInOrderWithTheSameArguments)
{
	FCalls Calls;
	FTestOnCompleted Event;
	EXPECT_FALSE(Event.IsBound());
	Event.Broadcast(true, TEXT("nobody listens"));

	UListener* A = MakeListener(Calls, "member");
	UListener* B = MakeListener(Calls, "weak");
	TStrongObjectPtr<UListener> KeepA(A), KeepB(B);
	Event.AddLambda([&](bool bOk, const FString& Text)
	                { Calls.push_back(std::string("lambda:") + (bOk ? "1" : "0") + ":" + Text.ToUtf8()); });
	Event.AddDynamic(A, &UListener::OnCompleted);
	Event.AddWeakLambda(B, [&](bool, const FString& Text) { Calls.push_back("weak:" + Text.ToUtf8()); });
	EXPECT_TRUE(Event.IsBound());

	Event.Broadcast(false, TEXT("r\u00E9ponse"));
	EXPECT_EQ(Calls, (FCalls{"lambda:0:r\xC3\xA9ponse", "member:0:r\xC3\xA9ponse", "weak:r\xC3\xA9ponse"}));
}

TEST(DelegateTest, ByValueArgumentsReachEveryListenerUnchanged)
{
	TMulticastDelegate<void(FString)> Event;
	FCalls Calls;
	for (int I = 0; I < 3; ++I)
		Event.AddLambda(
		    [&](FString Text)
		    {
			    Calls.push_back(Text.ToUtf8());
			    Text = TEXT("changed");
		    });
	Event.Broadcast(TEXT("same"));
	EXPECT_EQ(Calls, (FCalls{"same", "same", "same"}));
}

TEST(DelegateTest, ListenersOfCollectedObjectsAreSkippedAndDropped)
{
	FCalls Calls;
	FTestOnCompleted Event;
	UListener* Gone = MakeListener(Calls, "gone");
	UListener* Kept = MakeListener(Calls, "kept");
	Kept->AddToRoot();
	Event.AddDynamic(Gone, &UListener::OnCompleted);
	Event.AddWeakLambda(Gone, [&](bool, const FString&) { Calls.push_back("gone-lambda"); });
	Event.AddUObject(Kept, &UListener::OnCompleted);

	CollectGarbage();
	Event.Broadcast(true, TEXT("x"));
	EXPECT_EQ(Calls, (FCalls{"kept:1:x"}));
	EXPECT_FALSE(Event.IsBoundToObject(Gone)); // dropped, not only skipped

	Kept->RemoveFromRoot();
	CollectGarbage();
	EXPECT_FALSE(Event.IsBound());
}

TEST(DelegateTest, RemovalAndAdditionDuringBroadcastApplyFromThatPoint)
{
	FCalls Calls;
	TMulticastDelegate<void(int32)> Event;
	FDelegateHandle Second;
	Event.AddLambda(
	    [&](int32 Round)
	    {
		    Calls.push_back("first" + std::to_string(Round));
		    if (Round == 1)
		    {
			    Event.Remove(Second);
			    Event.AddLambda([&](int32 R) { Calls.push_back("late" + std::to_string(R)); });
		    }
	    });
	Second = Event.AddLambda([&](int32 Round) { Calls.push_back("second" + std::to_string(Round)); });
	Event.AddLambda([&](int32 Round) { Calls.push_back("third" + std::to_string(Round)); });

	Event.Broadcast(1);
	EXPECT_EQ(Calls, (FCalls{"first1", "third1"}));
	Calls.clear();
	Event.Broadcast(2);
	EXPECT_EQ(Calls, (FCalls{"first2", "third2", "late2"}));
}

TEST(DelegateTest, ClearingFromInsideABroadcastStopsTheRest)
{
	int Calls = 0;
	FSimpleMulticastDelegate Event;
	Event.AddLambda(
	    [&]
	    {
		    ++Calls;
		    Event.Clear();
	    });
	Event.AddLambda([&] { ++Calls; });
	Event.Broadcast();
	EXPECT_EQ(Calls, 1);
	EXPECT_FALSE(Event.IsBound());
}

TEST(DelegateTest, RemoveByHandleObjectAndMethod)
{
	FCalls Calls;
	FTestOnCompleted Event;
	UListener* A = MakeListener(Calls, "a");
	UListener* B = MakeListener(Calls, "b");
	A->AddToRoot();
	B->AddToRoot();

	const FDelegateHandle Lambda = Event.AddLambda([&](bool, const FString&) { Calls.push_back("lambda"); });
	Event.AddDynamic(A, &UListener::OnCompleted);
	Event.AddUniqueDynamic(A, &UListener::OnCompleted); // already bound: not added twice
	Event.AddDynamic(B, &UListener::OnCompleted);
	Event.AddWeakLambda(B, [&](bool, const FString&) { Calls.push_back("b-lambda"); });
	EXPECT_TRUE(Event.IsAlreadyBound(A, &UListener::OnCompleted));

	EXPECT_TRUE(Event.Remove(Lambda));
	EXPECT_FALSE(Event.Remove(Lambda));
	EXPECT_FALSE(Event.Remove(FDelegateHandle()));
	Event.Broadcast(true, TEXT("1"));
	EXPECT_EQ(Calls, (FCalls{"a:1:1", "b:1:1", "b-lambda"}));

	Calls.clear();
	EXPECT_EQ(Event.RemoveAll(B), 2);
	Event.RemoveDynamic(A, &UListener::OnCompleted);
	Event.Broadcast(true, TEXT("2"));
	EXPECT_TRUE(Calls.empty());
	EXPECT_FALSE(Event.IsBound());
}

TEST(DelegateTest, CopiesOfAMulticastDelegateAreIndependent)
{
	int Calls = 0;
	FSimpleMulticastDelegate Original;
	const FDelegateHandle Handle = Original.AddLambda([&] { ++Calls; });
	FSimpleMulticastDelegate Copy = Original;
	Original.Remove(Handle);
	Copy.Broadcast();
	Original.Broadcast();
	EXPECT_EQ(Calls, 1);
}

TEST(DelegateTest, SingleCastWeakBindingGoesDeadWithItsObject)
{
	FCalls Calls;
	UListener* Listener = MakeListener(Calls, "l");
	FTestComplete Delegate;
	EXPECT_FALSE(Delegate.ExecuteIfBound(1, TEXT("x"), true));

	Delegate.BindUObject(Listener, &UListener::OnThree);
	EXPECT_TRUE(Delegate.IsBound());
	EXPECT_TRUE(Delegate.ExecuteIfBound(7, TEXT("x"), true));
	EXPECT_EQ(Calls, (FCalls{"l:7xT"}));

	CollectGarbage();
	EXPECT_FALSE(Delegate.IsBound());
	EXPECT_FALSE(Delegate.ExecuteIfBound(8, TEXT("y"), false));
	EXPECT_EQ(Calls.size(), 1u);

	UListener* Other = MakeListener(Calls, "o");
	Delegate.BindWeakLambda(Other, [&](int32, const FString&, bool) { Calls.push_back("weak-lambda"); });
	CollectGarbage();
	EXPECT_FALSE(Delegate.ExecuteIfBound(9, TEXT("z"), true));
	EXPECT_EQ(Calls.size(), 1u);
}

TEST(DelegateTest, SingleCastReturnsValuesTakesPayloadsAndMayUnbindItself)
{
	UListener* Listener = NewObject<UListener>();
	FTestTwice Twice = FTestTwice::CreateUObject(Listener, &UListener::Twice);
	EXPECT_EQ(Twice.Execute(21), 42);

	TDelegate<int32(int32)> WithPayload;
	WithPayload.BindStatic([](int32 Value, int32 Extra) { return Value + Extra; }, 100);
	EXPECT_EQ(WithPayload.Execute(1), 101);

	FSimpleDelegate SelfClearing;
	int Runs = 0;
	SelfClearing.BindLambda(
	    [&, Marker = std::string(64, 'm')]
	    {
		    SelfClearing.Unbind(); // the running binding stays alive until it returns
		    Runs += Marker.size() == 64 ? 1 : 100;
	    });
	EXPECT_TRUE(SelfClearing.ExecuteIfBound());
	EXPECT_FALSE(SelfClearing.ExecuteIfBound());
	EXPECT_EQ(Runs, 1);
}

TEST(DelegateTest, SharedPointerBindingsFollowTheirObject)
{
	struct FTarget
	{
		int Hits = 0;
		void Hit() { ++Hits; }
	};
	TSharedPtr<FTarget> Target = MakeShared<FTarget>().ToSharedPtr();
	FSimpleDelegate Delegate;
	Delegate.BindSP(Target, &FTarget::Hit);
	EXPECT_TRUE(Delegate.ExecuteIfBound());
	EXPECT_EQ(Target->Hits, 1);
	Target.Reset();
	EXPECT_FALSE(Delegate.IsBound());
	EXPECT_FALSE(Delegate.ExecuteIfBound());
}

// UKelDM_AsyncParse, the script-facing parse object: its pin, its events
// with the library functions' records, refused text, streamed frames, and
// a collected object that is told nothing.
#include "AsyncTestUtil.h"
#include "UObject/StrongObjectPtr.h"

#include "HAL/ThreadManager.h"
#include "KelDM_AsyncParse.h"

#include <gtest/gtest.h>

using namespace KelMotionTest;
using namespace KelAsyncTest;

namespace
{
struct FBodyEvent
{
	bool bResult = false;
	FKelBodyData Record;
	float TotalTime = 0.0f;
	FString Error;
	bool bRootedDuring = false;
	bool bOnGameThread = false;
};

struct FFaceEvent
{
	bool bResult = false;
	FKelFaceData Record;
	float TotalTime = 0.0f;
	FString Error;
	bool bRootedDuring = false;
	bool bOnGameThread = false;
};

// Records every broadcast of the object's two events.
struct FListener
{
	std::vector<FBodyEvent> Body;
	std::vector<FFaceEvent> Face;

	void Bind(UKelDM_AsyncParse* Object)
	{
		Object->OnBodyCompleted.AddLambda(
		    [this, Object](bool bResult, const FKelBodyData& Record, float TotalTime, const FString& Error) {
			    Body.push_back({bResult, Record, TotalTime, Error, Object->IsRooted(), IsInGameThread()});
		    });
		Object->OnFaceCompleted.AddLambda(
		    [this, Object](bool bResult, const FKelFaceData& Record, float TotalTime, const FString& Error) {
			    Face.push_back({bResult, Record, TotalTime, Error, Object->IsRooted(), IsInGameThread()});
		    });
	}
	size_t Count() const { return Body.size() + Face.size(); }
};

class AsyncParseObject : public ::testing::Test
{
protected:
	void SetUp() override { QuietJsonLog(); }
	void TearDown() override { Settle(); }

	const TArray<FString> Bones = ToNames(KelMotionGen::BodyBoneNames());
};

TEST_F(AsyncParseObject, FactoryPinsUntilTheLastCallInFlightCompletes)
{
	KelMotionGen::FOptions O;
	O.Frames = 60;
	const std::string BodyDoc = KelMotionGen::BodyWhole(O);
	const std::string FaceDoc = KelMotionGen::FaceControlRig(O);

	UKelDM_AsyncParse* Object = UKelDM_AsyncParse::CreateAsyncParse();
	EXPECT_TRUE(Object->IsRooted());
	EXPECT_EQ(Object->GetOuter(), GetTransientPackage());
	FListener Listener;
	Listener.Bind(Object);
	Object->ParseJsonToBodydataRecommendAsync(FString::FromUtf8(BodyDoc));
	Object->ParseJsonToFaceControlRigDataAsync(FString::FromUtf8(FaceDoc));
	EXPECT_EQ(Object->GetNumInFlight(), 2);
	ASSERT_TRUE(TickUntil([&] { return Listener.Count() == 2; }));
	Settle();

	ASSERT_EQ(Listener.Body.size(), 1u);
	ASSERT_EQ(Listener.Face.size(), 1u);
	EXPECT_EQ(Object->GetNumInFlight(), 0);
	EXPECT_FALSE(Object->IsRooted());
	// Whichever completed first still saw the pin; the last released it
	// before broadcasting.
	EXPECT_NE(Listener.Body[0].bRootedDuring, Listener.Face[0].bRootedDuring);
	EXPECT_TRUE(Listener.Body[0].bOnGameThread && Listener.Face[0].bOnGameThread);

	const FOutcome SyncBody = KelMotionTest::RunForm(EForm::BodyWholeRecommend, EEntry::Text, BodyDoc, Bones);
	const FOutcome SyncFace = KelMotionTest::RunForm(EForm::FaceControlRig, EEntry::Text, FaceDoc, Bones);
	const FBodyEvent& B = Listener.Body[0];
	const FFaceEvent& F = Listener.Face[0];
	EXPECT_TRUE(B.bResult && F.bResult);
	EXPECT_TRUE(B.Error.IsEmpty() && F.Error.IsEmpty());
	EXPECT_EQ(CompareWithSync(EForm::BodyWholeRecommend, SyncBody, &B.Record, nullptr, B.TotalTime), "");
	EXPECT_EQ(CompareWithSync(EForm::FaceControlRig, SyncFace, nullptr, &F.Record, F.TotalTime), "");

	// Unpinned, it lives while script holds it.
	TStrongObjectPtr<UKelDM_AsyncParse> Held(Object);
	CollectGarbage();
	Object->ParseJsonToBodydataAsync(FString::FromUtf8(BodyDoc));
	ASSERT_TRUE(TickUntil([&] { return Listener.Body.size() == 2; }));
	EXPECT_TRUE(Listener.Body[1].bResult);
	EXPECT_EQ(Listener.Body[1].TotalTime, Listener.Body[1].Record.totalTime);
}

TEST_F(AsyncParseObject, RefusedTextBroadcastsFalseWithTheReasonAndWarns)
{
	FLogCapture Log;
	UKelDM_AsyncParse* Object = UKelDM_AsyncParse::CreateAsyncParse();
	FListener Listener;
	Listener.Bind(Object);
	Object->ParseJsonToFacedataV2ResponseAsync(TEXT("[{\"frameIndex\": 1,"));
	Object->ParseJsonToBodydataAsync(TEXT(""));
	ASSERT_TRUE(TickUntil([&] { return Listener.Count() == 2; }));

	const FFaceEvent& F = Listener.Face.at(0);
	EXPECT_FALSE(F.bResult);
	EXPECT_EQ(F.Error, FString(TEXT("the text does not parse as a JSON array")));
	// The record the library function writes for such text: 51 empty slots.
	const FOutcome Sync = KelMotionTest::RunForm(EForm::FaceFrameArray, EEntry::Text, "[{\"frameIndex\": 1,", Bones);
	EXPECT_EQ(CompareWithSync(EForm::FaceFrameArray, Sync, nullptr, &F.Record, F.TotalTime), "");
	EXPECT_EQ(F.Record.curves.Num(), 51);

	const FBodyEvent& B = Listener.Body.at(0);
	EXPECT_FALSE(B.bResult);
	EXPECT_EQ(B.Error, FString(TEXT("the text is empty")));
	EXPECT_EQ(B.Record.names.Num(), 0);

	const TArray<FString> Lines = Log.Texts(TEXT("KelDM"));
	const FString Id = FString::Printf(TEXT("uniqueId:0x%02X, "), Object->GetUniqueID());
	EXPECT_TRUE(
	    Lines.Contains(Id + TEXT("ParseJsonToFacedataV2ResponseAsync: the text does not parse as a JSON array")));
	EXPECT_TRUE(Lines.Contains(Id + TEXT("ParseJsonToBodydataAsync: the text is empty")));
}

TEST_F(AsyncParseObject, StreamedFramesReachTheAccumulationEndReads)
{
	KelMotionGen::FOptions O;
	O.Frames = 20;
	O.Irregularity = 0.1;
	const std::vector<std::string> BodyFrames = KelMotionGen::BodyFrames(O);
	const std::vector<std::string> FaceFrames = KelMotionGen::FaceFrames(O);

	// The library's own stream first, for the records to expect.
	FKelBodyData SyncBody;
	FKelFaceData SyncFace;
	float SyncBodyTime = 0.0f, SyncFaceTime = 0.0f;
	UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
	UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
	for (const std::string& F : BodyFrames)
		UKelDM_BpFuncLib::ParseJsonToBodydataV2(FString::FromUtf8(F), Bones);
	for (const std::string& F : FaceFrames)
		UKelDM_BpFuncLib::ParseJsonToFacedataV2(FString::FromUtf8(F));
	UKelDM_BpFuncLib::EndParseJsonToBodydataV2(SyncBody, SyncBodyTime);
	UKelDM_BpFuncLib::EndParseJsonToFacedataV2(SyncFace, SyncFaceTime);

	UKelDM_AsyncParse* Object = UKelDM_AsyncParse::CreateAsyncParse();
	FListener Listener;
	Listener.Bind(Object);
	UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
	UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
	for (const std::string& F : BodyFrames)
		Object->ParseJsonToBodydataV2Async(FString::FromUtf8(F), Bones);
	for (const std::string& F : FaceFrames)
		Object->ParseJsonToFacedataV2Async(FString::FromUtf8(F));
	ASSERT_TRUE(TickUntil([&] { return Listener.Count() == BodyFrames.size() + FaceFrames.size(); }));
	Settle();
	EXPECT_EQ(Listener.Count(), BodyFrames.size() + FaceFrames.size());
	EXPECT_FALSE(Object->IsRooted());

	for (const FBodyEvent& E : Listener.Body)
	{
		EXPECT_TRUE(E.bResult) << E.Error;
		EXPECT_EQ(E.Record.names.Num(), 0);
	}
	for (const FFaceEvent& E : Listener.Face)
		EXPECT_TRUE(E.bResult) << E.Error;
	// Frames apply in call order, so the last event tells the stream's total.
	EXPECT_EQ(Listener.Body.back().TotalTime, SyncBodyTime);
	EXPECT_EQ(Listener.Face.back().TotalTime, SyncFaceTime);

	FKelBodyData Body;
	FKelFaceData Face;
	float BodyTime = 0.0f, FaceTime = 0.0f;
	UKelDM_BpFuncLib::EndParseJsonToBodydataV2(Body, BodyTime);
	UKelDM_BpFuncLib::EndParseJsonToFacedataV2(Face, FaceTime);
	EXPECT_EQ(KelMotionReference::DescribeDifference(SyncBody, Body), "");
	EXPECT_EQ(KelMotionReference::DescribeDifference(SyncFace, Face), "");
	EXPECT_EQ(BodyTime, SyncBodyTime);
	EXPECT_EQ(FaceTime, SyncFaceTime);
}

TEST_F(AsyncParseObject, ACollectedObjectIsToldNothing)
{
	KelMotionGen::FOptions O;
	O.Frames = 60;
	bool bHeard = false;
	UKelDM_AsyncParse* Object = UKelDM_AsyncParse::CreateAsyncParse();
	Object->OnBodyCompleted.AddLambda([&](bool, const FKelBodyData&, float, const FString&) { bHeard = true; });
	Object->OnFaceCompleted.AddLambda([&](bool, const FKelFaceData&, float, const FString&) { bHeard = true; });
	Object->ParseJsonToBodydataV2ResponseAsync(FString::FromUtf8(KelMotionGen::BodyFrameArray(O)), Bones);
	Object->ParseJsonToFacedataAsync(FString::FromUtf8(KelMotionGen::FaceWhole(O)));
	UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
	Object->ParseJsonToFacedataV2Async(TEXT("{\"frameIndex\": 2, \"bs\": [10]}"));

	// A frame of a live object called after the collected object's frame.
	UKelDM_AsyncParse* Other = UKelDM_AsyncParse::CreateAsyncParse();
	FListener Listener;
	Listener.Bind(Other);
	Other->ParseJsonToFacedataV2Async(TEXT("{\"frameIndex\": 3, \"bs\": [20]}"));

	const TWeakObjectPtr<UKelDM_AsyncParse> Weak(Object);
	Object->RemoveFromRoot();
	CollectGarbage();
	ASSERT_FALSE(Weak.IsValid());
	Settle();
	for (int32 I = 0; I < 3; ++I)
		FEngineLoop::Get().Tick(0.0f);

	EXPECT_FALSE(bHeard);
	ASSERT_EQ(Listener.Face.size(), 1u);
	EXPECT_TRUE(Listener.Face[0].bResult);
	FKelFaceData Face;
	float FaceTime = 0.0f;
	UKelDM_BpFuncLib::EndParseJsonToFacedataV2(Face, FaceTime);
	ASSERT_EQ(Face.frameValues[0].Num(), 1);
	EXPECT_FLOAT_EQ(Face.frameValues[0][0], 0.2f);
}
} // namespace

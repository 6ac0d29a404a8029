// Lifetime of the request objects: the factory's pin keeps an unreferenced
// object alive through a garbage collection until its first completion (the
// last of three for the combined download); after that, an object whose
// references are dropped while a request is in flight is collected and its
// completion is dropped. Run under the sanitizers, these catch use after free.
#include "KelDM_HttpDownload.h"
#include "KelDM_HttpRequest.h"
#include "KelDM_HttpRequest_TTS.h"
#include "KelDM_TTSHttpDownload.h"
#include "TransportFixture.h"
#include "UObject/StrongObjectPtr.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
using namespace KelTransportTest;

class LifetimeTest : public FTransportTest
{
protected:
	// Ticks until the service has seen Count requests in all.
	bool WaitForArrivals(size_t Count)
	{
		return Pump([&] { return Service.GetRequestCount() >= Count; });
	}

	int Calls = 0;
};

TEST_F(LifetimeTest, PinnedRequestSurvivesACollectionUnpinnedOneIsCollectedAndItsCompletionDropped)
{
	Service.SetFault("/slow", FDevFault::Delay(300));
	UKelDM_HttpRequest* Raw = UKelDM_HttpRequest::CreateHttpRequest();
	const TWeakObjectPtr<UKelDM_HttpRequest> Weak(Raw);
	Raw->OnCompleted.AddLambda([this](bool, const FString&) { ++Calls; });
	EXPECT_TRUE(Raw->IsRooted());

	// Only the pin holds it while the first request is in flight.
	Raw->DoRequestEasy(TEXT("tok"), Url("/slow"), TEXT("{}"), KelDM_HttpVerb::POST, true);
	ASSERT_TRUE(WaitForArrivals(1));
	CollectGarbage();
	ASSERT_TRUE(Weak.IsValid());
	ASSERT_TRUE(Pump([&] { return Calls == 1; }));
	EXPECT_FALSE(Weak->IsRooted());

	// The second request is not pinned: dropped and collected mid-flight.
	Weak->DoRequestEasy(TEXT("tok"), Url("/slow"), TEXT("{}"), KelDM_HttpVerb::POST, true);
	ASSERT_TRUE(WaitForArrivals(2));
	CollectGarbage();
	EXPECT_FALSE(Weak.IsValid());
	Settle();
	EXPECT_EQ(Calls, 1);
	// The handler never ran for it: one elapsed-time line in all.
	int Elapsed = 0;
	for (const FString& Line : KelDMLines())
		Elapsed += Line.Contains(TEXT("OnRequestCompleted"), ESearchCase::CaseSensitive) ? 1 : 0;
	EXPECT_EQ(Elapsed, 1);
}

TEST_F(LifetimeTest, TokenRequestPinsAndUnpinsLikeAnyOther)
{
	Service.SetFault(FDevService::TokenPath, FDevFault::Delay(300));
	UKelDM_HttpRequest* Raw = UKelDM_HttpRequest::CreateHttpRequest();
	const TWeakObjectPtr<UKelDM_HttpRequest> Weak(Raw);
	Raw->OnGetAppTokenCompleted.AddLambda([this](bool, const FString&) { ++Calls; });
	Raw->GetAppToken(Url(FDevService::TokenPath), KelTest::Utf8(AppId), KelTest::Utf8(Secret), KelDM_HttpVerb::GET,
	                 true);
	ASSERT_TRUE(WaitForArrivals(1));
	CollectGarbage();
	ASSERT_TRUE(Weak.IsValid());
	ASSERT_TRUE(Pump([&] { return Calls == 1; }));
	EXPECT_FALSE(Weak->IsRooted());

	Weak->GetAppToken(Url(FDevService::TokenPath), KelTest::Utf8(AppId), KelTest::Utf8(Secret), KelDM_HttpVerb::GET,
	                  true);
	ASSERT_TRUE(WaitForArrivals(2));
	CollectGarbage();
	EXPECT_FALSE(Weak.IsValid());
	Settle();
	EXPECT_EQ(Calls, 1);
}

TEST_F(LifetimeTest, DownloadAndSpeechObjectsCollectedMidFlightCompleteSilently)
{
	Service.SetFault(FDevService::FaceFilePath, FDevFault::Delay(300));
	Service.SetFault(FDevService::SpeechPath, FDevFault::Delay(300));
	UKelDM_HttpDownload* Download = UKelDM_HttpDownload::CreateHttpDownload();
	UKelDM_HttpRequest_TTS* Speech = UKelDM_HttpRequest_TTS::CreateHttpRequest_TTS();
	const TWeakObjectPtr<UKelDM_HttpDownload> WeakDownload(Download);
	const TWeakObjectPtr<UKelDM_HttpRequest_TTS> WeakSpeech(Speech);
	Download->OnCompleted.AddLambda([this](bool, FString, const TArray<uint8>&) { ++Calls; });
	Speech->OnCompleted.AddLambda([this](bool, const FString&, const FString&, const FString&) { ++Calls; });

	// First round: pinned, they survive a collection.
	const std::string SavePath = WorkDir / "face.json";
	Download->DoDownload(Url(FDevService::FaceFilePath), true, KelTest::Utf8(SavePath));
	Speech->DoRequest(Url(FDevService::SpeechPath), TEXT("t"), TEXT("v"), TEXT("1"), TEXT("2"), TEXT("3"), TEXT("g"), 0,
	                  true);
	ASSERT_TRUE(WaitForArrivals(2));
	CollectGarbage();
	ASSERT_TRUE(WeakDownload.IsValid() && WeakSpeech.IsValid());
	ASSERT_TRUE(Pump([&] { return Calls == 2; }));
	std::remove(SavePath.c_str());

	// Second round: unpinned, collected in flight; nothing is called or saved.
	WeakDownload->DoDownload(Url(FDevService::FaceFilePath), true, KelTest::Utf8(SavePath));
	WeakSpeech->DoRequest(Url(FDevService::SpeechPath), TEXT("t"), TEXT("v"), TEXT("1"), TEXT("2"), TEXT("3"),
	                      TEXT("g"), 0, true);
	ASSERT_TRUE(WaitForArrivals(4));
	CollectGarbage();
	EXPECT_FALSE(WeakDownload.IsValid());
	EXPECT_FALSE(WeakSpeech.IsValid());
	Settle();
	EXPECT_EQ(Calls, 2);
	EXPECT_FALSE(KelTest::PathExists(SavePath));
}

TEST_F(LifetimeTest, CombinedDownloadStaysPinnedUntilTheLastOfItsThree)
{
	Service.SetFault(FDevService::BodyFilePath, FDevFault::Delay(600));
	UKelDM_TTSHttpDownload* Raw = UKelDM_TTSHttpDownload::CreateTTSHttpDownload();
	const TWeakObjectPtr<UKelDM_TTSHttpDownload> Weak(Raw);
	Raw->OnCompleted.AddLambda([this](bool, const TArray<uint8>&, bool, const FString&, bool, const FString&)
	                           { ++Calls; });
	Raw->DoDownload(Url(FDevService::AudioFilePath), Url(FDevService::FaceFilePath), Url(FDevService::BodyFilePath),
	                true);
	// Two of three have completed; the pin still holds.
	ASSERT_TRUE(Pump([&] { return DiagnosticLines().size() >= 5; }));
	CollectGarbage();
	ASSERT_TRUE(Weak.IsValid());
	EXPECT_TRUE(Weak->IsRooted());
	ASSERT_TRUE(Pump([&] { return Calls == 1; }));
	EXPECT_FALSE(Weak->IsRooted());
	CollectGarbage();
	EXPECT_FALSE(Weak.IsValid());
}

TEST_F(LifetimeTest, AListenerThatDropsTheLastReferenceAndCollectsDoesNotPullTheObjectAway)
{
	// Each kind of object, with its diagnostics on, so that its handler goes on
	// using the object after the broadcast.
	auto Held = std::make_unique<TStrongObjectPtr<UKelDM_HttpRequest>>(UKelDM_HttpRequest::CreateHttpRequest());
	const TWeakObjectPtr<UKelDM_HttpRequest> Weak(Held->Get());
	(*Held)->OnCompleted.AddLambda(
	    [&](bool, const FString&)
	    {
		    ++Calls;
		    Held.reset();
		    CollectGarbage();
	    });
	(*Held)->DoRequestEasy(TEXT("tok"), Url(FDevService::FaceFilePath), TEXT("{}"), KelDM_HttpVerb::POST, true);

	auto HeldSet =
	    std::make_unique<TStrongObjectPtr<UKelDM_TTSHttpDownload>>(UKelDM_TTSHttpDownload::CreateTTSHttpDownload());
	(*HeldSet)->OnCompleted.AddLambda(
	    [&](bool, const TArray<uint8>&, bool, const FString&, bool, const FString&)
	    {
		    ++Calls;
		    HeldSet.reset();
		    CollectGarbage();
	    });
	(*HeldSet)->DoDownload(Url(FDevService::AudioFilePath), FString(), Url("/missing"), true);

	auto HeldSpeech =
	    std::make_unique<TStrongObjectPtr<UKelDM_HttpRequest_TTS>>(UKelDM_HttpRequest_TTS::CreateHttpRequest_TTS());
	(*HeldSpeech)
	    ->OnCompleted.AddLambda(
	        [&](bool, const FString&, const FString&, const FString&)
	        {
		        ++Calls;
		        HeldSpeech.reset();
		        CollectGarbage();
	        });
	Service.SetFault(FDevService::SpeechPath, FDevFault::Delay(300));
	(*HeldSpeech)
	    ->DoRequest(Url(FDevService::SpeechPath), TEXT("t"), TEXT("v"), TEXT("1"), TEXT("2"), TEXT("3"), TEXT("g"), 0,
	                true);

	ASSERT_TRUE(Pump([&] { return Calls == 3; }));
	Settle();
	const std::vector<FString> Lines = KelDMLines();
	// The speech object's lines, written after its listener had collected.
	ASSERT_GE(Lines.size(), 5u);
	EXPECT_EQ(Lines[Lines.size() - 5], FString(TEXT("Response IsValid:true")));
	EXPECT_TRUE(std::find(Lines.begin(), Lines.end(), KelTest::Utf8(FDevService::DefaultFaceDocument())) !=
	            Lines.end());
	EXPECT_EQ(DiagnosticLines().back(), "download error, mBodyUrl:" + Url("/missing").ToUtf8());
	CollectGarbage();
	EXPECT_FALSE(Weak.IsValid());
}
} // namespace

namespace
{
// A request that cannot start completes inside the call that starts it, as
// the engine's HTTP layer does: every object reports once, before the call
// returns, and lets go of its pin.
TEST_F(LifetimeTest, RequestsThatCannotStartCompleteOnceInsideTheirCall)
{
	const FString Bad = TEXT("notaurl");
	int Before = 0;
	auto Once = [&](UObject* Object, auto&& Start)
	{
		Before = Calls;
		Start();
		EXPECT_EQ(Calls, Before + 1) << "completed inside the call";
		EXPECT_FALSE(Object->IsRooted());
	};
	UKelDM_HttpRequest* Request = UKelDM_HttpRequest::CreateHttpRequest();
	Request->OnCompleted.AddLambda([this](bool bOk, const FString&) { Calls += bOk ? 100 : 1; });
	Request->OnGetAppTokenCompleted.AddLambda([this](bool bOk, const FString&) { Calls += bOk ? 100 : 1; });
	Once(Request, [&] { Request->DoRequestEasy(TEXT("tok"), Bad, TEXT("{}"), KelDM_HttpVerb::POST, false); });
	Once(Request, [&] { Request->GetAppToken(Bad, TEXT("id"), TEXT("secret"), KelDM_HttpVerb::GET, false); });

	UKelDM_HttpDownload* Download = UKelDM_HttpDownload::CreateHttpDownload();
	Download->OnCompleted.AddLambda([this](bool bOk, FString, const TArray<uint8>&) { Calls += bOk ? 100 : 1; });
	Once(Download, [&] { Download->DoDownload(Bad, false, FString()); });

	UKelDM_HttpRequest_TTS* Speech = UKelDM_HttpRequest_TTS::CreateHttpRequest_TTS();
	Speech->OnCompleted.AddLambda([this](bool bOk, const FString&, const FString&, const FString&)
	                              { Calls += bOk ? 100 : 1; });
	Once(Speech,
	     [&] { Speech->DoRequest(Bad, TEXT("t"), TEXT("v"), TEXT("1"), TEXT("2"), TEXT("3"), TEXT("g"), 0, false); });

	UKelDM_TTSHttpDownload* Set = UKelDM_TTSHttpDownload::CreateTTSHttpDownload();
	Set->OnCompleted.AddLambda([this](bool bAudio, const TArray<uint8>&, bool bFace, const FString&, bool bBody,
	                                  const FString&) { Calls += (bAudio || bFace || bBody) ? 100 : 1; });
	Once(Set, [&] { Set->DoDownload(Bad, Bad, Bad, false); });

	const int After = Calls;
	Settle();
	EXPECT_EQ(Calls, After) << "no second completion";
}
} // namespace

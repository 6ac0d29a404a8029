// FDevService with a motion maker: every motion answer points at files
// made for its text, served under "?motion=<n>" beside the fixed files.
#include "DevService.h"
#include "Support/TestSupport.h"

#include "Harness/EngineLoop.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
struct FFetched
{
	bool bDone = false;
	int32 Code = 0;
	std::string Body;
};

// One request through the host's HTTP layer, the engine ticking until it ends.
FFetched Fetch(const std::string& Url, const std::string& Body = {}, const std::string& Token = {})
{
	auto Result = std::make_shared<FFetched>();
	const TSharedRef<IHttpRequest> Request = FHttpModule::Get().CreateRequest();
	Request->SetURL(KelTest::Utf8(Url));
	if (!Body.empty())
	{
		Request->SetVerb(TEXT("POST"));
		Request->SetContentAsString(KelTest::Utf8(Body));
	}
	if (!Token.empty())
		Request->SetHeader(TEXT("access_token"), KelTest::Utf8(Token));
	Request->OnProcessRequestComplete().BindLambda(
	    [Result](FHttpRequestPtr, FHttpResponsePtr Response, bool)
	    {
		    Result->bDone = true;
		    if (Response)
		    {
			    Result->Code = Response->GetResponseCode();
			    const TArray<uint8>& Bytes = Response->GetContent();
			    Result->Body.assign(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num()));
		    }
	    });
	Request->ProcessRequest();
	FEngineLoop::Get().TickUntil([&] { return Result->bDone; }, 20.0);
	return *Result;
}

// The quoted value after Key in a JSON text (no escapes in these URLs).
std::string ValueAfter(const std::string& Json, const std::string& Key)
{
	const size_t At = Json.find("\"" + Key + "\":\"");
	if (At == std::string::npos)
		return {};
	const size_t Start = At + Key.size() + 4;
	return Json.substr(Start, Json.find('"', Start) - Start);
}
} // namespace

TEST(MotionMakerTest, EachTextGetsItsOwnFilesAndTheFixedOnesStay)
{
	FDevServiceConfig Config;
	Config.MotionMaker = [](const std::string& Text) {
		return FDevMotionFiles{"audio:" + Text, "face:" + Text, "body:" + Text};
	};
	FDevService Service(Config);
	ASSERT_TRUE(Service.IsRunning());

	const FFetched First =
	    Fetch(Service.Url(FDevService::TextBroadcastPath), "{\"draft_content\":\"one\"}", Config.AccessToken);
	const FFetched Second =
	    Fetch(Service.Url(FDevService::AnswerCollectPath), "{\"text\":\"two\"}", Config.AccessToken);
	const FFetched Speech = Fetch(Service.Url(FDevService::SpeechPath), "{\"text\":\"three\"}");
	ASSERT_TRUE(First.bDone && Second.bDone && Speech.bDone);
	const std::string Body1 = ValueAfter(First.Body.substr(First.Body.find("motionFusionedData")), "oss_url");
	EXPECT_EQ(ValueAfter(First.Body, "audio_url"), Service.Url(std::string(FDevService::AudioFilePath) + "?motion=1"));
	EXPECT_EQ(Fetch(Body1).Body, "body:one");
	EXPECT_EQ(Fetch(ValueAfter(First.Body, "audio_url")).Body, "audio:one");
	// The answer collection speaks its answer.
	EXPECT_EQ(Fetch(ValueAfter(Second.Body, "audio_url")).Body, "audio:You asked: two");
	EXPECT_EQ(Fetch(ValueAfter(Speech.Body, "faceUrl")).Body, "face:three");
	EXPECT_EQ(Fetch(ValueAfter(Speech.Body, "bodyUrl")).Body, "body:three");
	// The bare paths keep their files; a motion no longer kept falls back to them.
	EXPECT_EQ(Fetch(Service.Url(FDevService::BodyFilePath)).Body, FDevService::DefaultBodyDocument());
	for (size_t I = 0; I < FDevService::MotionsKept; ++I)
		Fetch(Service.Url(FDevService::SpeechPath), "{\"text\":\"more\"}");
	EXPECT_EQ(Fetch(Body1).Body, FDevService::DefaultBodyDocument());
	// Faults of a file path hold for its made files too.
	Service.SetFault(FDevService::BodyFilePath, FDevFault::WithStatus(503));
	EXPECT_EQ(Fetch(ValueAfter(Speech.Body, "bodyUrl")).Code, 503);
	FHttpModule::Get().Shutdown();
}

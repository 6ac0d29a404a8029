// The loopback motion service, reached through the host's HTTP layer: the
// token endpoint's signature check, the token check and answers of the
// motion and speech endpoints, the files they point at, and holds.
#include "Host/Http/HttpTestSupport.h"

#include "Json.h"

using namespace KelTest;

namespace
{
// These tests talk to a running FDevService over HTTP and judge it mainly by the JSON it sends
// back. Requests are only started at first; the engine must then be ticked until their outcomes
// complete, and only after that may bodies and responses be read. ParseObject gives null for text
// that is not a JSON object, and CodeOf builds on it to reduce an answer to its "code" number. The
// fixture holds the service, so each test gets its own, and files or faults set in one do not
// reach the next.
TSharedPtr<FJsonObject> ParseObject(const std::string& Text)
{
	TSharedPtr<FJsonObject> Object;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<UTF8CHAR>::Create(Text), Object))
		return nullptr;
	return Object;
}

// Returns -1 when the body is no JSON object. No case expects that value, so a broken answer fails
// the comparison instead of dereferencing null.
int32 CodeOf(const FHttpOutcome& O)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(O.Body());
	return Object ? int32(Object->GetNumberField(TEXT("code"))) : -1;
}

class DevService : public FHttpTest
{
protected:
	// Returns as soon as the request is started, so callers must tick before they read the
	// outcome. A null Token leaves the header out altogether, which is a different case from
	// sending a wrong one.
	FHttpOutcomeRef Post(const std::string& Path, const std::string& Body, const TCHAR* Token)
	{
		FHttpRequestRef Request = MakeRequest(Service.Url(Path), TEXT("POST"));
		Request->SetHeader(TEXT("Content-Type"), TEXT("application/json"));
		if (Token)
			Request->SetHeader(TEXT("access_token"), Token);
		// The conversion goes through c_str(), so a body would end at its first zero byte; the
		// bodies posted here are plain ASCII text without one.
		Request->SetContentAsString(FString(Body.c_str()));
		return Start(Request);
	}

	FDevService Service;
};
} // namespace

TEST_F(DevService, TokenEndpointChecksTheSignature)
{
	ASSERT_TRUE(Service.IsRunning());
	const FDevServiceConfig& Config = Service.GetConfig();
	const std::string Stamp = "1700000000123";
	const std::string Good = FDevService::Signature(Config.AppId, Stamp, Config.AppSecret);
	// The cases below get their signatures from the same function the test calls here, so a
	// formula changed on both sides would still pass them. This literal digest pins the formula
	// itself.
	EXPECT_EQ(FDevService::Signature("abc", "", ""), "a9993e364706816aba3e25717850c26c9cd0d89d");
	// Each refused case isolates one reason. The other app id and the missing time stamp are
	// signed correctly for the values they send, so it is the value that gets them refused. The
	// wrong signature has 40 characters like a real one, so its length does not give it away.
	const struct
	{
		const char* Name;
		std::string AppId;
		std::string Timestamp;
		std::string Sign;
		int32 Code;
	} Cases[] = {
	    {"signed correctly", Config.AppId, Stamp, Good, 0},
	    {"wrong signature", Config.AppId, Stamp, std::string(40, '0'), 10001},
	    {"other app id", "someone-else", Stamp, FDevService::Signature("someone-else", Stamp, Config.AppSecret), 10001},
	    {"signed with another time stamp", Config.AppId, "1700000000124", Good, 10001},
	    {"no time stamp", Config.AppId, "", FDevService::Signature(Config.AppId, "", Config.AppSecret), 10001},
	};
	std::vector<FHttpOutcomeRef> Outcomes;
	// All requests are started before any ticking, and the order is kept: Outcomes[I] belongs to
	// Cases[I], which the loop below and the checks of entries 0 and 1 rely on.
	for (const auto& Case : Cases)
		Outcomes.push_back(
		    Fetch(Service.Url(std::string(FDevService::TokenPath) + "?appid=" + Case.AppId +
		                      "&secret=" + Config.AppSecret + "&timestamp=" + Case.Timestamp + "&sign=" + Case.Sign)));
	ASSERT_TRUE(TickUntilComplete(Outcomes));
	for (size_t I = 0; I < std::size(Cases); ++I)
	{
		SCOPED_TRACE(Cases[I].Name);
		ASSERT_TRUE(Outcomes[I]->Response);
		// A refusal is still HTTP 200; only the code in the body tells it from success.
		EXPECT_EQ(Outcomes[I]->Response->GetResponseCode(), 200);
		EXPECT_EQ(CodeOf(*Outcomes[I]), Cases[I].Code);
	}
	const TSharedPtr<FJsonObject> Accepted = ParseObject(Outcomes[0]->Body());
	ASSERT_TRUE(Accepted);
	EXPECT_EQ(Accepted->GetObjectField(TEXT("data"))->GetStringField(TEXT("access_token")),
	          FString(Config.AccessToken.c_str()));
	// A refused caller must not find the access token anywhere in the answer, not even in an error
	// message.
	EXPECT_EQ(Outcomes[1]->Body().find(Config.AccessToken), std::string::npos);
}

TEST_F(DevService, MotionEndpointsNeedTheTokenAndAnObjectBody)
{
	ASSERT_TRUE(Service.IsRunning());
	// Written out instead of read from the configuration, so it has to equal the default access
	// token; if that default changes, the last two requests of each round get 10002.
	const TCHAR* Token = TEXT("kel-dev-token");
	for (const char* Path :
	     {FDevService::TextBroadcastPath, FDevService::VoiceBroadcastPath, FDevService::AnswerCollectPath})
	{
		SCOPED_TRACE(Path);
		const FHttpOutcomeRef NoToken = Post(Path, "{}", nullptr);
		const FHttpOutcomeRef WrongToken = Post(Path, "{}", TEXT("guess"));
		const FHttpOutcomeRef NotAnObject = Post(Path, "[1,2]", Token);
		// The escaped quotes test both directions: the service has to decode them to read the text
		// and encode them again when it repeats the text in its answer.
		const FHttpOutcomeRef Accepted = Post(Path, "{\"text\":\"Why \\\"so\\\"?\"}", Token);
		ASSERT_TRUE(TickUntilComplete({NoToken, WrongToken, NotAnObject, Accepted}));
		EXPECT_EQ(CodeOf(*NoToken), 10002);
		EXPECT_EQ(CodeOf(*WrongToken), 10002);
		EXPECT_EQ(CodeOf(*NotAnObject), 10003);
		// Fatal on purpose: code 0 proves that the body parsed as an object, which the next
		// statement dereferences without a check.
		ASSERT_EQ(CodeOf(*Accepted), 0);

		const TSharedPtr<FJsonObject> Data = ParseObject(Accepted->Body())->GetObjectField(TEXT("data"));
		ASSERT_TRUE(Data);
		EXPECT_EQ(Data->GetObjectField(TEXT("allfaceData"))->GetStringField(TEXT("oss_url")),
		          FString(Service.Url(FDevService::FaceFilePath).c_str()));
		EXPECT_EQ(Data->GetObjectField(TEXT("motionFusionedData"))->GetStringField(TEXT("oss_url")),
		          FString(Service.Url(FDevService::BodyFilePath).c_str()));
		// Text broadcast carries speech but no answer, voice broadcast neither, and answer
		// collection both. Path is a const char*, so it is made a std::string to compare
		// characters and not addresses.
		const bool bVoice = std::string(Path) == FDevService::VoiceBroadcastPath;
		EXPECT_EQ(Data->HasField(TEXT("ttsSynthesizeData")), !bVoice);
		if (!bVoice)
		{
			EXPECT_EQ(Data->GetObjectField(TEXT("ttsSynthesizeData"))->GetStringField(TEXT("audio_url")),
			          FString(Service.Url(FDevService::AudioFilePath).c_str()));
		}
		const bool bAnswer = std::string(Path) == FDevService::AnswerCollectPath;
		EXPECT_EQ(Data->HasField(TEXT("answerDmeasyData")), bAnswer);
		if (bAnswer)
		{
			EXPECT_EQ(Data->GetObjectField(TEXT("answerDmeasyData"))->GetStringField(TEXT("answer")),
			          TEXT("You asked: Why \"so\"?"));
		}
	}
}

TEST_F(DevService, SpeechEndpointAnswersWithTheThreeUrls)
{
	ASSERT_TRUE(Service.IsRunning());
	// Neither speech request sends a token, and the well-formed one is still answered.
	const FHttpOutcomeRef O = Post(FDevService::SpeechPath, "{\"text\":\"hi\",\"tag\":0}", nullptr);
	const FHttpOutcomeRef Bad = Post(FDevService::SpeechPath, "not json", nullptr);
	ASSERT_TRUE(TickUntilComplete({O, Bad}));
	// Success is code 200 in this endpoint's body, where the motion endpoints use 0. The code for
	// a bad body, 10003, is the same for both.
	ASSERT_EQ(CodeOf(*O), 200);
	EXPECT_EQ(CodeOf(*Bad), 10003);
	const TSharedPtr<FJsonObject> Data = ParseObject(O->Body())->GetObjectField(TEXT("data"));
	EXPECT_EQ(Data->GetStringField(TEXT("url")), FString(Service.Url(FDevService::AudioFilePath).c_str()));
	EXPECT_EQ(Data->GetStringField(TEXT("faceUrl")), FString(Service.Url(FDevService::FaceFilePath).c_str()));
	EXPECT_EQ(Data->GetStringField(TEXT("bodyUrl")), FString(Service.Url(FDevService::BodyFilePath).c_str()));
}

TEST_F(DevService, ServedFilesAreAWavAndMotionDocuments)
{
	ASSERT_TRUE(Service.IsRunning());
	const FHttpOutcomeRef Audio = Fetch(Service.Url(FDevService::AudioFilePath));
	const FHttpOutcomeRef Face = Fetch(Service.Url(FDevService::FaceFilePath));
	const FHttpOutcomeRef Body = Fetch(Service.Url(FDevService::BodyFilePath));
	ASSERT_TRUE(TickUntilComplete({Audio, Face, Body}));

	const std::string Wav = Audio->Body();
	// The header is 44 bytes: 12 for RIFF, the size and WAVE, 24 for the format chunk, and 8 for
	// the data chunk's name and size. That puts "data" at offset 36 and the first sample at 44.
	ASSERT_EQ(Wav.size(), 44u + 3200u);
	EXPECT_EQ(Wav.substr(0, 4), "RIFF");
	EXPECT_EQ(Wav.substr(8, 8), "WAVEfmt ");
	EXPECT_EQ(Wav.substr(36, 4), "data");
	EXPECT_EQ(Audio->Response->GetContentType(), TEXT("audio/wav"));

	// The face document is a bare array of frames, so ParseObject would return null for it.
	TArray<TSharedPtr<FJsonValue>> Frames;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<UTF8CHAR>::Create(Face->Body()), Frames));
	ASSERT_EQ(Frames.Num(), 3);
	for (const TSharedPtr<FJsonValue>& Frame : Frames)
	{
		ASSERT_EQ(Frame->AsArray().Num(), 51);
		for (const TSharedPtr<FJsonValue>& Value : Frame->AsArray())
		{
			EXPECT_GE(Value->AsNumber(), 0.0);
			EXPECT_LE(Value->AsNumber(), 100.0);
		}
	}

	const TSharedPtr<FJsonObject> Motion = ParseObject(Body->Body());
	ASSERT_TRUE(Motion);
	// Narrowed to float because 0.1 has been through decimal text; EXPECT_FLOAT_EQ allows a few
	// units in the last place.
	EXPECT_FLOAT_EQ(float(Motion->GetNumberField(TEXT("totalTime"))), 0.1f);
	const TArray<TSharedPtr<FJsonValue>>& Curves = Motion->GetArrayField(TEXT("curves"));
	ASSERT_EQ(Curves.Num(), 3);
	for (const TSharedPtr<FJsonValue>& Curve : Curves)
	{
		EXPECT_FALSE(Curve->AsObject()->GetStringField(TEXT("name")).IsEmpty());
		ASSERT_EQ(Curve->AsObject()->GetArrayField(TEXT("rotas")).Num(), 3);
		// Index 2 is the last key, and it exists only because the fatal count check above has
		// passed.
		const TSharedPtr<FJsonObject>& Rotation = Curve->AsObject()->GetArrayField(TEXT("rotas"))[2]->AsObject();
		const double X = Rotation->GetNumberField(TEXT("x")), Y = Rotation->GetNumberField(TEXT("y")),
		             Z = Rotation->GetNumberField(TEXT("z")), W = Rotation->GetNumberField(TEXT("w"));
		// A rotation must be a unit quaternion. The tolerance leaves room for components rounded
		// when they were written as text.
		EXPECT_NEAR(X * X + Y * Y + Z * Z + W * W, 1.0, 1e-5);
	}
	EXPECT_EQ(Motion->GetObjectField(TEXT("Hips"))->GetArrayField(TEXT("pos")).Num(), 3);

	// Replaced content is what gets served.
	Service.SetFile(FDevService::BodyFilePath, "{\"totalTime\":2}", "application/json");
	const FHttpOutcomeRef Replaced = Fetch(Service.Url(FDevService::BodyFilePath));
	ASSERT_TRUE(TickUntilComplete(Replaced));
	EXPECT_EQ(Replaced->Body(), "{\"totalTime\":2}");
}

TEST_F(DevService, HoldAnswersOnlyOnceAllRequestsArrived)
{
	ASSERT_TRUE(Service.IsRunning());
	const char* Paths[] = {FDevService::AudioFilePath, FDevService::FaceFilePath, FDevService::BodyFilePath};
	// Each path is requested only once below, yet all three are answered, so the count of 3 runs
	// across the held paths and not for each path alone.
	for (const char* Path : Paths)
		Service.SetFault(Path, FDevFault::Hold(3, 5000));

	const FHttpOutcomeRef First = Fetch(Service.Url(Paths[0]));
	const FHttpOutcomeRef Second = Fetch(Service.Url(Paths[1]));
	// Ticking for a while gives a premature answer the chance to show; checking right after the
	// start would prove nothing.
	TickFor(0.3);
	EXPECT_EQ(First->Completions + Second->Completions, 0);
	const FHttpOutcomeRef Third = Fetch(Service.Url(Paths[2]));
	ASSERT_TRUE(TickUntilComplete({First, Second, Third}, 4.0));
	for (const FHttpOutcomeRef& O : {First, Second, Third})
	{
		ASSERT_TRUE(O->Response);
		EXPECT_EQ(O->Response->GetResponseCode(), 200);
	}
}

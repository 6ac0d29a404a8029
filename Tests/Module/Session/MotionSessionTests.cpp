// The motion session and its latent action against the loopback service:
// token reuse and refresh, refusals and retries, cancel, actions in flight
// together, the on-disk cache, Lua, and no secret or token in any log line
// or error text.
#include "CoreMinimal.h"
#include "DevService.h"
#include "Harness/EngineLoop.h"
#include "Harness/LuaScriptHost.h"
#include "HttpModule.h"
#include "KelDM_Documents.h"
#include "KelDM_MotionSession.h"
#include "KelDM_SpeakAction.h"
#include "Support/TestSupport.h"
#include "UObject/StrongObjectPtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs sessions and speak actions against a service object the fixture owns, ticking the engine
// loop by hand until a condition holds or time runs out. MakeSession points a session at the
// service's addresses, Start binds recording handlers to an action and activates it, and
// SpeakAndWait pumps until the outcome is in. Outcomes, Counts and Actions grow together, so one
// index finds an utterance in all three. The service counts requests by path, and those counts
// show the retries and the token reuse. TearDown then searches the captured log and the recorded
// errors for the credentials.
constexpr const char* AppId = "kel-session-app";
constexpr const char* Secret = "S3ss10n-s3cr3t-4Kq";
constexpr const char* Token = "T0k3n-s3ss10n-8Jv";

// What a handler received, reduced to counts and copied bytes, so a test can check it after the
// callback has returned.
struct FOutcome
{
	bool bSuccess = false;
	KelDM_SpeakFailure Reason = KelDM_SpeakFailure::None;
	FString Error;
	int32 NumCurves = 0;
	int32 NumBones = 0;
	float BodyTime = 0.0f;
	std::string Audio;
	FString Answer;
};

class MotionSessionTest : public ::testing::Test
{
protected:
	// With the default of 0 one token serves several motion requests, as the two utterances in
	// flight show; the reuse test passes 2 to have the token refused on its third use.
	static FDevServiceConfig Config(int MaxUses = 0)
	{
		FDevServiceConfig C;
		C.AppId = AppId;
		C.AppSecret = Secret;
		C.AccessToken = Token;
		C.TokenMaxUses = MaxUses;
		return C;
	}

	// Releases the strong pointers and shuts HTTP down first, then ticks three frames, so that
	// lines logged during the shutdown and those frames are searched as well.
	void TearDown() override
	{
		Actions.clear();
		Sessions.clear();
		FHttpModule::Get().Shutdown();
		for (int32 Frame = 0; Frame < 3; ++Frame)
			FEngineLoop::Get().Tick(1.0f / 60.0f);
		for (const FCapturedLogLine& Line : Capture.Lines())
		{
			const std::string Text = Line.Text.ToUtf8();
			EXPECT_EQ(Text.find(Secret), std::string::npos) << "log line shows the secret: " << Text;
			EXPECT_EQ(Text.find(Token), std::string::npos) << "log line shows a token: " << Text;
		}
		for (const FOutcome& O : Outcomes)
		{
			const std::string Text = O.Error.ToUtf8();
			EXPECT_EQ(Text.find(Secret), std::string::npos) << Text;
			EXPECT_EQ(Text.find(Token), std::string::npos) << Text;
		}
	}

	// Reads the current Service, so a test that replaces the service must do so before it calls
	// MakeSession.
	FString Url(const char* Path) const { return KelTest::Utf8(Service->Url(Path)); }

	// Tweak runs last, just before the session is created, so it can override the cache and retry
	// settings made here. The session is also held in Sessions, because the raw pointer returned
	// would not keep it from garbage collection.
	UKelDM_MotionSession* MakeSession(bool bCache, const std::string& Secret_ = Secret,
	                                  const std::function<void(FKelMotionSessionSettings&)>& Tweak = nullptr)
	{
		FKelAPIConfig Api = KelDM_Documents::MakeDefaultAPIConfig();
		Api.TokenAPI_EN_US = Url(FDevService::TokenPath);
		Api.TextBroadcastMotionAPI_EN_US = Url(FDevService::TextBroadcastPath);
		Api.VoiceBroadcastMotionAPI_EN_US = Url(FDevService::VoiceBroadcastPath);
		Api.AnswerCollectAPI_EN_US = Url(FDevService::AnswerCollectPath);
		FKelMotionSessionSettings Settings;
		Settings.useCache = bCache;
		Settings.cacheDir = KelTest::Utf8(CacheDir.Path());
		// Tests that resend have to wait this out, so a short delay keeps them well inside Pump's
		// 15 seconds.
		Settings.retryDelaySeconds = 0.05f;
		if (Tweak)
			Tweak(Settings);
		UKelDM_MotionSession* Session = UKelDM_MotionSession::CreateMotionSession(Api, KelRegion::EN_US, Settings);
		Session->SetCredentials(KelTest::Utf8(AppId), KelTest::Utf8(Secret_));
		Sessions.emplace_back(Session);
		return Session;
	}

	// Starts an utterance whose outcome lands in Outcomes[Index].
	UKelDM_SpeakAction* Start(UKelDM_SpeakAction* Action)
	{
		// The handlers capture this index and not a reference, because a later Start can
		// reallocate Outcomes and Counts while this utterance is still in flight.
		const size_t Index = Outcomes.size();
		Outcomes.emplace_back();
		Counts.push_back(0);
		// Builds the handler for either delegate; bSuccess records which of the two fired, since
		// both carry the same arguments.
		auto Record = [this, Index](bool bSuccess)
		{
			return
			    [this, Index, bSuccess](const FKelFaceData& Face, const FKelBodyData& Body, const TArray<uint8>& Audio,
			                            const FString& Answer, KelDM_SpeakFailure Reason, const FString& Error)
			{
				// A count and not a flag: success and failure add to the same number, so 1 means a
				// single outcome in all, and a second one of either kind would show as 2.
				++Counts[Index];
				Outcomes[Index] = {bSuccess,
				                   Reason,
				                   Error,
				                   Face.curves.Num(),
				                   Body.names.Num(),
				                   Body.totalTime,
				                   std::string(reinterpret_cast<const char*>(Audio.GetData()), size_t(Audio.Num())),
				                   Answer};
			};
		};
		// Both handlers are bound before Activate, or an outcome delivered during that call would
		// go unrecorded.
		Action->OnSuccess.AddLambda(Record(true));
		Action->OnFailure.AddLambda(Record(false));
		Actions.emplace_back(Action);
		Action->Activate();
		return Action;
	}

	// Speaks Text and waits for the outcome.
	const FOutcome& SpeakAndWait(UKelDM_MotionSession* Session, const FString& Text)
	{
		Start(UKelDM_SpeakAction::Speak(Session, Text));
		const size_t Index = Outcomes.size() - 1;
		EXPECT_TRUE(Pump([&] { return Counts[Index] > 0; })) << "no outcome";
		// The reference points into Outcomes and may dangle after the next Start. Tests that need
		// the outcome for longer copy it.
		return Outcomes[Index];
	}

	// The result tells a met condition from a timeout, so callers assert on it. A condition that
	// stays false turns this into a plain wait.
	static bool Pump(const std::function<bool()>& Done, double TimeoutSeconds = 15.0)
	{
		return FEngineLoop::Get().TickUntil(Done, TimeoutSeconds);
	}

	size_t Requests(const char* Path) const { return Service->GetRequestCount(Path); }

	// Looks in the file itself and not in the session's memory, so it turns true only once the key
	// has reached the disk.
	bool IndexLists(const FString& Key) const
	{
		return KelTest::ReadFileBytes(CacheDir / "index.txt").find(Key.ToUtf8()) != std::string::npos;
	}

	// Members are destroyed in reverse order of declaration: the service goes before the log
	// capture, and the cache folder goes last of all.
	KelTest::FScopedTempDir CacheDir;
	FLogCapture Capture;
	std::unique_ptr<FDevService> Service = std::make_unique<FDevService>(Config());
	std::vector<TStrongObjectPtr<UKelDM_MotionSession>> Sessions;
	std::vector<TStrongObjectPtr<UKelDM_SpeakAction>> Actions;
	std::vector<FOutcome> Outcomes;
	std::vector<int> Counts;
};

TEST_F(MotionSessionTest, DeliversTheMotionOnceAndReusesTheTokenUntilItExpires)
{
	// The new service has to be in place before MakeSession, which copies its addresses into the
	// session's configuration.
	Service = std::make_unique<FDevService>(Config(/*MaxUses=*/2));
	UKelDM_MotionSession* Session = MakeSession(false);
	for (const TCHAR* Text : {TEXT("one"), TEXT("two"), TEXT("three")})
	{
		const FOutcome& O = SpeakAndWait(Session, Text);
		ASSERT_TRUE(O.bSuccess) << O.Error.ToUtf8();
		EXPECT_EQ(O.Reason, KelDM_SpeakFailure::None);
		EXPECT_EQ(O.NumCurves, 51);
		EXPECT_EQ(O.NumBones, 3);
		EXPECT_EQ(O.Audio, FDevService::DefaultAudio());
	}
	// The third utterance met the expired token: one new token, one resend.
	EXPECT_EQ(Requests(FDevService::TokenPath), 2u);
	// One request each for the first two utterances and two for the third, the refused one and its
	// resend: 1 + 1 + 2 = 4.
	EXPECT_EQ(Requests(FDevService::TextBroadcastPath), 4u);
	EXPECT_EQ(Session->GetNumTokenRequests(), 2);
	for (int Count : Counts)
		EXPECT_EQ(Count, 1);
}

TEST_F(MotionSessionTest, RefusalsAndRetriesByKind)
{
	struct FCase
	{
		const char* Name;
		const char* Path;
		FDevFault Fault;
		bool bSuccess;
		KelDM_SpeakFailure Reason;
		size_t TokenRequests;
		// Counts the motion request alone. A download that is retried doesn't repeat it, so the
		// download rows expect 1.
		size_t MotionRequests;
	};
	FDevFault NotFound = FDevFault::WithStatus(404, "no such endpoint");
	// Failing's second number is how many requests meet the fault. One 503 costs one resend,
	// giving 2 requests; three use up the first attempt and both resends, giving 3 and a failure.
	// A 401 costs a new token and one resend, so a second 401 ends the utterance at 2 and 2.
	const FCase Cases[] = {
	    {"401 then success", FDevService::TextBroadcastPath, FDevFault::Failing(401, 1), true, KelDM_SpeakFailure::None,
	     2, 2},
	    {"401 twice", FDevService::TextBroadcastPath, FDevFault::Failing(401, 2), false,
	     KelDM_SpeakFailure::TokenRefused, 2, 2},
	    {"503 retried", FDevService::TextBroadcastPath, FDevFault::Failing(503, 1), true, KelDM_SpeakFailure::None, 1,
	     2},
	    {"503 past the retries", FDevService::TextBroadcastPath, FDevFault::Failing(503, 3), false,
	     KelDM_SpeakFailure::RequestRefused, 1, 3},
	    {"404 not retried", FDevService::TextBroadcastPath, NotFound, false, KelDM_SpeakFailure::RequestRefused, 1, 1},
	    {"connection cut, retried", FDevService::TextBroadcastPath,
	     []
	     {
		     // The cut applies to one request only, so the resend gets through and the case ends
		     // in success.
		     FDevFault F = FDevFault::ResetMidBody();
		     F.Times = 1;
		     return F;
	     }(),
	     true, KelDM_SpeakFailure::None, 1, 2},
	    {"token endpoint 503 retried", FDevService::TokenPath, FDevFault::Failing(503, 1), true,
	     KelDM_SpeakFailure::None, 2, 1},
	    {"a download 503 retried", FDevService::FaceFilePath, FDevFault::Failing(503, 1), true,
	     KelDM_SpeakFailure::None, 1, 1},
	    {"a download 404", FDevService::BodyFilePath, NotFound, false, KelDM_SpeakFailure::Download, 1, 1},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// A new service and a new session for each case: request counts start from zero and no
		// token is carried over, so the expected numbers belong to this case alone.
		Service = std::make_unique<FDevService>(Config());
		Service->SetFault(Case.Path, Case.Fault);
		const FOutcome O = SpeakAndWait(MakeSession(false), TEXT("hello"));
		EXPECT_EQ(O.bSuccess, Case.bSuccess) << O.Error.ToUtf8();
		EXPECT_EQ(O.Reason, Case.Reason) << O.Error.ToUtf8();
		EXPECT_EQ(Requests(FDevService::TokenPath), Case.TokenRequests);
		EXPECT_EQ(Requests(FDevService::TextBroadcastPath), Case.MotionRequests);
		// Outcomes and Counts keep growing over the cases, so the current one is the last.
		EXPECT_EQ(Counts.back(), 1);
	}
}

// A file larger than downloadMaxBytes fails the utterance as Download at
// once: not retried, not taken for a failure of the transport.
TEST_F(MotionSessionTest, ADownloadPastItsSizeLimitFailsOnceAsDownload)
{
	// The limit is one byte less than the audio the service sends, the smallest overshoot there
	// can be.
	UKelDM_MotionSession* Session =
	    MakeSession(false, Secret,
	                [](FKelMotionSessionSettings& Settings)
	                { Settings.downloadMaxBytes = int64(FDevService::DefaultAudio().size()) - 1; });
	const FOutcome O = SpeakAndWait(Session, TEXT("hello"));
	EXPECT_FALSE(O.bSuccess);
	EXPECT_EQ(O.Reason, KelDM_SpeakFailure::Download);
	// The message has to name the file that was too large, as Download alone doesn't tell which of
	// them failed.
	EXPECT_NE(O.Error.ToUtf8().find("audio (larger than"), std::string::npos) << O.Error.ToUtf8();
	EXPECT_EQ(Requests(FDevService::AudioFilePath), 1u);
}

TEST_F(MotionSessionTest, AWrongSecretFailsAsTokenRefusedWithoutShowingIt)
{
	// The wrong secret begins with the real one, so if it appeared in a log line or an error,
	// TearDown's search for the real secret would find it too.
	const std::string Wrong = std::string(Secret) + "-wrong";
	const FOutcome O = SpeakAndWait(MakeSession(false, Wrong), TEXT("hello"));
	EXPECT_FALSE(O.bSuccess);
	EXPECT_EQ(O.Reason, KelDM_SpeakFailure::TokenRefused);
	EXPECT_NE(O.Error.ToUtf8().find("10001"), std::string::npos) << O.Error.ToUtf8();
	// Without a token the utterance ends before any motion request is sent.
	EXPECT_EQ(Requests(FDevService::TextBroadcastPath), 0u);
}

TEST_F(MotionSessionTest, CancelMidDownloadCompletesOnceAndCachesNothing)
{
	// Caching is on, so the missing entry checked at the end is due to the cancel and not to the
	// settings.
	UKelDM_MotionSession* Session = MakeSession(true);
	Service->SetFault(FDevService::BodyFilePath, FDevFault::Delay(3000));
	UKelDM_SpeakAction* Action = Start(UKelDM_SpeakAction::Speak(Session, TEXT("cancel me")));
	// Waits until the service has seen the body request; with its answer held back, the cancel is
	// sure to land in the middle of the downloads.
	ASSERT_TRUE(Pump([&] { return Requests(FDevService::BodyFilePath) == 1; }));
	Action->Cancel();
	// Checked without a tick in between: Cancel delivers the outcome before it returns.
	EXPECT_EQ(Counts[0], 1);
	EXPECT_EQ(Outcomes[0].Reason, KelDM_SpeakFailure::Cancelled);
	Action->Cancel();
	// The cancelled transfer ends long before the service's delay.
	EXPECT_TRUE(Pump([] { return FHttpModule::Get().GetNumPendingRequests() == 0; }, 2.0));
	// Gives a late completion, or the second Cancel, ten frames in which to produce another
	// outcome before the count is checked again.
	for (int32 Frame = 0; Frame < 10; ++Frame)
		FEngineLoop::Get().Tick(1.0f / 60.0f);
	EXPECT_EQ(Counts[0], 1);
	EXPECT_FALSE(KelTest::PathExists(CacheDir / (Action->GetCacheKey().ToUtf8() + ".kelmotion")));
	EXPECT_FALSE(Session->IsCached(Action->GetCacheKey()));
}

TEST_F(MotionSessionTest, TwoUtterancesInFlightKeepTheirOwnFiles)
{
	UKelDM_MotionSession* Session = MakeSession(false);
	// The first utterance's audio is slow; meanwhile the service's body
	// document changes and the second utterance runs to its end.
	FDevFault SlowAudio = FDevFault::Delay(700);
	// Only the first audio request is slow, so the second utterance can overtake the first.
	SlowAudio.Times = 1;
	Service->SetFault(FDevService::AudioFilePath, SlowAudio);
	Start(UKelDM_SpeakAction::Speak(Session, TEXT("first")));
	ASSERT_TRUE(
	    Pump([&] { return Requests(FDevService::BodyFilePath) == 1 && Requests(FDevService::AudioFilePath) == 1; }));
	// One pending request means that only the slow audio is left. The first utterance already has
	// its body, so the change below can't reach it by way of the service.
	ASSERT_TRUE(Pump([] { return FHttpModule::Get().GetNumPendingRequests() == 1; }));
	std::string Other = FDevService::DefaultBodyDocument();
	// 15 is the length of the text replaced, "totalTime":0.1 with its quotes. If the document no
	// longer held that text, find would return npos and replace would throw.
	Other.replace(Other.find("\"totalTime\":0.1"), 15, "\"totalTime\":0.7");
	Service->SetFile(FDevService::BodyFilePath, Other, "application/json");
	Start(UKelDM_SpeakAction::Speak(Session, TEXT("second")));
	ASSERT_TRUE(Pump([&] { return Counts[0] > 0 && Counts[1] > 0; }));
	ASSERT_TRUE(Outcomes[0].bSuccess && Outcomes[1].bSuccess);
	// If the two shared their downloaded files, the first would report the second's 0.7 here.
	EXPECT_FLOAT_EQ(Outcomes[0].BodyTime, 0.1f);
	EXPECT_FLOAT_EQ(Outcomes[1].BodyTime, 0.7f);
	EXPECT_EQ(Requests(FDevService::TokenPath), 1u) << "both waited for one token";
}

TEST_F(MotionSessionTest, ACachedUtteranceMakesNoRequestAndADamagedEntryIsFetchedAgain)
{
	UKelDM_MotionSession* Session = MakeSession(true);
	ASSERT_TRUE(SpeakAndWait(Session, TEXT("hello again")).bSuccess);
	const FString Key = Actions.back()->GetCacheKey();
	// The outcome doesn't wait for the store, so the entry may turn up some frames later.
	ASSERT_TRUE(Pump([&] { return Session->IsCached(Key); }));
	EXPECT_FALSE(Actions.back()->WasServedFromCache());

	// Served from disk, by this session and by a new one on the same folder.
	Service->ClearRequests();
	// The index on disk lists the entry once its rewrite is done.
	ASSERT_TRUE(
	    Pump([&] { return KelTest::ReadFileBytes(CacheDir / "index.txt").find(Key.ToUtf8()) != std::string::npos; }));
	// Round 0 asks the session that stored the entry; round 1 asks a new one, which can know of it
	// only from the folder.
	for (int Round = 0; Round < 2; ++Round)
	{
		UKelDM_MotionSession* S = Round == 0 ? Session : MakeSession(true);
		// How many frames that takes depends on the worker threads' load: the
		// session benchmark measures it, this test only that no request goes.
		const FOutcome O = SpeakAndWait(S, TEXT("hello again"));
		ASSERT_TRUE(O.bSuccess) << O.Error.ToUtf8();
		EXPECT_TRUE(Actions.back()->WasServedFromCache());
		EXPECT_EQ(O.Audio, FDevService::DefaultAudio());
		EXPECT_EQ(O.NumBones, 3);
	}
	EXPECT_EQ(Service->GetRequestCount(), 0u);

	// A flipped byte fails the entry's digest: dropped, fetched, stored again.
	const std::string Path = CacheDir / (Key.ToUtf8() + ".kelmotion");
	std::string Bytes = KelTest::ReadFileBytes(Path);
	ASSERT_GT(Bytes.size(), 100u);
	// The XOR changes the byte whatever its value, and the file keeps its length, so only the
	// content is wrong.
	Bytes[Bytes.size() / 2] ^= 0x20;
	KelTest::WriteFileBytes(Path, Bytes);
	// The session still lists the entry, so it finds the damage while loading and has to turn to
	// the service within the same utterance.
	const FOutcome O = SpeakAndWait(Session, TEXT("hello again"));
	ASSERT_TRUE(O.bSuccess) << O.Error.ToUtf8();
	EXPECT_FALSE(Actions.back()->WasServedFromCache());
	// The requests were cleared before the cached rounds, and those sent none, so this one is the
	// fetch after the damage.
	EXPECT_EQ(Requests(FDevService::TextBroadcastPath), 1u);
	ASSERT_TRUE(Pump([&] { return Session->IsCached(Key); }));
	EXPECT_NE(KelTest::ReadFileBytes(Path), Bytes);
}

TEST_F(MotionSessionTest, TheCacheKeepsItsSizeByDroppingTheLeastRecentlyUsed)
{
	FKelAPIConfig Api = KelDM_Documents::MakeDefaultAPIConfig();
	Api.TokenAPI_EN_US = Url(FDevService::TokenPath);
	Api.TextBroadcastMotionAPI_EN_US = Url(FDevService::TextBroadcastPath);
	// useCache keeps its default, which has to be on for this test. The extra 400 bytes in the
	// limit leave room for what two entries hold besides the files, such as the length lines and
	// the digest.
	FKelMotionSessionSettings Settings;
	Settings.cacheDir = KelTest::Utf8(CacheDir.Path());
	// Room for two entries of the service's small files, not three.
	Settings.cacheMaxBytes = 2 * int64(FDevService::DefaultAudio().size() + FDevService::DefaultBodyDocument().size() +
	                                   FDevService::DefaultFaceDocument().size()) +
	                         400;
	UKelDM_MotionSession* Session = UKelDM_MotionSession::CreateMotionSession(Api, KelRegion::EN_US, Settings);
	Sessions.emplace_back(Session);
	Session->SetCredentials(KelTest::Utf8(AppId), KelTest::Utf8(Secret));
	std::vector<FString> Keys;
	// "a" and "b" fill the cache. The second "a" is a use of the stored entry and leaves "b" as
	// the oldest, so storing "c" drops "b". Without that repeat "a" would be the one to go.
	for (const TCHAR* Text : {TEXT("a"), TEXT("b"), TEXT("a"), TEXT("c")})
	{
		ASSERT_TRUE(SpeakAndWait(Session, Text).bSuccess);
		Keys.push_back(Actions.back()->GetCacheKey());
		// The store's last step rewrites the index, after the trim; its
		// completion follows.
		ASSERT_TRUE(Pump([&] { return IndexLists(Keys.back()); }));
		// Always waits the full 0.2 seconds. For the second "a" the check above passes at once, as
		// its key is already listed, so this wait is what gives its use time to be recorded.
		Pump([] { return false; }, 0.2);
	}
	EXPECT_TRUE(Session->IsCached(Keys[0])) << "used again, so kept";
	EXPECT_FALSE(Session->IsCached(Keys[1])) << "least recently used";
	EXPECT_TRUE(Session->IsCached(Keys[3]));
	EXPECT_LE(Session->GetCacheBytes(), Settings.cacheMaxBytes);
	// The session may stop listing an entry before its file is gone, so the deletion is polled
	// for.
	EXPECT_TRUE(Pump([&] { return !KelTest::PathExists(CacheDir / (Keys[1].ToUtf8() + ".kelmotion")); }, 5.0));
}

TEST_F(MotionSessionTest, LuaSpeaksWithOneCallAndHearsTheEvents)
{
	FLuaScriptHost Host;
	const std::string Base = Service->BaseUrl();
	// The script never calls Activate and binds its handlers after Speak, so the action must not
	// finish before they are in place. The second action is cancelled straight away and its reason
	// is asserted with no RunUntil between, so that event has to arrive during the Cancel call.
	// Enum values cross into Lua as their names, such as 'EN_US' and 'Cancelled'.
	const std::string Script =
	    "local base = '" + Base +
	    "'\n"
	    "local api = FKelAPIConfig{TokenAPI_EN_US = base .. '/users/getAppToken',\n"
	    "  TextBroadcastMotionAPI_EN_US = base .. '/v3.0/api/textBroadcastMotion'}\n"
	    "local session = UKelDM_MotionSession.CreateMotionSession(api, 'EN_US', FKelMotionSessionSettings{useCache = "
	    "false})\n"
	    "session:SetCredentials('" +
	    std::string(AppId) + "', '" + Secret +
	    "')\n"
	    "local got\n"
	    "local a = UKelDM_SpeakAction.Speak(session, 'Hello!')\n"
	    "a.OnSuccess:Add(function(face, body, audio, answer, reason, err) got = {ok = true, t = body.totalTime, audio "
	    "= #audio} end)\n"
	    "a.OnFailure:Add(function(face, body, audio, answer, reason, err) got = {ok = false, reason = reason, err = "
	    "err} end)\n"
	    "assert(Host.RunUntil(function() return got ~= nil end, 15), 'no outcome')\n"
	    "assert(got.ok, tostring(got.reason) .. ': ' .. tostring(got.err))\n"
	    "assert(got.audio > 0 and got.t > 0)\n"
	    "local c = UKelDM_SpeakAction.Speak(session, 'never mind')\n"
	    "local cancelled\n"
	    "c.OnFailure:Add(function(face, body, audio, answer, reason, err) cancelled = reason end)\n"
	    "c:Cancel()\n"
	    "assert(cancelled == 'Cancelled', tostring(cancelled))\n";
	// A failed assert in the script makes RunString return false, and its message is then read
	// from GetLastError. Nothing lands in Outcomes here, so of TearDown's two searches only the
	// one through the log applies.
	EXPECT_TRUE(Host.RunString(KelTest::Utf8(Script), TEXT("=speak"))) << Host.GetLastError().ToUtf8();
}
} // namespace

// Lua over the module's own surface: defaults, ref parameters, records and
// the engine calls behind the library functions.
#include "DevService.h"
#include "Engine/Engine.h"
#include "Harness/LuaScriptHost.h"
#include "Harness/ScriptRegistry.h"
#include "HttpModule.h"
#include "KelDM_BpFuncLib.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{
class SurfaceLuaTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Host.SetErrorHandler([this](const FString& Message) { Errors.Add(Message); });
	}

	::testing::AssertionResult Run(const char* Source)
	{
		if (Host.RunString(FString(Source), TEXT("=surface")))
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << Host.GetLastError().ToUtf8();
	}

	FLuaScriptHost Host;
	TArray<FString> Errors;
};

const FScriptFunction& LibraryFunction(const TCHAR* Name)
{
	const FScriptClass* Lib = FScriptRegistry::Get().FindClass(FString(TEXT("UKelDM_BpFuncLib")));
	check(Lib);
	const FScriptFunction* Function = Lib->FindFunction(Name);
	checkf(Function, "library function not registered");
	return *Function;
}

// Calls Name with its first input set and every other parameter left to
// its script default.
FString CallWithDefaults(const TCHAR* Name, const FString& First)
{
	const FScriptFunction& Function = LibraryFunction(Name);
	TArray<FScriptValue> Frame = Function.MakeDefaultFrame();
	Frame[0] = FScriptValue(First);
	FScriptValue Result;
	Function.Call(nullptr, Frame, Result);
	return Result.As<FString>();
}
} // namespace

TEST(SurfaceDefaultsTest, ScriptDefaultsAreTheNativeDefaults)
{
	using L = UKelDM_BpFuncLib;
	EXPECT_EQ(CallWithDefaults(TEXT("MakeJsonTextBroadcastMotion"), TEXT("hi")),
	          L::MakeJsonTextBroadcastMotion(TEXT("hi")));
	EXPECT_EQ(CallWithDefaults(TEXT("MakeJsonAnswerCollectMotion"), TEXT("q")),
	          L::MakeJsonAnswerCollectMotion(TEXT("q")));
	EXPECT_EQ(CallWithDefaults(TEXT("MakeJsonVoiceBroadcastMotion"), TEXT("u")),
	          L::MakeJsonVoiceBroadcastMotion(TEXT("u")));
	EXPECT_EQ(CallWithDefaults(TEXT("SwitchUrl"), TEXT("a")), L::SwitchUrl(TEXT("a"), FString(), FString()));
}

TEST_F(SurfaceLuaTest, AnUnconnectedInputBehavesAsItsListedDefault)
{
	EXPECT_TRUE(Run("local short = KelDM.MakeJsonTextBroadcastMotion('hi')\n"
	                "local full = KelDM.MakeJsonTextBroadcastMotion('hi', 'wav', 'aixia', 50, 50, 50, 1, 'male', 0, 0,"
	                " 15, 3, false, 0, false)\n"
	                "assert(short == full)\n"
	                "local voice = KelDM.MakeJsonVoiceBroadcastMotion('u', nil, nil, 'female')\n"
	                "assert(voice == KelDM.MakeJsonVoiceBroadcastMotion('u', 'wav', 0, 'female', 0, 1, 0, 15, 3, false,"
	                " 0, false))\n"
	                "assert(KelDM.SwitchUrl('a', 'b', 'c') == 'a')\n"
	                "assert(UKelDM_BpFuncLib == KelDM)\n"));
}

TEST_F(SurfaceLuaTest, RefParametersComeBackUpdatedEvenWhenTheResultIsFalse)
{
	EXPECT_TRUE(Run("local hit, val = KelDM.TickAdd(0, 0.5, 1)\n"
	                "assert(hit == false and val == 0.5)\n"
	                "hit, val = KelDM.TickAdd(val, 0.5, 1)\n"
	                "assert(hit == true and val == 1)\n"
	                "hit, val = KelDM.TickAdd(val, 0.5, 1)\n"
	                "assert(hit == false and val == 1)\n"
	                "local remain = KelDM.TickRemainTime(0.3, 0.5)\n"
	                "assert(remain == 0)\n"
	                "local str, other = KelDM.TestUParamRef('in')\n"
	                "assert(type(str) == 'string' and type(other) == 'string')\n"));
}

TEST_F(SurfaceLuaTest, RecordsAndOutParameters)
{
	EXPECT_TRUE(Run("local dir, name, ext = KelDM.SplitFilePath('C:/x/y/clip.face.json')\n"
	                "assert(dir == 'C:/x/y' and name == 'clip.face' and ext == 'json')\n"
	                "local body = KelDM.ParseJsonToBodydata('{}')\n"
	                "assert(type(body.id) == 'number' and body.totalTime == 0)\n"
	                "body.totalTime = 2\n"
	                "local again, total = KelDM.ParseJsonToBodydataRecommend('{}', body)\n"
	                "assert(again.totalTime == total)\n"
	                "local config = FKelAPIConfig()\n"
	                "assert(config.TokenAPI_EN_US:match('^https://.*/users/getAppToken$'))\n"
	                "assert(config.AnswerCollectAPI_EN_US == '')\n"
	                "local digestOk, digests = KelDM.ParseJsonToGetDigest('not json')\n"
	                "assert(digestOk == false and #digests == 0)\n"
	                "assert(KelDM.StringToByteArray('hi') == 'hi')\n"));
}

TEST_F(SurfaceLuaTest, EngineControlReachesTheEngine)
{
	GEngine->ResetConsoleState();
	EXPECT_TRUE(Run("KelDM.SetFps()\n"
	                "KelDM.SetMaxPerGroupForStat()\n"
	                "KelDM.ShowOrHideStat('Unit')\n"
	                "KelDM.ShowOrHideStat(0)\n"));
	EXPECT_FLOAT_EQ(GEngine->GetMaxFPS(), 60.0f);
	EXPECT_EQ(GEngine->GetStatsMaxPerGroup(), 100);
	EXPECT_TRUE(GEngine->IsStatPageVisible(TEXT("unit")));
	EXPECT_TRUE(GEngine->IsStatPageVisible(TEXT("fps")));
	EXPECT_TRUE(Errors.IsEmpty());
}

TEST_F(SurfaceLuaTest, ObjectsComeFromTheirFactories)
{
	EXPECT_TRUE(Run("local r = UKelDM_HttpRequest.CreateHttpRequest()\n"
	                "assert(r.mPrintLog == false)\n"
	                "assert(not pcall(function() r.mPrintLog = true end))\n"
	                "local handle = r.OnCompleted:Add(function(ok, text) end)\n"
	                "assert(r.OnCompleted:IsBound() and not r.OnGetAppTokenCompleted:IsBound())\n"
	                "local d = UKelDM_HttpDownload.CreateHttpDownload()\n"
	                "assert(d.NeedSave == false and d.SavePath == '')\n"
	                "local t = UKelDM_HttpRequest_TTS.CreateHttpRequest_TTS()\n"
	                "assert(t.ShowDebug == false)\n"
	                "local set = UKelDM_TTSHttpDownload.CreateTTSHttpDownload()\n"
	                "assert(tostring(set):match('^UKelDM_TTSHttpDownload'))\n"
	                "local fps = Host.SpawnActor('AKelActor_FPS')\n"
	                "assert(fps.EnableCustomFps == false and fps.CustomFps == 60)\n"));
}

// The road of a motion request, scripted: token, text broadcast, answer,
// the three downloads, and the two records, against the loopback service.
TEST_F(SurfaceLuaTest, AMotionRequestRunsFromScriptAgainstTheLoopbackService)
{
	FDevService Service;
	ASSERT_TRUE(Service.IsRunning());
	const std::string Script =
	    "local base = '" + Service.BaseUrl() +
	    "'\n"
	    "local function await(what, seconds)\n"
	    "  assert(Host.RunUntil(function() return what() ~= nil end, seconds or 20), 'no answer')\n"
	    "  return what()\n"
	    "end\n"
	    "local token\n"
	    "local r = UKelDM_HttpRequest.CreateHttpRequest()\n"
	    "r.OnGetAppTokenCompleted:Add(function(ok, text) token = {ok, text} end)\n"
	    "r.OnCompleted:Add(function() error('token answers come on their own event') end)\n"
	    "r:GetAppToken(base .. '/users/getAppToken', 'kel-dev-app', 'kel-dev-secret', 'GET', false)\n"
	    "await(function() return token end)\n"
	    "assert(token[1] == true and token[2] == 'kel-dev-token', token[2])\n"
	    "local answer\n"
	    "local m = UKelDM_HttpRequest.CreateHttpRequest()\n"
	    "m.OnCompleted:Add(function(ok, text) answer = {ok, text} end)\n"
	    "m:DoRequestEasy(token[2], base .. '/v3.0/api/textBroadcastMotion', KelDM.MakeJsonTextBroadcastMotion('hi'),"
	    " 'POST', false)\n"
	    "await(function() return answer end)\n"
	    "assert(answer[1], answer[2])\n"
	    "local ok, audio, face, body = KelDM.ParseJsonTmp(answer[2], '', 'TextBroadcast')\n"
	    "assert(ok and audio ~= '' and face ~= '' and body ~= '', answer[2])\n"
	    "local files\n"
	    "local set = UKelDM_TTSHttpDownload.CreateTTSHttpDownload()\n"
	    "set.OnCompleted:Add(function(...) files = table.pack(...) end)\n"
	    "set:DoDownload(audio, face, body, false)\n"
	    "await(function() return files end)\n"
	    "assert(files.n == 6 and files[1] and files[3] and files[5])\n"
	    "assert(files[2]:sub(1, 4) == 'RIFF')\n"
	    "local faceData = KelDM.ParseJsonToFacedata(files[4])\n"
	    "local bodyData = KelDM.ParseJsonToBodydata(files[6])\n"
	    "assert(bodyData.totalTime > 0 and faceData.totalTime > 0, tostring(bodyData) .. tostring(faceData))\n";
	EXPECT_TRUE(Run(Script.c_str()));
	EXPECT_TRUE(Errors.IsEmpty()) << Errors[0];
	EXPECT_EQ(Service.GetRequestCount(FDevService::TextBroadcastPath), 1u);
	FHttpModule::Get().Shutdown();
}

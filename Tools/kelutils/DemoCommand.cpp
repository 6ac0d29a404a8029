// kelutils demo: walks the road of a typical motion request through the
// script surface, with the bundled Lua script (demo.lua, built into the
// executable): token, text broadcast, ParseJsonTmp, combined download,
// ParseJsonToFacedata, ParseJsonToBodydata. The two documents are parsed
// off the game thread through one UKelDM_AsyncParse object, both at once;
// --sync parses them with the library's synchronous functions instead, for
// contrast. Each step is printed with its time; then the motion's duration,
// bones, facial curves and a few sampled rotations and weights, and the
// game thread's longest stall during the steps.
//
// The stall. The game thread cannot present a frame while a Tick runs, nor
// while it is busy between Ticks: the script runs on it there, so a
// synchronous parse called from script holds frames up without being inside
// any Tick. The stall is therefore the longer of the engine loop's longest
// Tick and its longest busy stretch without a Tick (FEngineLoop's frame
// statistics; the loop's own pause between frames is idle, not counted),
// from just before the first step to the end of the last one. The writing
// of the charts and exports afterwards is the demo's own and not measured.
//
// Service: without --service the demo starts the loopback development
// service (FKelDevServer, plain HTTP on an ephemeral port) and points the
// script's endpoints at it; --appid and --secret then set the credentials
// both sides use. With --service (a base URL such as https://host, or a
// running kelutils serve's) the endpoints are FKelAPIConfig's paths on that
// URL for --region; --appid and --secret default to the development
// service's, which a real service refuses. Every option also reads an
// environment variable (KEL_DEMO_SERVICE, KEL_DEMO_REGION, KEL_DEMO_APPID,
// KEL_DEMO_SECRET).
//
// The script reaches the demo's own helpers as the class UKelUtilsDemo
// (alias Demo), registered only while the demo runs: options, a wall clock,
// download progress (printed from the native side, since a request's
// progress is not part of the script surface), accessors for the records'
// native curves, and the verdict. The secret is handed to the script and
// sent signed; the token is printed redacted, never in full.
//
// Exit code: 0 only when the script reached its end with every step done;
// 1 when a step failed (its reason on stderr) or the script raised an error.
//
// Files: the charts and exports of the fetched motion, and the fetched
// documents themselves ("body.json", "face.json", "speech.wav"), are
// written into --out, so that inspect, plot, export and view have them.
// --view: once every step succeeded the demo serves them in the viewer
// (kelutils view) until Ctrl-C.
//
// The engine log (LogFilter.h): by default the warnings written during a
// step show only when that step fails, just before its reason; --verbose
// shows the whole log as it is written, --quiet none of it.
//
// Testing aid: --fault-motion STATUS makes the embedded service answer the
// text broadcast with that status and a short text body.
#include "CommandErrors.h"
#include "DevServer.h"
#include "KelUtilsCommand.h"
#include "LogFilter.h"
#include "MotionView.h"
#include "ServiceUrl.h"

#include "HAL/PlatformTime.h"
#include "Harness/EngineLoop.h"
#include "Harness/LuaScriptHost.h"
#include "Harness/ScriptBinding.h"
#include "HttpModule.h"
#include "KelBodyData.h"
#include "KelDM_TTSHttpDownload.h"
#include "KelFaceData.h"
#include "Kismet/BlueprintFunctionLibrary.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

// The demo's helpers as script sees them (Demo.Name(...)).
class UKelUtilsDemo : public UBlueprintFunctionLibrary
{
public:
	// A demo option by name: service, region, appid, secret, text, out, sync
	// ("1" or ""); "" when unknown.
	static FString Option(const FString& Name)
	{
		const auto Found = State().Options.find(Name.ToUtf8());
		return Found == State().Options.end() ? FString() : FString::FromUtf8(Found->second);
	}

	// Wall-clock seconds (for the steps' times).
	static double Seconds() { return FPlatformTime::Seconds(); }

	// Starts measuring the game thread's longest stall.
	static void ResetStall() { FEngineLoop::Get().ResetFrameStats(); }

	// Seconds of the longest stall since ResetStall: the longer of the
	// longest Tick and the longest busy stretch between Ticks (up to now).
	static double LongestStall() { return FEngineLoop::Get().GetFrameStats().LongestStallSeconds(); }

	// Prints the received bytes of each of the set's three downloads while
	// they run: the first report, then at most every quarter second. Call it
	// right after DoDownload, before the engine ticks again.
	static void WatchDownload(UKelDM_TTSHttpDownload* Set)
	{
		if (!Set)
			return;
		static const char* const Labels[] = {"audio", "face", "body"};
		const TArray<FKelTTSDownloadItem>& Items = Set->GetDownloadItems();
		for (int32 Index = 0; Index < Items.Num() && Index < 3; ++Index)
		{
			auto LastPrint = std::make_shared<double>(-1.0);
			const char* Label = Labels[Index];
			Items[Index].request->OnRequestProgress().BindLambda(
			    [Label, LastPrint](FHttpRequestPtr, int32, int32 BytesReceived)
			    {
				    const double Now = FPlatformTime::Seconds();
				    if (*LastPrint >= 0.0 && Now - *LastPrint < 0.25)
					    return;
				    *LastPrint = Now;
				    std::printf("       %-5s %10d bytes received\n", Label, BytesReceived);
			    });
		}
	}

	static TArray<FString> BoneNames(const FKelBodyData& Body) { return Body.names; }

	// Bone's rotation at Time (the identity for a bone out of range).
	static void SampleBone(const FKelBodyData& Body, int32 Bone, float Time, double& X, double& Y, double& Z, double& W)
	{
		FQuat4d Q = FQuat4d::Identity;
		if (Bone >= 0 && Bone < Body.curves.Num())
			Q = Body.curves[Bone].Evaluate(Time, 1e-4f);
		X = Q.X;
		Y = Q.Y;
		Z = Q.Z;
		W = Q.W;
	}

	static TArray<FString> CurveNames(const FKelFaceData& Face) { return Face.names; }

	// Curve's weight at Time (0 for a curve out of range).
	static float SampleCurve(const FKelFaceData& Face, int32 Curve, float Time)
	{
		return Curve >= 0 && Curve < Face.curves.Num() ? Face.curves[Curve].Evaluate(Time) : 0.0f;
	}

	// Writes the charts and both exports of the fetched motion into the
	// folder of the --out option and says where; false (and a failed demo)
	// when a file cannot be written.
	static bool WriteViews(const FKelBodyData& Body, const FKelFaceData& Face)
	{
		const std::string Folder = State().Options["out"];
		const KelMotionView::FWriteAllResult Result = KelMotionView::WriteAll(Body, Face, Folder);
		if (!Result.bOk)
		{
			Fail(FString::FromUtf8("the charts and exports could not be written: " + Result.Error));
			return false;
		}
		std::printf("\nCharts and exports of this motion, in %s:\n", Folder.c_str());
		for (const std::string& File : Result.Files)
			std::printf("  %s\n", File.c_str());
		return true;
	}

	// Writes the downloaded documents into the --out folder (after
	// WriteViews made it) as body.json, face.json and speech.wav, for the
	// other commands and the viewer, and says where; false (and a failed
	// demo) when one cannot be written.
	static bool KeepDocuments(const TArray<uint8>& Audio, const FString& Face, const FString& Body)
	{
		const std::string Folder = State().Options["out"];
		const std::pair<std::string, std::string> Files[] = {
		    {"body.json", Body.ToUtf8()},
		    {"face.json", Face.ToUtf8()},
		    {"speech.wav", std::string(reinterpret_cast<const char*>(Audio.GetData()), size_t(Audio.Num()))}};
		std::string Listed;
		for (const auto& [Name, Bytes] : Files)
		{
			std::string Error;
			const std::string Path = (std::filesystem::path(Folder) / Name).string();
			if (!KelMotionView::WriteTextFile(Path, Bytes, Error))
			{
				Fail(FString::FromUtf8("the fetched documents could not be kept: " + Error));
				return false;
			}
			Listed += "  " + Path + "\n";
		}
		const std::string In = (std::filesystem::path(Folder) / "").string();
		std::printf("The documents as fetched, in %s:\n%sLook at them with: kelutils view %sbody.json --face "
		            "%sface.json --audio %sspeech.wav\n",
		            Folder.c_str(), Listed.c_str(), In.c_str(), In.c_str(), In.c_str());
		return true;
	}

	// A step begins: the log lines of the one before are dropped.
	static void BeginStep()
	{
		if (State().Log)
			State().Log->BeginStep();
	}

	// A step failed: the step's log lines, then the reason, go to stderr;
	// the demo exits 1.
	static void Fail(const FString& Message)
	{
		State().bFailed = true;
		if (State().Log)
			State().Log->ShowHeld();
		PrintCommandError("demo", Message.ToUtf8());
	}

	// Every step succeeded (the script's last call).
	static void Succeed() { State().bSucceeded = true; }

	struct FState
	{
		std::map<std::string, std::string> Options;
		FLogFilter* Log = nullptr;
		bool bFailed = false;
		bool bSucceeded = false;
	};
	static FState& State()
	{
		static FState Instance;
		return Instance;
	}
};

namespace
{
const char DemoScript[] =
#include "DemoScript.inc"
    ;

void RegisterDemoHelpers(FScriptRegistration& Reg)
{
	using D = UKelUtilsDemo;
	auto Demo = Reg.Class<UKelUtilsDemo>("UKelUtilsDemo", "UBlueprintFunctionLibrary").Category("KelUtilsDemo");
	Demo.Alias("Demo");
	Demo.Static("Option", &D::Option, {{"name"}});
	Demo.Static("Seconds", &D::Seconds, {});
	Demo.Static("ResetStall", &D::ResetStall, {});
	Demo.Static("LongestStall", &D::LongestStall, {});
	Demo.Static("WatchDownload", &D::WatchDownload, {{"set"}});
	Demo.Static("BoneNames", &D::BoneNames, {{"body"}});
	Demo.Static("SampleBone", &D::SampleBone, {{"body"}, {"bone"}, {"time"}, {"x"}, {"y"}, {"z"}, {"w"}});
	Demo.Static("CurveNames", &D::CurveNames, {{"face"}});
	Demo.Static("SampleCurve", &D::SampleCurve, {{"face"}, {"curve"}, {"time"}});
	Demo.Static("WriteViews", &D::WriteViews, {{"body"}, {"face"}});
	Demo.Static("KeepDocuments", &D::KeepDocuments, {{"audio"}, {"face"}, {"body"}});
	Demo.Static("BeginStep", &D::BeginStep, {});
	Demo.Static("Fail", &D::Fail, {{"message"}});
	Demo.Static("Succeed", &D::Succeed, {});
}

class FDemoCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = App.add_subcommand(
		    "demo",
		    "Walks a whole motion request through the script surface (against the embedded service by default)");
		Sub->add_option("--service", Service,
		                "Base URL of a motion service, such as a running kelutils serve (default: an embedded one)")
		    ->envname("KEL_DEMO_SERVICE")
		    ->transform(ServiceUrl());
		Sub->add_option("--region", Region, "Region of the endpoints: EN_US or ZH_CN")
		    ->envname("KEL_DEMO_REGION")
		    ->transform(CLI::IsMember({"EN_US", "ZH_CN"}))
		    ->capture_default_str();
		Sub->add_option("--appid", AppId, "Application id (default: the development service's)")
		    ->envname("KEL_DEMO_APPID");
		Sub->add_option("--secret", Secret, "Application secret (default: the development service's)")
		    ->envname("KEL_DEMO_SECRET");
		Sub->add_option("--text", Text, "The text the digital human speaks")->capture_default_str();
		Sub->add_option("--out", OutDir,
		                "Folder for the fetched documents and the charts and BVH and glTF exports of their motion")
		    ->capture_default_str();
		Sub->add_flag("--sync", bSync,
		              "Parse the motion documents with the synchronous library functions on the game thread "
		              "(for contrast with the asynchronous default)");
		Sub->add_flag("--view", bView, "Then show the fetched motion in the viewer (kelutils view) until Ctrl-C");
		CLI::Option* Quiet = Sub->add_flag("--quiet", bQuiet, "Show none of the engine log");
		Sub->add_flag("--verbose", bVerbose, "Show the whole engine log as it is written")->excludes(Quiet);
		Sub->add_option("--fault-motion", FaultStatus,
		                "Testing aid: the embedded service answers the text broadcast with this HTTP status")
		    ->transform(CLI::Range(100, 599))
		    ->group("Testing aids");
		return Sub;
	}

	int Run() override
	{
		std::unique_ptr<FKelDevServer> Embedded;
		if (Service.empty())
		{
			FKelDevServerOptions Options;
			if (!AppId.empty())
				Options.AppId = AppId;
			if (!Secret.empty())
				Options.AppSecret = Secret;
			AppId = Options.AppId;
			Secret = Options.AppSecret;
			Embedded = std::make_unique<FKelDevServer>();
			std::string Error;
			if (!Embedded->Start(Options, Error))
			{
				PrintCommandError("demo", "the embedded service did not start: " + Error);
				return 1;
			}
			if (FaultStatus != 0)
				Embedded->GetService().SetFault(FDevService::TextBroadcastPath,
				                                FDevFault::WithStatus(FaultStatus, "fault set by --fault-motion"));
			Service = Embedded->GetService().BaseUrl();
			std::printf("Embedded development service at %s (--service http://127.0.0.1:%d for a running kelutils "
			            "serve)\n",
			            Service.c_str(), KelServeDefaultPort);
		}
		else
		{
			// A running kelutils serve takes the development credentials it
			// prints; a real service refuses them at the token step.
			const FKelDevServerOptions Development;
			if (AppId.empty())
				AppId = Development.AppId;
			if (Secret.empty())
				Secret = Development.AppSecret;
			if (FaultStatus != 0)
			{
				PrintCommandError("demo", "--fault-motion works only with the embedded service");
				return 2;
			}
			while (!Service.empty() && Service.back() == '/')
				Service.pop_back();
		}

		UKelUtilsDemo::FState& State = UKelUtilsDemo::State();
		State.Options = {
		    {"service", Service}, {"region", Region}, {"appid", AppId},           {"secret", Secret},
		    {"text", Text},       {"out", OutDir},    {"sync", bSync ? "1" : ""}, {"view", bView ? "1" : ""}};
		FLogFilter Log(bQuiet ? ELogShow::Nothing : bVerbose ? ELogShow::Everything : ELogShow::FailedSteps);
		State.Log = &Log;

		int32 Errors = 0;
		FScriptRegistration Reg(TEXT("kelutils-demo"));
		RegisterDemoHelpers(Reg);
		{
			FLuaScriptHost Host;
			Host.SetErrorHandler(
			    [&Log](const FString& Message)
			    {
				    Log.ShowHeld();
				    PrintCommandError("demo", Message.ToUtf8());
			    });
			Host.RunString(FString::FromUtf8(DemoScript), TEXT("=demo.lua"));
			Errors = Host.GetErrorCount();
		}
		// What the script released goes while the demo's helpers are registered.
		CollectGarbage();
		// The charts' font caches, which would otherwise outlive the process's checks.
		KelMotionView::ReleaseChartCaches();
		FHttpModule::Get().Shutdown();
		Reg.Unregister();
		State.Options.clear();
		State.Log = nullptr;
		std::fflush(stdout);
		const bool bOk = State.bSucceeded && !State.bFailed && Errors == 0;
		if (bOk && bView)
		{
			FKelViewOptions View;
			View.BodyPath = OutDir + "/body.json";
			View.FacePath = OutDir + "/face.json";
			View.AudioPath = OutDir + "/speech.wav";
			return RunViewer(View);
		}
		return bOk ? 0 : 1;
	}

private:
	std::string OutDir = "kelutils-demo";
	std::string Service;
	std::string Region = "EN_US";
	std::string AppId;
	std::string Secret;
	std::string Text = "Hello! I am a digital human, and this motion was made for these words.";
	bool bSync = false;
	bool bView = false;
	bool bVerbose = false;
	bool bQuiet = false;
	int FaultStatus = 0;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeDemoCommand()
{
	return std::make_unique<FDemoCommand>();
}

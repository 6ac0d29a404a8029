// kelutils speak "text" [--service URL] [--out DIR]: one utterance through
// the motion session (UKelDM_MotionSession, UKelDM_SpeakAction): the token,
// the request, the three files and both parses, reported as one JSON line on
// stdout:
//   {"ok":true,"fromCache":false,"faceCurves":51,"bodyBones":52,
//    "faceSeconds":4.0,"bodySeconds":4.0,"audioBytes":N,"answer":"..."}
// or {"ok":false,"reason":"Transport","error":"..."} with exit code 1.
//
// --service: the base URL of a motion service, whose endpoints are at the
// fixed paths; the application id and secret come from the game
// configuration as the session reads them, else the development service's.
// Without it an embedded development service on loopback answers.
// --out DIR: the audio is written to DIR/speech.wav and the session's cache
// lives in DIR/cache, so speaking the same text again is served from disk.
// Without --out nothing is written and nothing is cached. A failure is also
// reported on stderr ("kelutils speak: <reason>: <error>"), after the
// engine log's warnings of the attempt (which say, for one, why a request
// got no answer); a good run shows none of them. A --service that is no
// http:// or https:// URL is a command-line fault (exit code 2).
#include "CommandErrors.h"
#include "DevServer.h"
#include "Harness/EngineLoop.h"
#include "HttpModule.h"
#include "JsonString.h"
#include "KelDM_Documents.h"
#include "KelDM_MotionSession.h"
#include "KelDM_SpeakAction.h"
#include "KelUtilsCommand.h"
#include "LogFilter.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "ServiceUrl.h"
#include "UObject/StrongObjectPtr.h"

#include <cstdio>

namespace
{
const char* ReasonName(KelDM_SpeakFailure Reason)
{
	switch (Reason)
	{
	case KelDM_SpeakFailure::None:
		return "None";
	case KelDM_SpeakFailure::TokenRefused:
		return "TokenRefused";
	case KelDM_SpeakFailure::RequestRefused:
		return "RequestRefused";
	case KelDM_SpeakFailure::ServiceCode:
		return "ServiceCode";
	case KelDM_SpeakFailure::Transport:
		return "Transport";
	case KelDM_SpeakFailure::Download:
		return "Download";
	case KelDM_SpeakFailure::Parse:
		return "Parse";
	case KelDM_SpeakFailure::Cancelled:
		return "Cancelled";
	}
	return "?";
}

class FSpeakCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = App.add_subcommand("speak", "Speaks a text through a motion session and reports the motion");
		Sub->add_option("text", Text, "The text to speak")->required();
		Sub->add_option("--service", Service, "Base URL of the motion service (default: an embedded one)")
		    ->transform(ServiceUrl());
		Sub->add_option("--out", OutDir, "Folder for speech.wav and the session's cache");
		return Sub;
	}

	int Run() override
	{
		std::unique_ptr<FKelDevServer> Embedded;
		std::string Base = Service;
		if (Base.empty())
		{
			Embedded = std::make_unique<FKelDevServer>();
			std::string Error;
			if (!Embedded->Start(FKelDevServerOptions(), Error))
			{
				PrintCommandError("speak", "the embedded service did not start: " + Error);
				return 1;
			}
			Base = Embedded->GetService().BaseUrl();
		}
		while (!Base.empty() && Base.back() == '/')
			Base.pop_back();

		FKelAPIConfig Api = KelDM_Documents::MakeDefaultAPIConfig();
		const FString B = FString::FromUtf8(Base);
		Api.TokenAPI_EN_US = B + UTF8_TO_TCHAR(FDevService::TokenPath);
		Api.TextBroadcastMotionAPI_EN_US = B + UTF8_TO_TCHAR(FDevService::TextBroadcastPath);
		Api.VoiceBroadcastMotionAPI_EN_US = B + UTF8_TO_TCHAR(FDevService::VoiceBroadcastPath);
		Api.AnswerCollectAPI_EN_US = B + UTF8_TO_TCHAR(FDevService::AnswerCollectPath);
		FKelMotionSessionSettings Settings;
		Settings.useCache = !OutDir.empty();
		if (!OutDir.empty())
			Settings.cacheDir = FPaths::Combine(FString::FromUtf8(OutDir), TEXT("cache"));

		int Code = 1;
		// The session's warnings show only when it fails, before the reason.
		FLogFilter Log(ELogShow::FailedSteps);
		{
			const TStrongObjectPtr<UKelDM_MotionSession> Session(
			    UKelDM_MotionSession::CreateMotionSession(Api, KelRegion::EN_US, Settings));
			if (Embedded || !Session->HasCredentials())
			{
				const FDevServiceConfig Dev;
				Session->SetCredentials(FString::FromUtf8(Dev.AppId), FString::FromUtf8(Dev.AppSecret));
			}
			const TStrongObjectPtr<UKelDM_SpeakAction> Action(
			    UKelDM_SpeakAction::Speak(Session.Get(), FString::FromUtf8(Text)));
			std::string Line;
			std::string Failure;
			auto Report = [&](const FKelFaceData& Face, const FKelBodyData& Body, const TArray<uint8>& Audio,
			                  const FString& Answer, KelDM_SpeakFailure Reason, const FString& Error)
			{
				if (Reason != KelDM_SpeakFailure::None)
				{
					Line = std::string("{\"ok\":false,\"reason\":\"") + ReasonName(Reason) +
					       "\",\"error\":" + KelToolsText::JsonString(Error.ToUtf8()) + "}";
					Failure = std::string(ReasonName(Reason)) + ": " + Error.ToUtf8();
					return;
				}
				if (!OutDir.empty() && !FFileHelper::SaveArrayToFile(
				                           Audio, *FPaths::Combine(FString::FromUtf8(OutDir), TEXT("speech.wav"))))
				{
					Line = "{\"ok\":false,\"reason\":\"Output\",\"error\":\"speech.wav could not be written\"}";
					Failure = "Output: speech.wav could not be written";
					return;
				}
				char Numbers[256];
				std::snprintf(Numbers, sizeof Numbers,
				              "\"faceCurves\":%d,\"bodyBones\":%d,\"faceSeconds\":%.3f,\"bodySeconds\":%.3f,"
				              "\"audioBytes\":%d",
				              Face.names.Num(), Body.names.Num(), double(Face.totalTime), double(Body.totalTime),
				              Audio.Num());
				Line = std::string("{\"ok\":true,\"fromCache\":") + (Action->WasServedFromCache() ? "true" : "false") +
				       "," + Numbers + ",\"answer\":" + KelToolsText::JsonString(Answer.ToUtf8()) + "}";
				Code = 0;
			};
			Action->OnSuccess.AddLambda(Report);
			Action->OnFailure.AddLambda(Report);
			Action->Activate();
			FEngineLoop::Get().TickUntil([&] { return Action->IsFinished(); }, 60.0);
			if (!Action->IsFinished())
			{
				Action->Cancel();
				Line = "{\"ok\":false,\"reason\":\"Transport\",\"error\":\"no outcome within 60 s\"}";
				Failure = "Transport: no outcome within 60 s";
				Code = 1;
			}
			// The cache's last index rewrite lands before the process ends.
			FEngineLoop::Get().TickUntil([] { return false; }, 0.1);
			std::printf("%s\n", Line.c_str());
			if (Code != 0)
			{
				Log.ShowHeld();
				PrintCommandError("speak", "no motion: " + Failure);
			}
		}
		FHttpModule::Get().Shutdown();
		return Code;
	}

private:
	std::string Text;
	std::string Service;
	std::string OutDir;
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeSpeakCommand()
{
	return std::make_unique<FSpeakCommand>();
}

// kelutils serve [--port N] [--tls] [--appid ID] [--secret S]: the loopback
// motion service as a development server, so a project develops against it
// with no account and no network.
//
// Output (stdout): first one line holding one JSON object for scripts:
//   {"base_url": ..., "endpoints": {"token", "text_broadcast",
//    "voice_broadcast", "answer_collect", "speech", "audio_file",
//    "face_file", "body_file"}, "appid": ..., "ca_file": ... (with --tls)}
// then the same for people, with the application secret. The secret is a
// development value printed on the console on purpose; it never goes
// through the engine log. The command runs until SIGINT or SIGTERM and then
// exits 0. A port that another listener holds is refused ("address in use"
// on stderr, exit code 2); any other failure to start exits 1.
#include "DevServer.h"
#include "JsonText.h"
#include "KelUtilsCommand.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace
{
struct FEndpoint
{
	const char* Key;
	const char* Label;
	const char* Path;
};

const FEndpoint Endpoints[] = {
    {"token", "token", FDevService::TokenPath},
    {"text_broadcast", "text broadcast", FDevService::TextBroadcastPath},
    {"voice_broadcast", "voice broadcast", FDevService::VoiceBroadcastPath},
    {"answer_collect", "answer collection", FDevService::AnswerCollectPath},
    {"speech", "speech synthesis", FDevService::SpeechPath},
    {"audio_file", "audio file", FDevService::AudioFilePath},
    {"face_file", "face document", FDevService::FaceFilePath},
    {"body_file", "body document", FDevService::BodyFilePath},
};

class FServeCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub =
		    App.add_subcommand("serve", "Runs the loopback motion service for development (Ctrl-C stops it)");
		Sub->add_option("--port", Options.Port, "Port on 127.0.0.1 (0: any free port)")
		    ->capture_default_str()
		    ->transform(CLI::Range(0, 65535));
		Sub->add_flag("--tls", Options.bTls, "Serve HTTPS with a certificate made at start; prints its CA file");
		Sub->add_option("--appid", Options.AppId, "Application id the token endpoint accepts")->capture_default_str();
		Sub->add_option("--secret", Options.AppSecret, "Application secret the token endpoint accepts")
		    ->capture_default_str();
		return Sub;
	}

	int Run() override
	{
		// Blocked before the service starts its threads, so they inherit the
		// mask and the signals wait for sigwait below.
		sigset_t Stop;
		sigemptyset(&Stop);
		sigaddset(&Stop, SIGINT);
		sigaddset(&Stop, SIGTERM);
		pthread_sigmask(SIG_BLOCK, &Stop, nullptr);

		FKelDevServer Server;
		std::string Error;
		if (!Server.Start(Options, Error))
		{
			std::fprintf(stderr, "kelutils serve: %s\n", Error.c_str());
			return Server.IsAddressInUse() ? 2 : 1;
		}
		FDevService& Service = Server.GetService();
		PrintJsonLine(Service, Server.GetCaFile());
		PrintForPeople(Service, Server.GetCaFile());
		std::fflush(stdout);

		int Signal = 0;
		sigwait(&Stop, &Signal);
		std::printf("kelutils serve: stopped (%s)\n", Signal == SIGINT ? "SIGINT" : "SIGTERM");
		return 0;
	}

private:
	void PrintJsonLine(const FDevService& Service, const std::string& CaFile) const
	{
		FJsonText Json(/*bCompact=*/true);
		Json.BeginObject();
		Json.Key("base_url").String(Service.BaseUrl());
		Json.Key("endpoints").BeginObject();
		for (const FEndpoint& Endpoint : Endpoints)
			Json.Key(Endpoint.Key).String(Service.Url(Endpoint.Path));
		Json.EndObject();
		Json.Key("appid").String(Options.AppId);
		if (!CaFile.empty())
			Json.Key("ca_file").String(CaFile);
		Json.EndObject();
		std::printf("%s\n", Json.GetText().c_str());
	}

	void PrintForPeople(const FDevService& Service, const std::string& CaFile) const
	{
		std::printf("\nMotion service for development at %s (loopback only)\n", Service.BaseUrl().c_str());
		for (const FEndpoint& Endpoint : Endpoints)
			std::printf("  %-18s %s\n", Endpoint.Label, Service.Url(Endpoint.Path).c_str());
		std::printf("  %-18s %s\n", "application id", Options.AppId.c_str());
		std::printf("  %-18s %s\n", "application secret", Options.AppSecret.c_str());
		std::printf("  %-18s %s\n", "access token", "handed out by the token endpoint");
		if (!CaFile.empty())
		{
			std::printf("  %-18s %s\n", "CA file", CaFile.c_str());
			std::printf("\nFKelAPIConfig's default endpoints reach it with:\n"
			            "  KEL_SERVICE_HOST_EN_US=127.0.0.1:%d KEL_SERVICE_HOST_ZH_CN=127.0.0.1:%d "
			            "KEL_HTTP_CA_FILE=%s\n",
			            Service.GetPort(), Service.GetPort(), CaFile.c_str());
		}
		else
			std::printf("\nSet FKelAPIConfig's fields to these URLs (plain HTTP), or run with --tls to reach it\n"
			            "through the default https endpoints and KEL_SERVICE_HOST_EN_US / KEL_HTTP_CA_FILE.\n");
		std::printf("Ctrl-C stops it.\n");
	}

	FKelDevServerOptions Options{.Port = KelServeDefaultPort};
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeServeCommand()
{
	return std::make_unique<FServeCommand>();
}

#include "DevServer.h"

#include "SpeakingMotion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

FKelDevServer::~FKelDevServer()
{
	Service.reset();
	if (!TempDir.empty())
	{
		std::error_code Ignored;
		std::filesystem::remove_all(TempDir, Ignored);
	}
}

bool FKelDevServer::Start(const FKelDevServerOptions& Options, std::string& Error)
{
	FDevServiceConfig Config;
	Config.AppId = Options.AppId;
	Config.AppSecret = Options.AppSecret;
	Config.Port = Options.Port;
	Config.MotionMaker = [](const std::string& Text)
	{
		KelDevMotion::FSpeakingMotion Motion = KelDevMotion::MakeSpeakingMotion(Text);
		return FDevMotionFiles{std::move(Motion.Audio), std::move(Motion.Face), std::move(Motion.Body)};
	};
	if (Options.bTls)
	{
		std::error_code Failure;
		std::string Pattern = (std::filesystem::temp_directory_path(Failure) / "kelutils-tls-XXXXXX").string();
		if (Failure || !mkdtemp(Pattern.data()))
		{
			Error = "cannot make a temporary directory for the certificate";
			return false;
		}
		TempDir = Pattern;
		const FDevCertificates Certificates = MakeDevCertificates(TempDir);
		if (!Certificates.IsValid())
		{
			Error = "cannot make the development certificate";
			return false;
		}
		Config.CertFile = Certificates.CertFile;
		Config.KeyFile = Certificates.KeyFile;
		CaFile = Certificates.CaFile;
	}
	Service = std::make_unique<FDevService>(Config);
	if (!Service->IsRunning())
	{
		bAddressInUse = Service->IsAddressInUse();
		Error =
		    "cannot listen on 127.0.0.1:" + std::to_string(Options.Port) + (bAddressInUse ? ": address in use" : "");
		Service.reset();
		return false;
	}

	KelDevMotion::FSpeakingMotion Motion = KelDevMotion::MakeSpeakingMotion(Options.DefaultText);
	Service->SetFile(FDevService::AudioFilePath, std::move(Motion.Audio), "audio/wav");
	Service->SetFile(FDevService::FaceFilePath, std::move(Motion.Face), "application/json");
	Service->SetFile(FDevService::BodyFilePath, std::move(Motion.Body), "application/json");
	return true;
}

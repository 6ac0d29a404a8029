#include "DevServer.h"

#include "MotionGen.h"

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

	KelMotionGen::FOptions Motion;
	Motion.Seed = 7;
	Motion.Frames = std::max(2, int32_t(std::lround(Options.MotionSeconds * 30.0)));
	Service->SetFile(FDevService::FaceFilePath, KelMotionGen::FaceWhole(Motion), "application/json");
	Service->SetFile(FDevService::BodyFilePath, KelMotionGen::BodyWhole(Motion), "application/json");
	return true;
}

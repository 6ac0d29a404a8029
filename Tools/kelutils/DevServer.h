// FKelDevServer: the loopback motion service as kelutils serve and demo run
// it: FDevService (127.0.0.1 only) whose motion answers carry a speaking
// person's audio, face and body made for the text asked for
// (KelDevMotion, SpeakingMotion.h), optionally over HTTPS with a
// certificate made at start. The bare file paths serve the motion of
// DefaultText.
//
// Start() binds the port (0: an ephemeral one) and answers false with the
// reason in Error when it cannot (port taken, certificate not made);
// IsAddressInUse() then tells a port that another listener holds (Error
// ends "address in use"). With
// TLS the CA certificate, server certificate and key are written into a
// fresh directory under the system's temporary directory; GetCaFile()
// names the CA file a client trusts (KEL_HTTP_CA_FILE). The destructor stops
// the service and removes that directory.
#pragma once

#include "DevService.h"

#include <memory>
#include <string>

// The port kelutils serve listens on unless told otherwise.
inline constexpr int KelServeDefaultPort = 8780;

struct FKelDevServerOptions
{
	int Port = 0;
	bool bTls = false;
	std::string AppId = FDevServiceConfig().AppId;
	std::string AppSecret = FDevServiceConfig().AppSecret;
	// What the motion at the bare file paths says.
	std::string DefaultText = "Hello! I am a digital human.";
};

class FKelDevServer
{
public:
	FKelDevServer() = default;
	~FKelDevServer();
	FKelDevServer(const FKelDevServer&) = delete;
	FKelDevServer& operator=(const FKelDevServer&) = delete;

	bool Start(const FKelDevServerOptions& Options, std::string& Error);

	// Valid after a successful Start.
	FDevService& GetService() { return *Service; }
	bool IsAddressInUse() const { return bAddressInUse; }
	// Empty without TLS.
	const std::string& GetCaFile() const { return CaFile; }

private:
	std::unique_ptr<FDevService> Service;
	std::string TempDir;
	std::string CaFile;
	bool bAddressInUse = false;
};

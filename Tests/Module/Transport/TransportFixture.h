// Fixture of the request-object tests: a loopback motion service with a known
// app id, secret and token, a temporary working directory (so "dm_ue.txt"
// lands there), a capture of every engine-log line, and the check, after
// every test, that neither the secret nor the token reached a log line or the
// diagnostic file.
#pragma once

#include "CoreMinimal.h"
#include "DevService.h"
#include "HAL/ThreadManager.h"
#include "Harness/EngineLoop.h"
#include "HttpModule.h"
#include "KelDM_Log.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace KelTransportTest
{
inline constexpr const char* AppId = "kel-test-app";
inline constexpr const char* Secret = "S3cr3t-kel-9Qz";
inline constexpr const char* Token = "T0k3n-kel-7Xw";

inline FDevServiceConfig ServiceConfig()
{
	FDevServiceConfig Config;
	Config.AppId = AppId;
	Config.AppSecret = Secret;
	Config.AccessToken = Token;
	return Config;
}

// One broadcast as a listener saw it.
struct FCall
{
	bool bOnGameThread = false;
};

class FTransportTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(Service.IsRunning());
		// A log left open by an earlier test of this process writes elsewhere.
		KelDM_Log::GetInstance().Release();
	}

	void TearDown() override
	{
		// Nothing may still be pending when the service goes.
		FHttpModule::Get().Shutdown();
		for (const FCapturedLogLine& Line : Capture.Lines())
		{
			const std::string Text = Line.Text.ToUtf8();
			EXPECT_EQ(Text.find(Secret), std::string::npos) << "log line shows the secret: " << Text;
			EXPECT_EQ(Text.find(Token), std::string::npos) << "log line shows the token: " << Text;
		}
		const std::string File = DiagnosticFile();
		EXPECT_EQ(File.find(Secret), std::string::npos) << "dm_ue.txt shows the secret";
		EXPECT_EQ(File.find(Token), std::string::npos) << "dm_ue.txt shows the token";
		KelDM_Log::GetInstance().Release();
	}

	FString Url(const std::string& PathAndQuery) const { return KelTest::Utf8(Service.Url(PathAndQuery)); }

	// A URL on which nothing listens (a service that has been stopped).
	static FString ClosedUrl(const std::string& Path)
	{
		std::string Base;
		{
			FDevService Gone;
			Base = Gone.BaseUrl();
		}
		return KelTest::Utf8(Base + Path);
	}

	// Ticks until Done, at most TimeoutSeconds.
	static bool Pump(const std::function<bool()>& Done, double TimeoutSeconds = 10.0)
	{
		return FEngineLoop::Get().TickUntil(Done, TimeoutSeconds);
	}

	// Ticks until the HTTP layer has delivered everything, and a few frames
	// more, so that a second completion would have shown.
	static void Settle()
	{
		Pump([] { return FHttpModule::Get().GetNumPendingRequests() == 0; });
		for (int32 Frame = 0; Frame < 5; ++Frame)
			FEngineLoop::Get().Tick(1.0f / 60.0f);
	}

	// The KelDM lines written so far, in order.
	std::vector<FString> KelDMLines() const
	{
		std::vector<FString> Lines;
		for (const FString& Line : Capture.Texts(TEXT("KelDM")))
			Lines.push_back(Line);
		return Lines;
	}

	// The diagnostic file's lines without their time stamps.
	std::vector<std::string> DiagnosticLines() const
	{
		std::vector<std::string> Lines;
		const std::string File = DiagnosticFile();
		size_t Start = 0;
		while (Start < File.size())
		{
			size_t End = File.find('\n', Start);
			if (End == std::string::npos)
				End = File.size();
			std::string Line = File.substr(Start, End - Start);
			const size_t Stamp = Line.find("] ");
			Lines.push_back(Stamp == std::string::npos ? Line : Line.substr(Stamp + 2));
			Start = End + 1;
		}
		return Lines;
	}

	std::string DiagnosticFile() const { return KelTest::ReadFileBytes(WorkDir / "dm_ue.txt"); }
	bool DiagnosticFileExists() const { return KelTest::PathExists(WorkDir / "dm_ue.txt"); }

	static FCall Call() { return FCall{IsInGameThread()}; }

	KelTest::FScopedTempDir WorkDir{true};
	FLogCapture Capture;
	FDevService Service{ServiceConfig()};
};
} // namespace KelTransportTest

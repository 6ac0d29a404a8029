// TLS verification and the layer's redirect rules, against loopback
// services on separate ports (separate origins) with certificates made for
// the test.
#include "HttpTestSupport.h"

using namespace KelTest;

namespace
{
FDevServiceConfig HttpsConfig(const FDevCertificates& Certs)
{
	FDevServiceConfig Config;
	Config.CertFile = Certs.CertFile;
	Config.KeyFile = Certs.KeyFile;
	return Config;
}

class HttpTls : public FHttpTest
{
protected:
	FScopedTempDir Dir;
};

class HttpRedirect : public FHttpTest
{
protected:
	FHttpOutcomeRef FetchWithToken(const std::string& Url)
	{
		FHttpRequestRef Request = MakeRequest(Url);
		Request->SetHeader(TEXT("access_token"), TEXT("secret-token"));
		return Start(Request);
	}

	FDevService A;
	FDevService B;
};
} // namespace

TEST_F(HttpTls, SelfSignedServerIsRefusedUnlessItsCaIsTrusted)
{
	const FDevCertificates Certs = MakeDevCertificates(Dir.Path());
	ASSERT_TRUE(Certs.IsValid());
	FDevService Service(HttpsConfig(Certs));
	ASSERT_TRUE(Service.IsRunning());
	ASSERT_EQ(Service.BaseUrl().rfind("https://", 0), 0u);

	const FHttpOutcomeRef Refused = Fetch(Service.Url(FDevService::FaceFilePath));
	ASSERT_TRUE(TickUntilComplete(Refused));
	EXPECT_FALSE(Refused->bSucceeded);
	EXPECT_FALSE(Refused->Response);
	EXPECT_EQ(Service.GetRequestCount(), 0u);

	FHostSettings::Get().HttpCaFile = FString(Certs.CaFile.c_str());
	const FHttpOutcomeRef Trusted = Fetch(Service.Url(FDevService::FaceFilePath));
	ASSERT_TRUE(TickUntilComplete(Trusted));
	EXPECT_TRUE(Trusted->bSucceeded);
	ASSERT_TRUE(Trusted->Response);
	EXPECT_EQ(Trusted->Response->GetResponseCode(), 200);
	EXPECT_EQ(Trusted->Body(), FDevService::DefaultFaceDocument());
}

TEST_F(HttpTls, HostNameIsVerifiedAgainstTheCertificate)
{
	// A certificate for "localhost" only: reached as 127.0.0.1 it does not match.
	const FDevCertificates Certs = MakeDevCertificates(Dir.Path(), {"localhost"});
	ASSERT_TRUE(Certs.IsValid());
	FDevServiceConfig Config = HttpsConfig(Certs);
	Config.UrlHost = "localhost";
	FDevService Service(Config);
	ASSERT_TRUE(Service.IsRunning());
	FHostSettings::Get().HttpCaFile = FString(Certs.CaFile.c_str());

	const FHttpOutcomeRef ByName = Fetch(Service.Url(FDevService::FaceFilePath));
	const FHttpOutcomeRef ByAddress =
	    Fetch("https://127.0.0.1:" + std::to_string(Service.GetPort()) + FDevService::FaceFilePath);
	ASSERT_TRUE(TickUntilComplete({ByName, ByAddress}));
	EXPECT_TRUE(ByName->bSucceeded);
	EXPECT_FALSE(ByAddress->bSucceeded);
	EXPECT_FALSE(ByAddress->Response);
}

TEST_F(HttpTls, UnreadableCaFileLeavesTheSystemStoreAndWarns)
{
	const FDevCertificates Certs = MakeDevCertificates(Dir.Path());
	ASSERT_TRUE(Certs.IsValid());
	FDevService Service(HttpsConfig(Certs));
	ASSERT_TRUE(Service.IsRunning());
	FHostSettings::Get().HttpCaFile = FString((Dir / "missing.pem").c_str());

	FLogCapture Log;
	const FHttpOutcomeRef O = Fetch(Service.Url(FDevService::FaceFilePath));
	ASSERT_TRUE(TickUntilComplete(O));
	EXPECT_FALSE(O->bSucceeded);
	bool bWarned = false;
	for (const FCapturedLogLine& Line : Log.Lines())
		bWarned = bWarned || (Line.Verbosity == ELogVerbosity::Warning && Line.Text.Contains(TEXT("missing.pem")));
	EXPECT_TRUE(bWarned);
}

TEST_F(HttpRedirect, RequestWithATokenIsNotFollowedToAnotherOrigin)
{
	ASSERT_TRUE(A.IsRunning() && B.IsRunning());
	A.SetFault("/motion", FDevFault::Redirect(B.Url("/motion")));
	A.SetFault("/other-host", FDevFault::Redirect("http://localhost:" + std::to_string(A.GetPort()) + "/landing"));
	A.SetFault("/old", FDevFault::Redirect(A.Url("/landing"), 307));
	A.SetFile("/landing", "landed", "text/plain");

	const FHttpOutcomeRef ToOtherPort = FetchWithToken(A.Url("/motion"));
	const FHttpOutcomeRef ToOtherHost = FetchWithToken(A.Url("/other-host"));
	const FHttpOutcomeRef SameOrigin = FetchWithToken(A.Url("/old"));
	ASSERT_TRUE(TickUntilComplete({ToOtherPort, ToOtherHost, SameOrigin}));

	for (const FHttpOutcomeRef& O : {ToOtherPort, ToOtherHost})
	{
		EXPECT_TRUE(O->bSucceeded);
		ASSERT_TRUE(O->Response);
		EXPECT_EQ(O->Response->GetResponseCode(), 302);
		EXPECT_FALSE(O->Response->GetHeader(TEXT("Location")).IsEmpty());
	}
	EXPECT_EQ(ToOtherPort->Response->GetHeader(TEXT("Location")), FString(B.Url("/motion").c_str()));
	EXPECT_EQ(B.GetRequestCount(), 0u);

	ASSERT_TRUE(SameOrigin->Response);
	EXPECT_EQ(SameOrigin->Response->GetResponseCode(), 200);
	EXPECT_EQ(SameOrigin->Body(), "landed");
	const std::vector<FDevRequest> Landed = A.GetRequests("/landing");
	ASSERT_EQ(Landed.size(), 1u);
	EXPECT_EQ(Landed[0].Header("access_token"), "secret-token");
}

TEST_F(HttpRedirect, DownloadFollowsAcrossOriginsUpToTheLimit)
{
	ASSERT_TRUE(A.IsRunning() && B.IsRunning());
	FHostSettings::Get().HttpMaxRedirects = 2;
	// Two hops: A/two -> B/two -> A/file.
	A.SetFault("/two", FDevFault::Redirect(B.Url("/two")));
	B.SetFault("/two", FDevFault::Redirect(A.Url("/file"), 301));
	// Three hops: A/three -> B/three -> A/three-b -> B/file.
	A.SetFault("/three", FDevFault::Redirect(B.Url("/three")));
	B.SetFault("/three", FDevFault::Redirect(A.Url("/three-b"), 308));
	A.SetFault("/three-b", FDevFault::Redirect(B.Url("/file"), 303));
	A.SetFile("/file", "file on A", "text/plain");
	B.SetFile("/file", "file on B", "text/plain");

	const FHttpOutcomeRef Two = Fetch(A.Url("/two"));
	const FHttpOutcomeRef Three = Fetch(A.Url("/three"));
	ASSERT_TRUE(TickUntilComplete({Two, Three}));

	EXPECT_TRUE(Two->bSucceeded);
	ASSERT_TRUE(Two->Response);
	EXPECT_EQ(Two->Response->GetResponseCode(), 200);
	EXPECT_EQ(Two->Body(), "file on A");
	EXPECT_EQ(Two->Response->GetURL(), FString(A.Url("/two").c_str()));

	EXPECT_FALSE(Three->bSucceeded);
	EXPECT_FALSE(Three->Response);
	EXPECT_EQ(B.GetRequestCount("/file"), 0u);
}

TEST_F(HttpRedirect, VerbAfterARedirectFollowsItsStatus)
{
	ASSERT_TRUE(A.IsRunning() && B.IsRunning());
	A.SetFault("/see-other", FDevFault::Redirect(B.Url("/after-303"), 303));
	A.SetFault("/temporary", FDevFault::Redirect(B.Url("/after-307"), 307));
	std::vector<FHttpOutcomeRef> Outcomes;
	for (const char* Path : {"/see-other", "/temporary"})
	{
		FHttpRequestRef Request = MakeRequest(A.Url(Path), TEXT("POST"));
		Request->SetContentAsString(TEXT("form body"));
		Outcomes.push_back(Start(Request));
	}
	ASSERT_TRUE(TickUntilComplete(Outcomes));
	const std::vector<FDevRequest> After303 = B.GetRequests("/after-303");
	const std::vector<FDevRequest> After307 = B.GetRequests("/after-307");
	ASSERT_EQ(After303.size(), 1u);
	ASSERT_EQ(After307.size(), 1u);
	EXPECT_EQ(After303[0].Method, "GET");
	EXPECT_EQ(After303[0].Body, "");
	EXPECT_EQ(After307[0].Method, "POST");
	EXPECT_EQ(After307[0].Body, "form body");
}

TEST_F(HttpRedirect, HttpsIsNeverRedirectedToHttp)
{
	ASSERT_TRUE(A.IsRunning());
	FScopedTempDir Dir;
	const FDevCertificates Certs = MakeDevCertificates(Dir.Path());
	ASSERT_TRUE(Certs.IsValid());
	FDevServiceConfig Config;
	Config.CertFile = Certs.CertFile;
	Config.KeyFile = Certs.KeyFile;
	FDevService Secure(Config);
	ASSERT_TRUE(Secure.IsRunning());
	FHostSettings::Get().HttpCaFile = FString(Certs.CaFile.c_str());
	Secure.SetFault("/down", FDevFault::Redirect(A.Url(FDevService::FaceFilePath)));
	Secure.SetFault("/across", FDevFault::Redirect(Secure.Url(FDevService::BodyFilePath)));

	const FHttpOutcomeRef Down = Fetch(Secure.Url("/down"));
	const FHttpOutcomeRef Across = Fetch(Secure.Url("/across"));
	ASSERT_TRUE(TickUntilComplete({Down, Across}));
	EXPECT_FALSE(Down->bSucceeded);
	EXPECT_FALSE(Down->Response);
	EXPECT_EQ(A.GetRequestCount(), 0u);
	EXPECT_TRUE(Across->bSucceeded);
	EXPECT_EQ(Across->Body(), FDevService::DefaultBodyDocument());
}

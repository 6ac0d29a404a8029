// Soak of the module's request objects against the loopback service with
// faults injected, for the load and fault figures.
//
// Runs a number of requests (--requests N, default 2000; at most --inflight
// at once, default 48) through the script-facing objects, on a frame loop
// ticking flat out, with each request aimed at a path that carries one kind
// of fault:
//  - downloads saved to disk (UKelDM_HttpDownload, NeedSave true) of a
//    body served normally, chunked, after a delay, as a 0.5 MB motion
//    document in JSON (which the service compresses), reset mid-body, cut
//    short, with broken chunking, with a 500 page, over the layer's body
//    limit (HttpMaxBodyBytes is lowered to 1 MiB for the run), gzip-coded
//    and cut at 40 % (its Content-Length that of the bytes sent), and a gzip
//    body that decodes past the limit;
//  - motion requests with a token (UKelDM_HttpRequest::DoRequestEasy,
//    verbose log) answered normally and stalled past a 1 s time-out;
//  - token requests (GetAppToken, verbose log), granted, and refused by a
//    service whose refusal quotes the secret as it was sent.
// Every object counts its completions. Each saved file is seeded with an
// older text before its download and checked after the completion: the new
// body after a success, the older text after a failure; anything else is a
// half-written file. Every log line of the run and the diagnostic file are
// searched for the secret and the tokens (raw, JSON-escaped and
// percent-encoded forms are the same text for these values).
//
// Prints one line per fault kind (with the mean time from start to
// completion: the layer opens at most 16 connections to one server, so
// requests queue behind the stalled ones) and then
//     summary soak: requests=<n> completed=<n> lost=<n> doubled=<n>
//         wrong-outcome=<n> half-written=<n> secrets-in-log=<n> seconds=<s>
// and exits 1 when any of lost, doubled, wrong-outcome, half-written or
// secrets-in-log is not 0.
#include "DevService.h"
#include "Harness/EngineLoop.h"
#include "Harness/HostSettings.h"
#include "HttpModule.h"
#include "KelDM_HttpDownload.h"
#include "KelDM_HttpRequest.h"
#include "KelDM_Log.h"
#include "Logging/LogMacros.h"
#include "MotionGen.h"
#include "UObject/StrongObjectPtr.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr const char* AppId = "kel-soak-app";
constexpr const char* Secret = "S0ak-s3cret-Kq7";
constexpr const char* Token = "S0ak-t0ken-Zr2";
constexpr int64 BodyLimit = 1 << 20;

enum class EObject
{
	Download,
	Request,
	TokenRequest,
};

struct FKind
{
	const char* Name;
	EObject Object;
	// Whether the object should report success.
	bool bSucceeds;
	// The fault on the kind's path; nullopt for none.
	std::optional<FDevFault> Fault;
	// The token request goes to the refusing service.
	bool bRefusingService = false;
};

// Bytes compressed in the gzip format.
std::string Gzip(const std::string& Bytes)
{
	z_stream Z{};
	deflateInit2(&Z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
	std::string Out(deflateBound(&Z, uLong(Bytes.size())), '\0');
	Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes.data()));
	Z.avail_in = uInt(Bytes.size());
	Z.next_out = reinterpret_cast<Bytef*>(Out.data());
	Z.avail_out = uInt(Out.size());
	deflate(&Z, Z_FINISH);
	Out.resize(Z.total_out);
	deflateEnd(&Z);
	return Out;
}

// A gzip-coded answer of Body (application/octet-stream, which the service
// does not code itself).
FDevFault Coded(std::string Body)
{
	FDevFault F;
	F.Body = std::move(Body);
	F.ContentType = "application/octet-stream";
	F.ExtraHeaders.emplace_back("Content-Encoding", "gzip");
	return F;
}

std::vector<FKind> Kinds()
{
	FDevFault Page = FDevFault::HtmlErrorPage(500);
	const std::string Whole = Gzip(FDevService::PatternBytes(200000));
	FDevFault CodedCut = Coded(Whole.substr(0, Whole.size() * 2 / 5));
	FDevFault CodedBomb = Coded(Gzip(std::string(size_t(BodyLimit) * 4, 'a')));
	FDevFault OverLimit = FDevFault::LargeBody(size_t(BodyLimit) * 2);
	return {
	    {"download-normal", EObject::Download, true, std::nullopt},
	    {"download-chunked", EObject::Download, true, FDevFault::Chunked()},
	    {"download-delayed", EObject::Download, true, FDevFault::Delay(50)},
	    {"download-motion-json", EObject::Download, true, std::nullopt},
	    {"download-reset", EObject::Download, false, FDevFault::ResetMidBody()},
	    {"download-short", EObject::Download, false, FDevFault::ShortBody()},
	    {"download-bad-chunking", EObject::Download, false, FDevFault::BadChunking()},
	    {"download-status-500", EObject::Download, false, Page},
	    {"download-over-limit", EObject::Download, false, OverLimit},
	    {"download-gzip-cut", EObject::Download, false, CodedCut},
	    {"download-gzip-bomb", EObject::Download, false, CodedBomb},
	    {"request-normal", EObject::Request, true, std::nullopt},
	    {"request-stalled", EObject::Request, false, FDevFault::Stall(3000)},
	    {"token-granted", EObject::TokenRequest, true, std::nullopt},
	    {"token-refused", EObject::TokenRequest, false, std::nullopt, true},
	};
}

struct FKindCounts
{
	int Sent = 0;
	int Succeeded = 0;
	int Failed = 0;
	// Start to completion, summed over the kind's requests.
	double Seconds = 0.0;
};

// One request in flight (or done).
struct FJob
{
	size_t Kind = 0;
	int Completions = 0;
	bool bRet = false;
	std::chrono::steady_clock::time_point Started;
	// The outcome's text (the start of it).
	std::string Text;
	std::string SavePath;
	std::string Older;
	TStrongObjectPtr<UObject> Object;
};

// A body motion document of about 0.5 MB, as JSON (compressible, as a service's
// answers are).
std::string MotionDocument()
{
	KelMotionGen::FOptions Options;
	Options.Seed = 7;
	Options.Frames = 120;
	return KelMotionGen::BodyWhole(Options);
}

std::string ReadFile(const fs::path& Path)
{
	std::ifstream In(Path, std::ios::binary);
	std::ostringstream Out;
	Out << In.rdbuf();
	return Out.str();
}

void WriteFile(const fs::path& Path, const std::string& Bytes)
{
	std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
	Out << Bytes;
}

FString Utf8(const std::string& Text)
{
	return FString::FromUtf8(Text);
}

int Count(const std::string& Haystack, const char* Needle)
{
	int N = 0;
	for (size_t At = Haystack.find(Needle); At != std::string::npos; At = Haystack.find(Needle, At + 1))
		++N;
	return N;
}

int ArgInt(int Argc, char** Argv, const char* Name, int Default)
{
	for (int I = 1; I + 1 < Argc; ++I)
		if (std::strcmp(Argv[I], Name) == 0)
			return std::atoi(Argv[I + 1]);
	return Default;
}
} // namespace

int main(int Argc, char** Argv)
{
	const int Requests = ArgInt(Argc, Argv, "--requests", 2000);
	const int InFlight = ArgInt(Argc, Argv, "--inflight", 48);

	FHostSettings::Get().HttpMaxBodyBytes = BodyLimit;
	FHostSettings::Get().bConsoleLog = false;

	// The diagnostic file lands in the working directory.
	const fs::path WorkDir = fs::temp_directory_path() / ("kel-soak-" + std::to_string(::getpid()));
	fs::create_directories(WorkDir);
	const fs::path PreviousDir = fs::current_path();
	fs::current_path(WorkDir);

	FDevServiceConfig Config;
	Config.AppId = AppId;
	Config.AppSecret = Secret;
	Config.AccessToken = Token;
	FDevService Service(Config);
	FDevService Refusing(Config);
	if (!Service.IsRunning() || !Refusing.IsRunning())
	{
		std::fprintf(stderr, "soak: the loopback service did not start\n");
		return 2;
	}
	// A refusal that quotes what it was sent, as some error pages do.
	Refusing.SetFault(FDevService::TokenPath,
	                  FDevFault::WithStatus(401,
	                                        std::string("{\"code\":10001,\"message\":\"secret ") + Secret +
	                                            " is wrong\",\"echo\":\"access_token=" + Token + "\"}",
	                                        "application/json"));

	const std::vector<FKind> KindList = Kinds();
	std::vector<std::string> Paths;
	for (size_t K = 0; K < KindList.size(); ++K)
	{
		const FKind& Kind = KindList[K];
		std::string Path;
		if (Kind.Object == EObject::TokenRequest)
			Path = FDevService::TokenPath;
		else
			Path = std::string("/soak/") + Kind.Name + (Kind.Object == EObject::Download ? "/body.json" : "");
		if (Kind.Object == EObject::Download)
		{
			std::string Body = "{\"kind\":\"" + std::string(Kind.Name) + "\",\"pad\":\"";
			Body.append(64 * 1024 + K * 977, 'x');
			Body += "\"}";
			if (std::strcmp(Kind.Name, "download-motion-json") == 0)
				Body = MotionDocument();
			Service.SetFile(Path, Body, "application/json");
			fs::create_directories(WorkDir / Kind.Name);
		}
		if (Kind.Fault)
			Service.SetFault(Path, *Kind.Fault);
		Paths.push_back(Path);
	}

	FLogCapture Capture;
	std::vector<std::unique_ptr<FJob>> Jobs;
	std::map<std::string, FKindCounts> Counts;
	int Started = 0;
	int Done = 0;
	int Doubled = 0;
	int WrongOutcome = 0;
	int HalfWritten = 0;

	// Checks a job once its first completion has come.
	auto Finish = [&](FJob& Job)
	{
		const FKind& Kind = KindList[Job.Kind];
		FKindCounts& KindCount = Counts[Kind.Name];
		(Job.bRet ? KindCount.Succeeded : KindCount.Failed) += 1;
		KindCount.Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Job.Started).count();
		if (Job.bRet != Kind.bSucceeds)
		{
			++WrongOutcome;
			if (std::getenv("KEL_SOAK_DEBUG"))
				std::fprintf(stderr, "%s: %s\n", Kind.Name, Job.Text.c_str());
		}
		if (Kind.Object == EObject::Download)
		{
			const std::string Now = ReadFile(Job.SavePath);
			const std::string Expected = Job.bRet ? Service.GetFile(Paths[Job.Kind]) : Job.Older;
			std::error_code Ignored;
			fs::remove(Job.SavePath, Ignored);
			if (Now != Expected)
			{
				++HalfWritten;
				if (std::getenv("KEL_SOAK_DEBUG"))
					std::fprintf(stderr, "%s %s: %zu bytes, expected %zu\n", Kind.Name, Job.SavePath.c_str(),
					             Now.size(), Expected.size());
			}
		}
	};

	const auto Start = std::chrono::steady_clock::now();
	auto StartJob = [&](int Index)
	{
		auto Job = std::make_unique<FJob>();
		Job->Kind = size_t(Index) % KindList.size();
		const FKind& Kind = KindList[Job->Kind];
		FJob* Raw = Job.get();
		auto OnDone = [&, Raw](bool bRet, const FString& Text)
		{
			if (++Raw->Completions == 1)
			{
				Raw->bRet = bRet;
				Raw->Text = Text.Left(200).ToUtf8();
				Finish(*Raw);
				++Done;
			}
			else
			{
				++Doubled;
			}
		};
		Counts[Kind.Name].Sent += 1;
		Raw->Started = std::chrono::steady_clock::now();
		switch (Kind.Object)
		{
		case EObject::Download:
		{
			// A file of its own, seeded with an older text first.
			Raw->SavePath = (WorkDir / Kind.Name / (std::to_string(Index) + ".json")).string();
			Raw->Older = "older text of download " + std::to_string(Index);
			WriteFile(Raw->SavePath, Raw->Older);
			UKelDM_HttpDownload* Object = UKelDM_HttpDownload::CreateHttpDownload();
			Object->OnCompleted.AddLambda([OnDone](bool bRet, FString Text, const TArray<uint8>&)
			                              { OnDone(bRet, Text); });
			Raw->Object.Reset(Object);
			Object->DoDownload(Utf8(Service.Url(Paths[Raw->Kind])), true, Utf8(Raw->SavePath));
			break;
		}
		case EObject::Request:
		{
			UKelDM_HttpRequest* Object = UKelDM_HttpRequest::CreateHttpRequest();
			Object->OnCompleted.AddLambda([OnDone](bool bRet, const FString& Text) { OnDone(bRet, Text); });
			Raw->Object.Reset(Object);
			// The stalled answers outlast a 1 s time-out; the others get 10 s,
			// which a loaded machine still meets.
			Object->DoRequestEasy(Utf8(Token), Utf8(Service.Url(Paths[Raw->Kind])), TEXT("{\"text\":\"soak\"}"),
			                      KelDM_HttpVerb::POST, true, Kind.bSucceeds ? 10 : 1);
			break;
		}
		case EObject::TokenRequest:
		{
			UKelDM_HttpRequest* Object = UKelDM_HttpRequest::CreateHttpRequest();
			Object->OnGetAppTokenCompleted.AddLambda([OnDone](bool bRet, const FString& Text) { OnDone(bRet, Text); });
			Raw->Object.Reset(Object);
			const FDevService& Target = Kind.bRefusingService ? Refusing : Service;
			Object->GetAppToken(Utf8(Target.Url(FDevService::TokenPath)), Utf8(AppId), Utf8(Secret),
			                    KelDM_HttpVerb::GET, true, 5);
			break;
		}
		}
		Jobs.push_back(std::move(Job));
	};

	FEngineLoop& Loop = FEngineLoop::Get();
	while (Done < Requests)
	{
		while (Started < Requests && Started - Done < InFlight)
			StartJob(Started++);
		const int Before = Done;
		if (!Loop.TickUntil([&] { return Done > Before; }, 30.0, 0.0f))
			break;
	}
	// A few frames more, so that a second completion would show.
	Loop.TickUntil([] { return FHttpModule::Get().GetNumPendingRequests() == 0; }, 10.0, 0.0f);
	for (int Frame = 0; Frame < 10; ++Frame)
		Loop.Tick(0.0f);
	const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();

	int SecretsInLog = 0;
	for (const FCapturedLogLine& Line : Capture.Lines())
	{
		const std::string Text = Line.Text.ToUtf8();
		SecretsInLog += Count(Text, Secret) + Count(Text, Token);
	}
	KelDM_Log::GetInstance().Release();
	const std::string Diagnostic = ReadFile(WorkDir / "dm_ue.txt");
	SecretsInLog += Count(Diagnostic, Secret) + Count(Diagnostic, Token);

	const int Lost = Requests - Done;
	for (const FKind& Kind : KindList)
	{
		const FKindCounts& C = Counts[Kind.Name];
		std::printf("soak %-22s sent=%d succeeded=%d failed=%d expected=%s mean-ms=%.1f\n", Kind.Name, C.Sent,
		            C.Succeeded, C.Failed, Kind.bSucceeds ? "success" : "failure",
		            C.Sent ? 1000.0 * C.Seconds / C.Sent : 0.0);
	}
	std::printf("summary soak: requests=%d completed=%d lost=%d doubled=%d wrong-outcome=%d half-written=%d "
	            "secrets-in-log=%d seconds=%.1f\n",
	            Requests, Done, Lost, Doubled, WrongOutcome, HalfWritten, SecretsInLog, Seconds);

	Jobs.clear();
	FHttpModule::Get().Shutdown();
	fs::current_path(PreviousDir);
	std::error_code Ignored;
	fs::remove_all(WorkDir, Ignored);
	return (Lost || Doubled || WrongOutcome || HalfWritten || SecretsInLog) ? 1 : 0;
}

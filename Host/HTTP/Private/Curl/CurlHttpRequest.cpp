#include "Curl/CurlHttpRequest.h"

#include "HAL/ThreadManager.h"
#include "Harness/HostSettings.h"
#include "HttpModule.h"

#include <algorithm>
#include <limits>

namespace
{
int32 ClampToInt32(int64 Value)
{
	return int32(std::clamp<int64>(Value, 0, std::numeric_limits<int32>::max()));
}

// Header names and values never split a header line.
std::string HeaderText(const FString& Text)
{
	std::string Out = Text.ToUtf8();
	std::erase_if(Out, [](char C) { return C == '\r' || C == '\n' || C == '\0'; });
	return Out;
}

bool HasHttpScheme(const FString& URL)
{
	return URL.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase) ||
	       URL.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase);
}
} // namespace

// ---- Helpers ----

FString HttpDetail::FindHeader(const FHttpHeaderList& Headers, const FString& Name)
{
	for (const auto& [HeaderName, Value] : Headers)
		if (HeaderName.Equals(Name, ESearchCase::IgnoreCase))
			return Value;
	return FString();
}

TArray<FString> HttpDetail::FormatHeaders(const FHttpHeaderList& Headers)
{
	TArray<FString> Lines;
	Lines.Reserve(Headers.Num());
	for (const auto& [Name, Value] : Headers)
		Lines.Add(Name + TEXT(": ") + Value);
	return Lines;
}

FString HttpDetail::FindURLParameter(const FString& URL, const FString& Name)
{
	int32 Question = INDEX_NONE;
	if (Name.IsEmpty() || !URL.FindChar(TEXT('?'), Question))
		return FString();
	int32 End = URL.Len();
	int32 Hash = INDEX_NONE;
	if (URL.FindChar(TEXT('#'), Hash) && Hash > Question)
		End = Hash;
	int32 Start = Question + 1;
	while (Start <= End)
	{
		int32 Stop = Start;
		while (Stop < End && URL[Stop] != TEXT('&'))
			++Stop;
		const FString Pair = URL.Mid(Start, Stop - Start);
		int32 Equals = INDEX_NONE;
		const bool bHasValue = Pair.FindChar(TEXT('='), Equals);
		if ((bHasValue ? Pair.Left(Equals) : Pair) == Name)
			return bHasValue ? Pair.Mid(Equals + 1) : FString();
		Start = Stop + 1;
	}
	return FString();
}

// ---- Response ----

namespace
{
bool IsTextualContentType(const FString& ContentType)
{
	const FString Type = ContentType.TrimStartAndEnd();
	return Type.IsEmpty() || Type.StartsWith(TEXT("text/")) || Type.Contains(TEXT("json")) ||
	       Type.Contains(TEXT("xml")) || Type.Contains(TEXT("javascript"));
}
} // namespace

FCurlHttpResponse::FCurlHttpResponse(FString InURL, int32 InResponseCode, FHttpHeaderList InHeaders,
                                     TArray<uint8> InContent)
    : URL(std::move(InURL)), ResponseCode(InResponseCode), Headers(std::move(InHeaders)), Content(std::move(InContent))
{
	if (IsTextualContentType(GetContentType()))
	{
		Text = FString::FromUtf8(reinterpret_cast<const char*>(Content.GetData()), Content.Native().size());
		bTextDecoded = true;
	}
}

FString FCurlHttpResponse::GetContentAsString() const
{
	if (bTextDecoded)
	{
		bTextDecoded = false;
		return std::move(Text);
	}
	return FString::FromUtf8(reinterpret_cast<const char*>(Content.GetData()), Content.Native().size());
}

// ---- Request ----

void FCurlHttpRequest::SetVerb(const FString& InVerb)
{
	Verb = InVerb.TrimStartAndEnd().ToUpper();
	if (Verb.IsEmpty())
		Verb = TEXT("GET");
}

void FCurlHttpRequest::SetContentAsString(const FString& ContentString)
{
	const std::string Utf8 = ContentString.ToUtf8();
	Content.Native().assign(reinterpret_cast<const uint8*>(Utf8.data()),
	                        reinterpret_cast<const uint8*>(Utf8.data()) + Utf8.size());
}

void FCurlHttpRequest::SetHeader(const FString& HeaderName, const FString& HeaderValue)
{
	if (HeaderName.IsEmpty())
		return;
	for (auto& [Name, Value] : Headers)
		if (Name.Equals(HeaderName, ESearchCase::IgnoreCase))
		{
			Value = HeaderValue;
			return;
		}
	Headers.Add({HeaderName, HeaderValue});
}

float FCurlHttpRequest::GetTimeout() const
{
	return bHasTimeout ? TimeoutSecs : FHttpModule::Get().GetHttpTimeout();
}

float FCurlHttpRequest::GetElapsedTime() const
{
	if (Status == EHttpRequestStatus::Processing)
		return float(std::chrono::duration<double>(std::chrono::steady_clock::now() - StartTime).count());
	return ElapsedSeconds;
}

bool FCurlHttpRequest::BuildSpec(FHttpTransferSpec& Spec) const
{
	const FHostSettings& Settings = FHostSettings::Get();
	Spec.Url = URL.ToUtf8();
	Spec.Verb = Verb.ToUtf8();
	Spec.bSendsBody = Verb != TEXT("GET") && Verb != TEXT("HEAD");
	if (Spec.bSendsBody)
		Spec.Body = Content.Native();
	Spec.HeaderLines.reserve(size_t(Headers.Num()));
	for (const auto& [Name, Value] : Headers)
	{
		if (Name.Equals(TEXT("access_token"), ESearchCase::IgnoreCase))
			Spec.bCarriesAccessToken = true;
		Spec.HeaderLines.push_back(Value.IsEmpty() ? HeaderText(Name) + ";"
		                                           : HeaderText(Name) + ": " + HeaderText(Value));
	}
	const float Timeout = GetTimeout();
	Spec.TimeoutSeconds = Timeout > 0.0f ? double(Timeout) : 0.0;
	Spec.StallSeconds = Settings.HttpStallSeconds > 0.0f ? double(Settings.HttpStallSeconds) : 0.0;
	Spec.MaxRedirects = std::clamp(Settings.HttpMaxRedirects, 0, 100);
	Spec.MaxBodyBytes = std::clamp<int64>(Settings.HttpMaxBodyBytes, 0, std::numeric_limits<int32>::max());
	Spec.CaBundle = FHttpManager::Get().GetCaBundle(Settings.HttpCaFile);
	return HasHttpScheme(URL);
}

bool FCurlHttpRequest::ProcessRequest()
{
	checkf(IsInGameThread(), "ProcessRequest is called on the game thread");
	if (Status == EHttpRequestStatus::Processing)
	{
		UE_LOG(LogHost, Warning, TEXT("HTTP: ProcessRequest on a request that is already in flight"));
		return false;
	}
	auto NewTransfer = std::make_shared<FHttpTransfer>();
	const bool bStartable = BuildSpec(NewTransfer->Spec);
	if (!bStartable)
		UE_LOG(LogHost, Warning, TEXT("HTTP: cannot start a request without an http:// or https:// URL"));

	Response.Reset();
	Status = EHttpRequestStatus::Processing;
	StartTime = std::chrono::steady_clock::now();
	ElapsedSeconds = 0.0f;
	ReportedSent = 0;
	ReportedReceived = 0;

	NewTransfer->StartTime = StartTime;
	NewTransfer->RequestURL = URL;
	NewTransfer->Owner = TSharedPtr<FCurlHttpRequest>(shared_from_this());
	Transfer = NewTransfer;
	FHttpManager::Get().Start(std::move(NewTransfer), bStartable);
	return bStartable;
}

void FCurlHttpRequest::CancelRequest()
{
	if (Status == EHttpRequestStatus::Processing && Transfer)
		FHttpManager::Get().Cancel(Transfer);
}

void FCurlHttpRequest::ReportProgress(int64 BytesSent, int64 BytesReceived)
{
	if (BytesSent == ReportedSent && BytesReceived == ReportedReceived)
		return;
	ReportedSent = BytesSent;
	ReportedReceived = BytesReceived;
	ProgressDelegate.ExecuteIfBound(TSharedPtr<IHttpRequest>(shared_from_this()), ClampToInt32(BytesSent),
	                                ClampToInt32(BytesReceived));
}

void FCurlHttpRequest::FinishTransfer(FHttpTransferResult&& Result)
{
	// Holds this request while the handler runs, whoever else lets go of it.
	const TSharedPtr<IHttpRequest> Self(shared_from_this());
	Transfer.reset();
	ReportProgress(Result.BytesSent, Result.BytesReceived);
	ElapsedSeconds = float(Result.ElapsedSeconds);
	Response = std::move(Result.Response);
	Status = Result.bSucceeded ? EHttpRequestStatus::Succeeded : EHttpRequestStatus::Failed;
	CompleteDelegate.ExecuteIfBound(Self, FHttpResponsePtr(Response), Result.bSucceeded);
}

void FCurlHttpRequest::AbandonTransfer()
{
	Transfer.reset();
	ElapsedSeconds = GetElapsedTime();
	Status = EHttpRequestStatus::Failed;
}

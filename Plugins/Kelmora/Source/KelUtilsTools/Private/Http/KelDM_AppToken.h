// KelDM_AppToken: the access-token request of the motion service, shared by
// the script's token request (UKelDM_HttpRequest::GetAppToken) and the
// motion session: the signed query it sends and the reading of the answer.
//
// The query: Url?appid=<A>&secret=<S>&timestamp=<T>&sign=<sha1(A T S)>,
// A and S percent-encoded (KelDM_PercentEncoding.h), the signature taken
// over the raw UTF-8 values cut at a first NUL, T the Unix time in
// milliseconds read once; "Content-Type: application/json", no body.
//
// Pure functions but for the clock read of MakeTokenQuery and the log line
// of NoteTokenQuery; game thread.
#pragma once

#include "CoreMinimal.h"
#include "Http/KelDM_Wire.h"
#include "KelDM_Redaction.h"

namespace KelDM_Http
{
// One token request, ready to send.
struct FTokenQuery
{
	KelDM_Wire::FRequest Request;
	// The URL without the values of "secret" and "sign" (what may be kept
	// and printed).
	FString KeptUrl;
	// The secret as sent, for the caller's redactor.
	FString Secret;
};

FTokenQuery MakeTokenQuery(const FString& Url, const FString& AppId, const FString& Secret, const FString& Verb,
                           int32 TimeoutSeconds);

// Adds the query's secret to Redactor, then writes the Warning line
// "mContent:<kept URL>" (KelDM_Log) that every token request writes.
void NoteTokenQuery(const FTokenQuery& Query, FKelRedactor& Redactor);

// What a token answer says.
struct FTokenAnswer
{
	// A complete answer of 200..206 whose text is a JSON object with an
	// integral "code" of 0.
	bool bAccepted = false;
	// "data"/"access_token" of an accepted answer; empty when missing.
	FString Token;
	// What the script's token event carries for it: the token; the whole
	// text of an answer of 200..206 without one; otherwise
	// "request error, response code:" and the status (0 without a response).
	FString EventText;
};

// Reads Outcome, whose body decoded from UTF-8 is BodyText.
FTokenAnswer ReadTokenAnswer(const KelDM_Wire::FOutcome& Outcome, const FString& BodyText);

// "request error, response code:<Status>", the request objects' failure text.
FString RequestErrorText(int32 Status);
} // namespace KelDM_Http

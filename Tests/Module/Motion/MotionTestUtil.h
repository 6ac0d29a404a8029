// Helpers of the motion parser suites: running one document form through
// the module (engine text and UTF-8 entry points) and through the reference
// object-model path, from the same starting outputs, and comparing.
#pragma once

#include "CoreMinimal.h"
#include "KelBodyData.h"
#include "KelDM_BpFuncLib.h"
#include "KelFaceData.h"
#include "KelMotionParse.h"
#include "MotionGen.h"
#include "Support/MotionReference.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace KelMotionTest
{
// Output records start as this: a refused document leaves them so.
constexpr int64 SentinelId = 4242;
constexpr float SentinelTime = -7.5f;

inline FKelBodyData SentinelBody()
{
	FKelBodyData R;
	R.id = SentinelId;
	R.totalTime = SentinelTime;
	R.names.Add(TEXT("sentinel"));
	R.frameRotations.AddDefaulted();
	R.curves.AddDefaulted();
	return R;
}

inline FKelFaceData SentinelFace()
{
	FKelFaceData R;
	R.id = SentinelId;
	R.totalTime = SentinelTime;
	R.names.Add(TEXT("sentinel"));
	R.frameValues.AddDefaulted();
	R.curves.AddDefaulted();
	return R;
}

// The reference path logs a line for every missing member; keep test
// output readable.
inline void QuietJsonLog()
{
	LogJson.SetVerbosity(ELogVerbosity::NoLogging);
}

inline TArray<FString> ToNames(const std::vector<std::string>& Names)
{
	TArray<FString> Out;
	for (const std::string& N : Names)
		Out.Add(FString::FromUtf8(N));
	return Out;
}

// The document forms, by the names the corpus folders use.
enum class EForm
{
	BodyWhole,
	BodyWholeRecommend,
	BodyFrame,
	BodyFrameArray,
	FaceWhole,
	FaceWholeRecommend,
	FaceFrame,
	FaceFrameArray,
	FaceControlRig,
};

inline const char* FormName(EForm Form)
{
	switch (Form)
	{
	case EForm::BodyWhole:
		return "body-whole";
	case EForm::BodyWholeRecommend:
		return "body-whole-recommend";
	case EForm::BodyFrame:
		return "body-frame";
	case EForm::BodyFrameArray:
		return "body-frame-array";
	case EForm::FaceWhole:
		return "face-whole";
	case EForm::FaceWholeRecommend:
		return "face-whole-recommend";
	case EForm::FaceFrame:
		return "face-frame";
	case EForm::FaceFrameArray:
		return "face-frame-array";
	case EForm::FaceControlRig:
		return "face-control-rig";
	}
	return "?";
}

inline constexpr EForm AllForms[] = {EForm::BodyWhole,      EForm::BodyWholeRecommend, EForm::BodyFrame,
                                     EForm::BodyFrameArray, EForm::FaceWhole,          EForm::FaceWholeRecommend,
                                     EForm::FaceFrame,      EForm::FaceFrameArray,     EForm::FaceControlRig};

enum class EEntry
{
	Text,  // the library function on FString
	Utf8,  // the native UTF-8 overload
	Engine // the reference object-model path
};

// What one run of a form gives: the record and total time output (the
// stream forms: End after Begin and one V2 of the document).
struct FOutcome
{
	bool bBody = true;
	FKelBodyData Body = SentinelBody();
	FKelFaceData Face = SentinelFace();
	float TotalTime = SentinelTime;

	bool Changed() const { return (bBody ? Body.id : Face.id) != SentinelId || TotalTime != SentinelTime; }
};

inline FOutcome RunForm(EForm Form, EEntry Entry, const std::string& Utf8, const TArray<FString>& Bones)
{
	FOutcome Out;
	const FString Text = FString::FromUtf8(Utf8);
	// The UTF-8 entries read the bytes in place: a read past their end
	// faults.
	const KelTest::FGuardedBytes Guarded(Utf8);
	const std::string_view Bytes = Guarded.View();
	namespace Ref = KelMotionReference;
	switch (Form)
	{
	case EForm::BodyWhole:
		if (Entry == EEntry::Text)
			UKelDM_BpFuncLib::ParseJsonToBodydata(Text, Out.Body);
		else if (Entry == EEntry::Utf8)
			KelMotion::ParseJsonToBodydata(Bytes, Out.Body);
		else
			Ref::ParseJsonToBodydata(Text, Out.Body);
		break;
	case EForm::BodyWholeRecommend:
		if (Entry == EEntry::Text)
			UKelDM_BpFuncLib::ParseJsonToBodydataRecommend(Text, Out.Body, Out.TotalTime);
		else if (Entry == EEntry::Utf8)
			KelMotion::ParseJsonToBodydataRecommend(Bytes, Out.Body, Out.TotalTime);
		else
			Ref::ParseJsonToBodydataRecommend(Text, Out.Body, Out.TotalTime);
		break;
	case EForm::BodyFrame:
		if (Entry == EEntry::Engine)
		{
			Ref::FReferenceStreams Streams;
			Streams.BeginParseJsonToBodydataV2();
			Streams.ParseJsonToBodydataV2(Text, Bones);
			Streams.EndParseJsonToBodydataV2(Out.Body, Out.TotalTime);
		}
		else
		{
			UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
			if (Entry == EEntry::Text)
				UKelDM_BpFuncLib::ParseJsonToBodydataV2(Text, Bones);
			else
				KelMotion::ParseJsonToBodydataV2(Bytes, Bones);
			UKelDM_BpFuncLib::EndParseJsonToBodydataV2(Out.Body, Out.TotalTime);
		}
		break;
	case EForm::BodyFrameArray:
		if (Entry == EEntry::Text)
			UKelDM_BpFuncLib::ParseJsonToBodydataV2Response(Text, Bones, Out.Body, Out.TotalTime);
		else if (Entry == EEntry::Utf8)
			KelMotion::ParseJsonToBodydataV2Response(Bytes, Bones, Out.Body, Out.TotalTime);
		else
			Ref::ParseJsonToBodydataV2Response(Text, Bones, Out.Body, Out.TotalTime);
		break;
	case EForm::FaceWhole:
		Out.bBody = false;
		if (Entry == EEntry::Text)
			UKelDM_BpFuncLib::ParseJsonToFacedata(Text, Out.Face);
		else if (Entry == EEntry::Utf8)
			KelMotion::ParseJsonToFacedata(Bytes, Out.Face);
		else
			Ref::ParseJsonToFacedata(Text, Out.Face);
		break;
	case EForm::FaceWholeRecommend:
		Out.bBody = false;
		if (Entry == EEntry::Text)
			UKelDM_BpFuncLib::ParseJsonToFacedataRecommend(Text, Out.Face, Out.TotalTime);
		else if (Entry == EEntry::Utf8)
			KelMotion::ParseJsonToFacedataRecommend(Bytes, Out.Face, Out.TotalTime);
		else
			Ref::ParseJsonToFacedataRecommend(Text, Out.Face, Out.TotalTime);
		break;
	case EForm::FaceFrame:
		Out.bBody = false;
		if (Entry == EEntry::Engine)
		{
			Ref::FReferenceStreams Streams;
			Streams.BeginParseJsonToFacedataV2();
			Streams.ParseJsonToFacedataV2(Text);
			Streams.EndParseJsonToFacedataV2(Out.Face, Out.TotalTime);
		}
		else
		{
			UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
			if (Entry == EEntry::Text)
				UKelDM_BpFuncLib::ParseJsonToFacedataV2(Text);
			else
				KelMotion::ParseJsonToFacedataV2(Bytes);
			UKelDM_BpFuncLib::EndParseJsonToFacedataV2(Out.Face, Out.TotalTime);
		}
		break;
	case EForm::FaceFrameArray:
		Out.bBody = false;
		if (Entry == EEntry::Text)
			UKelDM_BpFuncLib::ParseJsonToFacedataV2Response(Text, Out.Face, Out.TotalTime);
		else if (Entry == EEntry::Utf8)
			KelMotion::ParseJsonToFacedataV2Response(Bytes, Out.Face, Out.TotalTime);
		else
			Ref::ParseJsonToFacedataV2Response(Text, Out.Face, Out.TotalTime);
		break;
	case EForm::FaceControlRig:
		Out.bBody = false;
		if (Entry == EEntry::Text)
			UKelDM_BpFuncLib::ParseJsonToFaceControlRigData(Text, Out.Face);
		else if (Entry == EEntry::Utf8)
			KelMotion::ParseJsonToFaceControlRigData(Bytes, Out.Face);
		else
			Ref::ParseJsonToFaceControlRigData(Text, Out.Face);
		break;
	}
	return Out;
}

// "" when the two runs agree (content apart from id, and whether the
// outputs were written), else what differs.
inline std::string Compare(const FOutcome& A, const FOutcome& B)
{
	if (A.Changed() != B.Changed())
		return std::string("one run wrote its outputs, the other did not (") + (A.Changed() ? "first" : "second") +
		       " wrote)";
	if (std::memcmp(&A.TotalTime, &B.TotalTime, sizeof(float)) != 0)
		return "total time output differs";
	return A.bBody ? KelMotionReference::DescribeDifference(A.Body, B.Body)
	               : KelMotionReference::DescribeDifference(A.Face, B.Face);
}

// Runs the three entries on a document and expects one outcome.
inline ::testing::AssertionResult AllEntriesAgree(EForm Form, const std::string& Utf8, const TArray<FString>& Bones)
{
	const FOutcome Engine = RunForm(Form, EEntry::Engine, Utf8, Bones);
	// The engine's UTF-8 reader refuses ill-formed bytes, which the text
	// entry only sees after they became U+FFFD.
	const bool bWellFormed = FString::FromUtf8(Utf8).ToUtf8() == Utf8;
	const FOutcome Refused = RunForm(Form, EEntry::Engine, "\x01", Bones);
	for (EEntry Entry : {EEntry::Text, EEntry::Utf8})
	{
		const FOutcome& Expected = (Entry == EEntry::Utf8 && !bWellFormed) ? Refused : Engine;
		const std::string Difference = Compare(RunForm(Form, Entry, Utf8, Bones), Expected);
		if (!Difference.empty())
			return ::testing::AssertionFailure()
			       << FormName(Form) << (Entry == EEntry::Text ? " (text)" : " (UTF-8)") << ": " << Difference
			       << "\n  document: " << Utf8.substr(0, 600) << (Utf8.size() > 600 ? "..." : "");
	}
	return ::testing::AssertionSuccess();
}
} // namespace KelMotionTest

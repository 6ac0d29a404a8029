// Fuzz target of one motion document form (KEL_FUZZ_FORM, see EForm): the
// input goes through the module's UTF-8 entry point, its engine-text entry
// point and the reference object-model path, and the three must agree
// (records apart from id, and whether the outputs were written). Any
// disagreement aborts with a description; the sanitizers catch the rest.
//
// Built as a libFuzzer target with clang (KEL_BUILD_FUZZ), and always as a
// replay executable that feeds every file of the folders it is given.
#include "CoreMinimal.h"
#include "KelBodyData.h"
#include "KelDM_BpFuncLib.h"
#include "KelFaceData.h"
#include "KelMotionParse.h"
#include "Support/MotionReference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
enum EForm
{
	BodyWhole = 0,
	BodyFrame = 1,
	BodyFrameArray = 2,
	FaceWhole = 3,
	FaceFrame = 4,
	FaceFrameArray = 5,
	FaceControlRig = 6,
};

constexpr int64 SentinelId = 4242;

struct FOutcome
{
	FKelBodyData Body;
	FKelFaceData Face;
	float TotalTime = -7.5f;
	float Extra = -7.5f; // the Recommend form's total time
	FKelBodyData BodyRecommend;
	FKelFaceData FaceRecommend;
	FOutcome() { Body.id = Face.id = BodyRecommend.id = FaceRecommend.id = SentinelId; }
};

const TArray<FString>& Bones()
{
	static const TArray<FString> Names = {TEXT("Hips"), TEXT("leftupleg"), TEXT("Spine"), TEXT("HIPS"), TEXT("a")};
	return Names;
}

enum class EEntry
{
	Utf8,
	Text,
	Engine
};

FOutcome Run(EEntry Entry, const std::string& Bytes)
{
	namespace Ref = KelMotionReference;
	const FString Text = FString::FromUtf8(Bytes);
	const std::string_view Utf8(Bytes);
	FOutcome Out;
	switch (KEL_FUZZ_FORM)
	{
	case BodyWhole:
		if (Entry == EEntry::Utf8)
		{
			KelMotion::ParseJsonToBodydata(Utf8, Out.Body);
			KelMotion::ParseJsonToBodydataRecommend(Utf8, Out.BodyRecommend, Out.Extra);
		}
		else if (Entry == EEntry::Text)
		{
			UKelDM_BpFuncLib::ParseJsonToBodydata(Text, Out.Body);
			UKelDM_BpFuncLib::ParseJsonToBodydataRecommend(Text, Out.BodyRecommend, Out.Extra);
		}
		else
		{
			Ref::ParseJsonToBodydata(Text, Out.Body);
			Ref::ParseJsonToBodydataRecommend(Text, Out.BodyRecommend, Out.Extra);
		}
		break;
	case BodyFrame:
		if (Entry == EEntry::Engine)
		{
			Ref::FReferenceStreams Streams;
			Streams.BeginParseJsonToBodydataV2();
			Streams.ParseJsonToBodydataV2(Text, Bones());
			Streams.ParseJsonToBodydataV2(Text, Bones());
			Streams.EndParseJsonToBodydataV2(Out.Body, Out.TotalTime);
		}
		else
		{
			UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
			for (int32 Twice = 0; Twice < 2; ++Twice)
				if (Entry == EEntry::Utf8)
					KelMotion::ParseJsonToBodydataV2(Utf8, Bones());
				else
					UKelDM_BpFuncLib::ParseJsonToBodydataV2(Text, Bones());
			UKelDM_BpFuncLib::EndParseJsonToBodydataV2(Out.Body, Out.TotalTime);
		}
		break;
	case BodyFrameArray:
		if (Entry == EEntry::Utf8)
			KelMotion::ParseJsonToBodydataV2Response(Utf8, Bones(), Out.Body, Out.TotalTime);
		else if (Entry == EEntry::Text)
			UKelDM_BpFuncLib::ParseJsonToBodydataV2Response(Text, Bones(), Out.Body, Out.TotalTime);
		else
			Ref::ParseJsonToBodydataV2Response(Text, Bones(), Out.Body, Out.TotalTime);
		break;
	case FaceWhole:
		if (Entry == EEntry::Utf8)
		{
			KelMotion::ParseJsonToFacedata(Utf8, Out.Face);
			KelMotion::ParseJsonToFacedataRecommend(Utf8, Out.FaceRecommend, Out.Extra);
		}
		else if (Entry == EEntry::Text)
		{
			UKelDM_BpFuncLib::ParseJsonToFacedata(Text, Out.Face);
			UKelDM_BpFuncLib::ParseJsonToFacedataRecommend(Text, Out.FaceRecommend, Out.Extra);
		}
		else
		{
			Ref::ParseJsonToFacedata(Text, Out.Face);
			Ref::ParseJsonToFacedataRecommend(Text, Out.FaceRecommend, Out.Extra);
		}
		break;
	case FaceFrame:
		if (Entry == EEntry::Engine)
		{
			Ref::FReferenceStreams Streams;
			Streams.BeginParseJsonToFacedataV2();
			Streams.ParseJsonToFacedataV2(Text);
			Streams.ParseJsonToFacedataV2(Text);
			Streams.EndParseJsonToFacedataV2(Out.Face, Out.TotalTime);
		}
		else
		{
			UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
			for (int32 Twice = 0; Twice < 2; ++Twice)
				if (Entry == EEntry::Utf8)
					KelMotion::ParseJsonToFacedataV2(Utf8);
				else
					UKelDM_BpFuncLib::ParseJsonToFacedataV2(Text);
			UKelDM_BpFuncLib::EndParseJsonToFacedataV2(Out.Face, Out.TotalTime);
		}
		break;
	case FaceFrameArray:
		if (Entry == EEntry::Utf8)
			KelMotion::ParseJsonToFacedataV2Response(Utf8, Out.Face, Out.TotalTime);
		else if (Entry == EEntry::Text)
			UKelDM_BpFuncLib::ParseJsonToFacedataV2Response(Text, Out.Face, Out.TotalTime);
		else
			Ref::ParseJsonToFacedataV2Response(Text, Out.Face, Out.TotalTime);
		break;
	case FaceControlRig:
		if (Entry == EEntry::Utf8)
			KelMotion::ParseJsonToFaceControlRigData(Utf8, Out.Face);
		else if (Entry == EEntry::Text)
			UKelDM_BpFuncLib::ParseJsonToFaceControlRigData(Text, Out.Face);
		else
			Ref::ParseJsonToFaceControlRigData(Text, Out.Face);
		break;
	}
	return Out;
}

std::string Compare(const FOutcome& A, const FOutcome& B)
{
	using KelMotionReference::DescribeDifference;
	if ((A.Body.id == SentinelId) != (B.Body.id == SentinelId) ||
	    (A.Face.id == SentinelId) != (B.Face.id == SentinelId) ||
	    (A.BodyRecommend.id == SentinelId) != (B.BodyRecommend.id == SentinelId) ||
	    (A.FaceRecommend.id == SentinelId) != (B.FaceRecommend.id == SentinelId))
		return "one run wrote its outputs, the other did not";
	if (std::memcmp(&A.TotalTime, &B.TotalTime, sizeof(float)) != 0 || std::memcmp(&A.Extra, &B.Extra, sizeof(float)))
		return "total time outputs differ";
	for (const std::string& D :
	     {DescribeDifference(A.Body, B.Body), DescribeDifference(A.Face, B.Face),
	      DescribeDifference(A.BodyRecommend, B.BodyRecommend), DescribeDifference(A.FaceRecommend, B.FaceRecommend)})
		if (!D.empty())
			return D;
	return "";
}

void Check(const char* What, const FOutcome& A, const FOutcome& B)
{
	const std::string D = Compare(A, B);
	if (D.empty())
		return;
	std::fprintf(stderr, "motion form %d, %s: %s\n", KEL_FUZZ_FORM, What, D.c_str());
	std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const bool bQuiet = []
	{
		LogJson.SetVerbosity(ELogVerbosity::NoLogging);
		return true;
	}();
	(void)bQuiet;
	if (Size > (size_t(1) << 20))
		return 0;
	const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
	const FOutcome Engine = Run(EEntry::Engine, Bytes);
	Check("engine text", Run(EEntry::Text, Bytes), Engine);
	// The engine's UTF-8 reader refuses ill-formed bytes, which the engine
	// text only holds as U+FFFD.
	const bool bWellFormed = FString::FromUtf8(Bytes).ToUtf8() == Bytes;
	const FOutcome Refused = bWellFormed ? FOutcome() : Run(EEntry::Engine, "\x01");
	Check("UTF-8", Run(EEntry::Utf8, Bytes), bWellFormed ? Engine : Refused);
	if (KEL_FUZZ_FORM == FaceWhole)
	{
		// Engine text goes through a moving window of its UTF-8: a window of
		// a few characters has its end everywhere.
		KelMotion::FKelMotionParser::ForThisThread().WindowUnits = 3;
		Check("engine text, small window", Run(EEntry::Text, Bytes), Engine);
		KelMotion::FKelMotionParser::ForThisThread().WindowUnits = size_t(1) << 20;
	}
	if (KEL_FUZZ_FORM == BodyWhole)
	{
		// Large whole-body documents are read bone by bone: that path too.
		// Engine text is then read through a moving window of its UTF-8: a
		// window of a few characters has its end everywhere.
		KelMotion::SetPieceThreshold(0);
		Check("engine text in pieces", Run(EEntry::Text, Bytes), Engine);
		KelMotion::FKelMotionParser::ForThisThread().WindowUnits = 3;
		Check("engine text in pieces, small window", Run(EEntry::Text, Bytes), Engine);
		KelMotion::FKelMotionParser::ForThisThread().WindowUnits = size_t(1) << 20;
		Check("UTF-8 in pieces", Run(EEntry::Utf8, Bytes), bWellFormed ? Engine : Refused);
		KelMotion::SetPieceThreshold(size_t(1) << 20);
	}
	return 0;
}

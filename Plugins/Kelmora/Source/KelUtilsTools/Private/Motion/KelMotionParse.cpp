// The motion parsers' entry points: each text admitted (not empty, within
// the parser's length bound) and padded, then handed to its form's reader
// (KelMotionBodyWhole, KelMotionBodyFrames, KelMotionFaceWhole,
// KelMotionFaceFrames, KelMotionFaceRig); the plain forms
// forward to the Try forms, the streamed forms to the module's streams.
#include "KelMotionParse.h"

#include "KelBodyData.h"
#include "KelDM_TextLimits.h"
#include "KelFaceData.h"
#include "Motion/KelMotionBodyFrames.h"
#include "Motion/KelMotionBodyWhole.h"
#include "Motion/KelMotionFace.h"
#include "Motion/KelMotionFaceFrames.h"
#include "Motion/KelMotionFaceRig.h"
#include "Motion/KelMotionFaceWhole.h"
#include "Motion/KelMotionParserState.h"
#include "Motion/KelMotionWalk.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace
{
using namespace KelMotion::Detail;

// The text padded from either kind, and the reasons for a refusal.

bool IsEmpty(const KelMotion::FKelMotionText& Text)
{
	// A non-null Text.Text decides alone: Utf8 is looked at just when that pointer is null. So a
	// pointer to an empty string counts as empty even if Utf8 holds bytes.
	return Text.Text ? Text.Text->IsEmpty() : Text.Utf8.empty();
}

// Longer as UTF-8 than the engine's 32-bit counts hold (or than the
// parser's bound): refused like a text that does not parse.
bool IsTooLong(const KelMotion::FKelMotionText& Text, size_t MaxBytes)
{
	// Engine text has to be measured, since its UTF-8 length can exceed its count of characters; a
	// byte view already knows its size. A view of exactly MaxBytes still passes.
	return Text.Text ? !KelDM_Text::FitsUtf8(*Text.Text, MaxBytes) : Text.Utf8.size() > MaxBytes;
}

// Call this after Admit has answered true, so that the length bound holds before any padding is
// done.
FPaddedText Pad(FParserState& S, const KelMotion::FKelMotionText& Text)
{
	return Text.Text ? PadUtf16(S.Text, *Text.Text) : PadUtf8(S.Text, Text.Utf8);
}

// Read afresh at every call, so a change to the parser's fields takes effect with the next text.
FPieceSettings SettingsOf(const KelMotion::FKelMotionParser& Parser)
{
	FPieceSettings Settings;
	Settings.PieceThreshold = Parser.PieceThreshold;
	Settings.WindowUnits = Parser.WindowUnits;
	return Settings;
}

// The text goes on unpadded, unlike in the frame and rig forms, because the whole-face readers
// choose their own way of reading it. PieceThreshold is not passed on here; WindowUnits matters
// for engine text alone.
bool FaceWholeOf(KelMotion::FKelMotionParser& Parser, const KelMotion::FKelMotionText& Text, FKelFaceData& faceData,
                 float* totalTime, bool bNames)
{
	FParserState& S = Parser.State();
	return Text.Text ? FaceWholeUtf16(S, *Text.Text, Parser.WindowUnits, faceData, totalTime, bNames)
	                 : FaceWholeUtf8(S, Text.Utf8, faceData, totalTime, bNames);
}

// False with the reason an empty or too long text is refused; nothing
// else is checked. Answers true for a text to read.
bool Admit(const KelMotion::FKelMotionParser& Parser, const KelMotion::FKelMotionText& Text, FString& Error)
{
	if (IsEmpty(Text))
	{
		Error = TEXT("the text is empty");
		return false;
	}
	// A caller can lower the bound through MaxTextBytes but cannot raise it past the module's own.
	// With MaxTextBytes at 1000, a view of 1001 bytes is refused and the message names 1000.
	const size_t MaxBytes = std::min(Parser.MaxTextBytes, KelDM_Text::MaxUtf8Bytes);
	if (IsTooLong(Text, MaxBytes))
	{
		// The cast makes the argument match %llu whatever the width of size_t.
		Error = FString::Printf(TEXT("the text is longer than %llu bytes of UTF-8"), (unsigned long long)MaxBytes);
		return false;
	}
	return true;
}

// Sets the reason a text was refused, and answers bParsed.
bool Refused(bool bParsed, ERoot Root, FString& Error)
{
	// Error is left as it was on success, so callers must go by the returned bool and not by
	// whether Error is empty. Root picks the wording and checks nothing.
	if (!bParsed)
		Error = Root == ERoot::Object ? TEXT("the text does not parse as a JSON object")
		                              : TEXT("the text does not parse as a JSON array");
	return bParsed;
}

// What the frame-array forms write for a text they refuse.
void EmptyBodyArrayRecord(FKelBodyData& outBodyData, float& outTotalTime)
{
	outTotalTime = 0.0f;
	outBodyData = FKelBodyData();
}
// Unlike the body's empty record, this one is not simply default-constructed: it goes through
// MakeFaceSlots with a count of 0. It is built aside and then moved over whatever the caller's
// record held.
void EmptyFaceArrayRecord(FKelFaceData& outBodyData, float& outTotalTime)
{
	FKelFaceData R;
	MakeFaceSlots(R, FaceSlots, 0);
	outTotalTime = 0.0f;
	outBodyData = std::move(R);
}

} // namespace

// ---------------------------------------------------------------------------

namespace KelMotion
{
FKelMotionParser::FKelMotionParser() : Impl(std::make_unique<Detail::FParserState>()) {}
// Defined here, where FParserState is a complete type, which deleting it through Impl requires.
FKelMotionParser::~FKelMotionParser() = default;

FKelMotionParser& FKelMotionParser::ForThisThread()
{
	// Built at a thread's first call and destroyed when that thread ends, so the reference must
	// not outlive the thread. Settings changed on it persist between calls.
	thread_local FKelMotionParser Parser;
	return Parser;
}

void SetPieceThreshold(size_t Bytes)
{
	// Changes the calling thread's parser alone: other threads, and parsers a caller built itself,
	// keep their own threshold.
	FKelMotionParser::ForThisThread().PieceThreshold = Bytes;
}

// ---- Forms that tell whether the text parsed; the plain forms below
// forward to them ----

bool TryParseJsonToBodydata(const FKelMotionText& Text, FKelBodyData& bodyData, FString& Error,
                            FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
		return false;
	const bool bParsed = Text.Text
	                         ? BodyWholeUtf16(Parser.State(), SettingsOf(Parser), *Text.Text, bodyData, nullptr, true)
	                         : BodyWholeUtf8(Parser.State(), SettingsOf(Parser), Text.Utf8, bodyData, nullptr, true);
	return Refused(bParsed, ERoot::Object, Error);
}
// Uses the same two readers as TryParseJsonToBodydata; the forms differ in asking for the total
// time and in the last flag.
bool TryParseJsonToBodydataRecommend(const FKelMotionText& Text, FKelBodyData& bodyData, float& totalTime,
                                     FString& Error, FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
		return false;
	const bool bParsed =
	    Text.Text ? BodyWholeUtf16(Parser.State(), SettingsOf(Parser), *Text.Text, bodyData, &totalTime, false)
	              : BodyWholeUtf8(Parser.State(), SettingsOf(Parser), Text.Utf8, bodyData, &totalTime, false);
	return Refused(bParsed, ERoot::Object, Error);
}
bool TryParseJsonToBodydataV2Response(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand,
                                      FKelBodyData& outBodyData, float& outTotalTime, FString& Error,
                                      FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
	{
		// An empty text leaves the outputs; any other refusal writes the
		// empty record, as a text that does not parse does.
		if (!IsEmpty(Text))
			EmptyBodyArrayRecord(outBodyData, outTotalTime);
		return false;
	}
	return Refused(BodyV2Response(Parser.State(), Pad(Parser.State(), Text), SkeletonNoHand, outBodyData, outTotalTime),
	               ERoot::Array, Error);
}
bool TryParseJsonToFacedata(const FKelMotionText& Text, FKelFaceData& faceData, FString& Error,
                            FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
		return false;
	return Refused(FaceWholeOf(Parser, Text, faceData, nullptr, true), ERoot::Array, Error);
}
bool TryParseJsonToFacedataRecommend(const FKelMotionText& Text, FKelFaceData& faceData, float& totalTime,
                                     FString& Error, FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
		return false;
	return Refused(FaceWholeOf(Parser, Text, faceData, &totalTime, false), ERoot::Array, Error);
}
bool TryParseJsonToFacedataV2Response(const FKelMotionText& Text, FKelFaceData& outBodyData, float& outTotalTime,
                                      FString& Error, FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
	{
		// As in the body form, an empty text leaves both outputs untouched, while one that is too
		// long replaces them with the empty record.
		if (!IsEmpty(Text))
			EmptyFaceArrayRecord(outBodyData, outTotalTime);
		return false;
	}
	return Refused(FaceV2Response(Parser.State(), Pad(Parser.State(), Text), outBodyData, outTotalTime), ERoot::Array,
	               Error);
}
// The one face form here whose reader takes an object at the root, hence the different refusal
// message.
bool TryParseJsonToFaceControlRigData(const FKelMotionText& Text, FKelFaceData& faceData, FString& Error,
                                      FKelMotionParser& Parser)
{
	if (!Admit(Parser, Text, Error))
		return false;
	return Refused(FaceControlRig(Parser.State(), Pad(Parser.State(), Text), faceData), ERoot::Object, Error);
}

// ---- The plain forms ----

void ParseJsonToBodydata(const FKelMotionText& Text, FKelBodyData& bodyData)
{
	// The reason is dropped, so a caller who must tell failure from success needs the Try form.
	FString Error;
	TryParseJsonToBodydata(Text, bodyData, Error);
}
void ParseJsonToBodydataRecommend(const FKelMotionText& Text, FKelBodyData& bodyData, float& totalTime)
{
	FString Error;
	TryParseJsonToBodydataRecommend(Text, bodyData, totalTime, Error);
}

// Starts a run on the module's body stream: Begin, then one ParseJsonToBodydataV2 per text, then
// End to collect the record. What accumulates lives in the stream, while the parser supplies just
// the working state.
void BeginParseJsonToBodydataV2()
{
	ModuleBodyStream().Begin();
}
void ParseJsonToBodydataV2(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand)
{
	FString Error;
	FKelMotionParser& Parser = FKelMotionParser::ForThisThread();
	// A text that is not admitted is skipped without a sign to the caller, and the stream stays
	// open for the next one.
	if (Admit(Parser, Text, Error))
		ModuleBodyStream().Add(Parser.State(), Pad(Parser.State(), Text), SkeletonNoHand);
}
void EndParseJsonToBodydataV2(FKelBodyData& outBodyData, float& outTotalTime)
{
	ModuleBodyStream().End(outBodyData, outTotalTime);
}
void ParseJsonToBodydataV2Response(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand,
                                   FKelBodyData& outBodyData, float& outTotalTime)
{
	FString Error;
	TryParseJsonToBodydataV2Response(Text, SkeletonNoHand, outBodyData, outTotalTime, Error);
}

void ParseJsonToFacedata(const FKelMotionText& Text, FKelFaceData& faceData)
{
	FString Error;
	TryParseJsonToFacedata(Text, faceData, Error);
}
void ParseJsonToFacedataRecommend(const FKelMotionText& Text, FKelFaceData& faceData, float& totalTime)
{
	FString Error;
	TryParseJsonToFacedataRecommend(Text, faceData, totalTime, Error);
}

void BeginParseJsonToFacedataV2()
{
	ModuleFaceStream().Begin();
}
void ParseJsonToFacedataV2(const FKelMotionText& Text)
{
	FString Error;
	FKelMotionParser& Parser = FKelMotionParser::ForThisThread();
	if (Admit(Parser, Text, Error))
		ModuleFaceStream().Add(Parser.State(), Pad(Parser.State(), Text));
}
void EndParseJsonToFacedataV2(FKelFaceData& outBodyData, float& outTotalTime)
{
	ModuleFaceStream().End(outBodyData, outTotalTime);
}
void ParseJsonToFacedataV2Response(const FKelMotionText& Text, FKelFaceData& outBodyData, float& outTotalTime)
{
	FString Error;
	TryParseJsonToFacedataV2Response(Text, outBodyData, outTotalTime, Error);
}
void ParseJsonToFaceControlRigData(const FKelMotionText& Text, FKelFaceData& faceData)
{
	FString Error;
	TryParseJsonToFaceControlRigData(Text, faceData, Error);
}

// ---- Frame documents apart from the accumulation ----

bool ReadBodydataV2Frame(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand, FKelBodyV2Frame& Frame,
                         FString& Error, FKelMotionParser& Parser)
{
	// Cleared before admission, so a refused text, even an empty one, never leaves an earlier
	// frame's data behind.
	Frame = FKelBodyV2Frame();
	if (!Admit(Parser, Text, Error))
		return false;
	if (!ReadBodyFrameDocument(Parser.State(), Pad(Parser.State(), Text), SkeletonNoHand, Frame))
	{
		// The reader fills Frame directly and may have stopped partway, so it is cleared again to
		// keep a partial frame from being applied.
		Frame = FKelBodyV2Frame();
		// Called for its message; with false passed in, it always answers false.
		return Refused(false, ERoot::Object, Error);
	}
	return true;
}

bool ReadFacedataV2Frame(const FKelMotionText& Text, FKelFaceV2Frame& Frame, FString& Error, FKelMotionParser& Parser)
{
	Frame = FKelFaceV2Frame();
	if (!Admit(Parser, Text, Error))
		return false;
	if (!ReadFaceFrameDocument(Parser.State(), Pad(Parser.State(), Text), Frame))
	{
		// Same rule as for the body: after a failure the caller holds a default frame.
		Frame = FKelFaceV2Frame();
		return Refused(false, ERoot::Object, Error);
	}
	return true;
}

// Feeds the stream that ParseJsonToBodydataV2 adds to. Reading needs no stream, so frames may be
// read beforehand with separate parsers; the order of the Apply calls is the order the stream
// receives them.
float ApplyBodydataV2Frame(const FKelBodyV2Frame& Frame)
{
	return ModuleBodyStream().Apply(Frame);
}

float ApplyFacedataV2Frame(const FKelFaceV2Frame& Frame)
{
	// The face stream is begun and ended through its own pair of calls, apart from the body's.
	return ModuleFaceStream().Apply(Frame);
}
} // namespace KelMotion

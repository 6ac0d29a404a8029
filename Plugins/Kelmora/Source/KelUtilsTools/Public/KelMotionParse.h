// KelMotion: the motion document parsers behind UKelDM_BpFuncLib's thirteen
// motion functions, with native entry points on UTF-8 bytes beside the
// engine-text ones.
//
// Each function has the behaviour of the library function of the same name
// (the library's functions forward here); the UTF-8 forms take the bytes a
// download object already holds and skip the round trip through 16-bit
// text. Both forms give identical records for the same document.
//
// Reading. Documents are read with simdjson's On-Demand API straight into
// the record, with the semantics of the engine's JSON object model:
//  - Text is accepted or refused exactly as FJsonSerializer does (RFC 8259,
//    well-formed UTF-8, nothing but whitespace around the root, nesting of
//    at most 1024 arrays and objects, every number within a double's range;
//    a leading byte order mark is dropped). Every value of a document is
//    checked before anything is written, so a refused document leaves the
//    outputs and the module-wide accumulations untouched (or gives the
//    empty record of the array forms).
//  - Member names are matched ignoring ASCII letter case, and of a name
//    given twice (in any spelling) the later value counts.
//  - A missing member, or a member of another kind, reads as the neutral
//    value: 0, the empty string, an empty array. The engine's object model
//    also writes a Warning line under LogJson for each such member; this
//    path writes none.
//  - Choices where the document breaks the expected shape (both this path
//    and the object-model path follow them):
//     . an element of "curves", "rotas" or "pos" that is not an object reads
//       as an object with every member missing; a "Hips" that is not an
//       object gives no position track;
//     . frame documents: a "frameIndex" of 0 is ignored like a missing one;
//       a "pos" without a "Hips" array of at least three elements gives no
//       position key; a listed bone missing from "rot", or whose value is
//       not an array of at least four elements, gets nothing in that frame
//       (no key, no rotation, no raise of the total time) but keeps its
//       place in names with an empty rotation list and an empty curve;
//     . an element of a frame array that is not an object is skipped;
//     . a rotation with a component that is not finite after narrowing to
//       float is the identity; a position component or a control-rig value
//       that is not finite is 0.
//
// Speed and memory. Documents in the usual spellings (compact or indented
// with blanks and line breaks, members in any order, keys and strings with
// escapes or raw non-ASCII text, numbers of at most 19 significant digits
// in plain or exponent notation) are read straight from the text; anything
// else through simdjson On-Demand. Keys in ascending time take the curves'
// constant-time append; record arrays are reserved
// from the document's sizes. The buffers live in a parser object
// (FKelMotionParser: the caller's, or the calling thread's default one) and
// grow to the largest piece and text seen. Whole-body documents of at least
// the parser's piece threshold (1 MiB) are read one bone at a time, so the
// On-Demand buffers (about 5.7 bytes per byte of what they index) stay
// small; the result is the same as reading the whole document at once.
//
// Threads: the whole-document and array forms may run on several threads at
// once with different outputs and parsers. The streamed forms (Begin, V2,
// End) share the module's two streams, which are not synchronised: game
// thread only.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "KelDM_TextLimits.h"
#include "KelMotionFrames.h"
#include "KelUtilsTools.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct FKelBodyData;
struct FKelFaceData;

namespace KelMotion
{
namespace Detail
{
struct FParserState;
}

// A parser: the buffers the readers work in (the padded text, the
// On-Demand parser's index, piece copies) and the settings below. Owned by
// its caller and used by one thread at a time; its buffers grow to the
// largest text and piece read and are kept for the next call (only as
// storage: no result depends on an earlier call). The functions without a
// parser argument use the calling thread's default parser (ForThisThread).
class KELUTILSTOOLS_API FKelMotionParser
{
public:
	FKelMotionParser();
	~FKelMotionParser();
	FKelMotionParser(const FKelMotionParser&) = delete;
	FKelMotionParser& operator=(const FKelMotionParser&) = delete;

	// Whole-body documents of at least this many bytes are read piece by
	// piece (the result is the same; peak memory stays that of a piece).
	size_t PieceThreshold = size_t(1) << 20;
	// Engine text read piece by piece is transcoded to UTF-8 a window at a
	// time, at least this many characters more each time.
	size_t WindowUnits = size_t(1) << 20;
	// Longest text taken, in UTF-8 bytes; longer ones are refused. Values
	// above KelDM_Text::MaxUtf8Bytes count as that.
	size_t MaxTextBytes = KelDM_Text::MaxUtf8Bytes;

	// The calling thread's default parser.
	static FKelMotionParser& ForThisThread();

	Detail::FParserState& State() { return *Impl; }

private:
	std::unique_ptr<Detail::FParserState> Impl;
};

// Sets the calling thread's default parser's PieceThreshold.
KELUTILSTOOLS_API void SetPieceThreshold(size_t Bytes);

// A document's text, engine text or UTF-8 bytes. A view: the text must
// outlive the call. A text longer as UTF-8 than KelDM_Text::MaxUtf8Bytes
// (what the engine's 32-bit counts hold) is refused like one that does not
// parse, before anything is read or copied.
struct FKelMotionText
{
	FKelMotionText(const FString& InText) : Text(&InText) {}
	FKelMotionText(std::string_view InUtf8) : Utf8(InUtf8) {}
	FKelMotionText(const std::string& InUtf8) : Utf8(InUtf8) {}
	FKelMotionText(const char* InUtf8) : Utf8(InUtf8) {}

	const FString* Text = nullptr;
	std::string_view Utf8;
};

// ---- Body, whole form ----
KELUTILSTOOLS_API void ParseJsonToBodydata(const FKelMotionText& Text, FKelBodyData& bodyData);
KELUTILSTOOLS_API void ParseJsonToBodydataRecommend(const FKelMotionText& Text, FKelBodyData& bodyData,
                                                    float& totalTime);

// ---- Body, frame form ----
KELUTILSTOOLS_API void BeginParseJsonToBodydataV2();
KELUTILSTOOLS_API void ParseJsonToBodydataV2(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand);
KELUTILSTOOLS_API void EndParseJsonToBodydataV2(FKelBodyData& outBodyData, float& outTotalTime);
KELUTILSTOOLS_API void ParseJsonToBodydataV2Response(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand,
                                                     FKelBodyData& outBodyData, float& outTotalTime);

// ---- Face ----
KELUTILSTOOLS_API void ParseJsonToFacedata(const FKelMotionText& Text, FKelFaceData& faceData);
KELUTILSTOOLS_API void ParseJsonToFacedataRecommend(const FKelMotionText& Text, FKelFaceData& faceData,
                                                    float& totalTime);
KELUTILSTOOLS_API void BeginParseJsonToFacedataV2();
KELUTILSTOOLS_API void ParseJsonToFacedataV2(const FKelMotionText& Text);
KELUTILSTOOLS_API void EndParseJsonToFacedataV2(FKelFaceData& outBodyData, float& outTotalTime);
KELUTILSTOOLS_API void ParseJsonToFacedataV2Response(const FKelMotionText& Text, FKelFaceData& outBodyData,
                                                     float& outTotalTime);
KELUTILSTOOLS_API void ParseJsonToFaceControlRigData(const FKelMotionText& Text, FKelFaceData& faceData);

// ---- Forms that tell whether the text parsed ----
// The plain forms above and the asynchronous entry points (KelMotionAsync.h)
// build on these.

// Each behaves as the function of the same name without "Try" and answers
// true when the text parsed as the form's document. For an empty text or one
// that does not parse it answers false and sets Error to the reason; the
// outputs are then left or written exactly as that function leaves or
// writes them (the frame-array forms write their empty record for any
// refused text but an empty one).
KELUTILSTOOLS_API bool TryParseJsonToBodydata(const FKelMotionText& Text, FKelBodyData& bodyData, FString& Error,
                                              FKelMotionParser& Parser = FKelMotionParser::ForThisThread());
KELUTILSTOOLS_API bool TryParseJsonToBodydataRecommend(const FKelMotionText& Text, FKelBodyData& bodyData,
                                                       float& totalTime, FString& Error,
                                                       FKelMotionParser& Parser = FKelMotionParser::ForThisThread());
KELUTILSTOOLS_API bool TryParseJsonToBodydataV2Response(const FKelMotionText& Text,
                                                        const TArray<FString>& SkeletonNoHand,
                                                        FKelBodyData& outBodyData, float& outTotalTime, FString& Error,
                                                        FKelMotionParser& Parser = FKelMotionParser::ForThisThread());
KELUTILSTOOLS_API bool TryParseJsonToFacedata(const FKelMotionText& Text, FKelFaceData& faceData, FString& Error,
                                              FKelMotionParser& Parser = FKelMotionParser::ForThisThread());
KELUTILSTOOLS_API bool TryParseJsonToFacedataRecommend(const FKelMotionText& Text, FKelFaceData& faceData,
                                                       float& totalTime, FString& Error,
                                                       FKelMotionParser& Parser = FKelMotionParser::ForThisThread());
KELUTILSTOOLS_API bool TryParseJsonToFacedataV2Response(const FKelMotionText& Text, FKelFaceData& outBodyData,
                                                        float& outTotalTime, FString& Error,
                                                        FKelMotionParser& Parser = FKelMotionParser::ForThisThread());
KELUTILSTOOLS_API bool TryParseJsonToFaceControlRigData(const FKelMotionText& Text, FKelFaceData& faceData,
                                                        FString& Error,
                                                        FKelMotionParser& Parser = FKelMotionParser::ForThisThread());

// ---- Frame documents of the streams, read apart from the accumulation ----
// Read (any thread) and then Apply (game thread) has the effect of the V2
// function on the same text: only Apply touches the module-wide
// accumulation. Read answers false, with Error, where the V2 function would
// change nothing because the text is empty or does not parse; a frame that
// parses but has no usable "frameIndex" reads true and applies as nothing.

// The frame records are in KelMotionFrames.h.
KELUTILSTOOLS_API bool ReadBodydataV2Frame(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand,
                                           FKelBodyV2Frame& Frame, FString& Error,
                                           FKelMotionParser& Parser = FKelMotionParser::ForThisThread());
KELUTILSTOOLS_API bool ReadFacedataV2Frame(const FKelMotionText& Text, FKelFaceV2Frame& Frame, FString& Error,
                                           FKelMotionParser& Parser = FKelMotionParser::ForThisThread());
// Game thread. Each returns the accumulation's total time afterwards.
KELUTILSTOOLS_API float ApplyBodydataV2Frame(const FKelBodyV2Frame& Frame);
KELUTILSTOOLS_API float ApplyFacedataV2Frame(const FKelFaceV2Frame& Frame);
} // namespace KelMotion

// KelMotionAsync: the motion document parsers off the game thread.
//
// Each entry point takes one document (engine text or UTF-8 bytes, moved in),
// reads it on a worker of the engine's thread pool
// (Async(EAsyncExecution::ThreadPool)) with the parser of the library
// function of the same name (KelMotionParse.h; same code, so the records are
// the same), and hands the outcome to a completion on the game thread
// (AsyncTask(ENamedThreads::GameThread)) during a later frame. The record is
// built on the worker and moved, not copied, into the completion; the
// document is released on the worker, and so is whatever the completion
// leaves of the result (a record it did not move away, or the whole result
// when the owner is gone), so the game thread only hands over.
//
// Calls and completions. Call on the game thread with a live Owner (any
// object; native code without one may pass GetTransientPackage()). The
// completion runs exactly once, on the game thread, while Owner exists; when
// Owner is gone by then (or the thread pool was shut down before the work ran)
// it is dropped and nothing is reported. Several calls may be in flight at
// once; the whole-document and frame-array forms complete in whatever order
// their workers finish.
//
// Outcome of a whole-document or frame-array form (FBodyParseResult,
// FFaceParseResult):
//  - bParsed true: the text parsed; Record and TotalTime are what the library
//    function writes to its outputs (the forms without a total-time output
//    report the record's totalTime).
//  - bParsed false: the text was empty or did not parse, and Error says why.
//    Record is then the empty record the frame-array forms write in that
//    case, or a default-constructed record for the other forms (whose
//    library functions write nothing).
//
// The streamed frame forms (V2). The module-wide accumulation that Begin
// clears and End reads is only ever touched on the game thread: the worker
// reads the frame document into an intermediate (KelMotion::FKelBodyV2Frame,
// FKelFaceV2Frame), and the game thread applies it. Frames of one stream are
// applied in the order of their calls, each as soon as it and every frame
// called before it have been read, so the accumulation ends exactly as the
// same calls of the library function leave it. At its turn a frame is:
//  - skipped without a report when its Owner is gone;
//  - reported with bApplied false and Error when its text did not parse, or
//    when Begin was called after it (its stream was restarted; the library
//    function's effect would have been cleared by that Begin);
//  - otherwise applied and reported with bApplied true and the stream's total
//    time after it.
// End reports only frames already applied: wait for the completions of a
// stream's frames before calling it. A frame whose completion never comes
// (the thread pool shut down first) holds back the frames called after it.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "KelMotionFrames.h"
#include "KelMotionParse.h"
#include "KelUtilsTools.h"
#include "UObject/Object.h"

#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace KelMotion
{
// The text of one document, owned: engine text, or UTF-8 bytes in a string
// or a byte array. Made by moving the text in (pass an lvalue to copy).
class KELUTILSTOOLS_API FMotionDocument
{
public:
	FMotionDocument(FString InText) : Storage(std::move(InText)) {}
	FMotionDocument(std::string InUtf8) : Storage(std::move(InUtf8)) {}
	FMotionDocument(TArray<uint8> InUtf8) : Storage(std::move(InUtf8)) {}

	// A view of the text, valid while this document lives unchanged.
	FKelMotionText View() const;

private:
	std::variant<FString, std::string, TArray<uint8>> Storage;
};

struct FBodyParseResult
{
	bool bParsed = false;
	FKelBodyData Record;
	float TotalTime = 0.0f;
	FString Error;
};

struct FFaceParseResult
{
	bool bParsed = false;
	FKelFaceData Record;
	float TotalTime = 0.0f;
	FString Error;
};

// FFrameResult and FOnFrameApplied are in KelMotionFrames.h.

// Completions, called on the game thread. The result is theirs to move from.
using FOnBodyParsed = std::function<void(FBodyParseResult&& Result)>;
using FOnFaceParsed = std::function<void(FFaceParseResult&& Result)>;

// ---- Body ----
KELUTILSTOOLS_API void ParseJsonToBodydataAsync(const UObject* Owner, FMotionDocument Document, FOnBodyParsed OnParsed);
KELUTILSTOOLS_API void ParseJsonToBodydataRecommendAsync(const UObject* Owner, FMotionDocument Document,
                                                         FOnBodyParsed OnParsed);
KELUTILSTOOLS_API void ParseJsonToBodydataV2ResponseAsync(const UObject* Owner, FMotionDocument Document,
                                                          TArray<FString> SkeletonNoHand, FOnBodyParsed OnParsed);
KELUTILSTOOLS_API void ParseJsonToBodydataV2Async(const UObject* Owner, FMotionDocument Document,
                                                  TArray<FString> SkeletonNoHand, FOnFrameApplied OnApplied);

// ---- Face ----
KELUTILSTOOLS_API void ParseJsonToFacedataAsync(const UObject* Owner, FMotionDocument Document, FOnFaceParsed OnParsed);
KELUTILSTOOLS_API void ParseJsonToFacedataRecommendAsync(const UObject* Owner, FMotionDocument Document,
                                                         FOnFaceParsed OnParsed);
KELUTILSTOOLS_API void ParseJsonToFacedataV2ResponseAsync(const UObject* Owner, FMotionDocument Document,
                                                          FOnFaceParsed OnParsed);
KELUTILSTOOLS_API void ParseJsonToFaceControlRigDataAsync(const UObject* Owner, FMotionDocument Document,
                                                          FOnFaceParsed OnParsed);
KELUTILSTOOLS_API void ParseJsonToFacedataV2Async(const UObject* Owner, FMotionDocument Document,
                                                  FOnFrameApplied OnApplied);
} // namespace KelMotion

#include "KelMotionAsync.h"

#include "Async/Async.h"
#include "Motion/KelMotionBodyFrames.h"
#include "Motion/KelMotionFaceFrames.h"
#include "UObject/WeakObjectPtr.h"

#include <memory>
#include <utility>

namespace KelMotion
{
FKelMotionText FMotionDocument::View() const
{
	if (const FString* Text = std::get_if<FString>(&Storage))
		return FKelMotionText(*Text);
	if (const std::string* Utf8 = std::get_if<std::string>(&Storage))
		return FKelMotionText(std::string_view(*Utf8));
	const TArray<uint8>& Bytes = std::get<TArray<uint8>>(Storage);
	return FKelMotionText(std::string_view(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num())));
}
} // namespace KelMotion

namespace
{
using namespace KelMotion;

// Hands what a completion left of a result to a worker to free: releasing a
// long motion's arrays takes a good part of a millisecond, which the game
// thread should not spend.
template <typename T> void ReleaseOnWorker(T Value)
{
	Async(EAsyncExecution::ThreadPool,
	      [Garbage = std::move(Value)]() mutable { [[maybe_unused]] const T Released = std::move(Garbage); });
}

// ---------------------------------------------------------------------------
// Whole-document and frame-array forms: Parse(Text, Result) fills the result
// on a worker and answers whether the text parsed.

template <typename TResult, typename TParse>
void StartParse(const UObject* Owner, FMotionDocument&& Document, TParse&& Parse,
                std::function<void(TResult&&)>&& OnParsed)
{
	checkf(Owner, TEXT("an asynchronous parse needs an owner object"));
	Async(EAsyncExecution::ThreadPool,
	      [WeakOwner = FWeakObjectPtr(Owner), Document = std::move(Document), Parse = std::forward<TParse>(Parse),
	       OnParsed = std::move(OnParsed)]() mutable
	      {
		      TResult Result;
		      {
			      // Taken out of the task so that the text is freed here, on
			      // the worker, whatever becomes of the task.
			      const FMotionDocument Text = std::move(Document);
			      Result.bParsed = Parse(Text.View(), Result);
		      }
		      AsyncTask(ENamedThreads::GameThread,
		                [WeakOwner = std::move(WeakOwner), Result = std::move(Result),
		                 OnParsed = std::move(OnParsed)]() mutable
		                {
			                if (WeakOwner.Get() && OnParsed)
				                OnParsed(std::move(Result));
			                ReleaseOnWorker(std::move(Result));
		                });
	      });
}

// ---------------------------------------------------------------------------
// Frame forms: each frame joins its stream's pending frames; Read(Text,
// Frame, Error) runs on a worker, the stream applies in call order.

template <typename TStream, typename TRead>
void StartFrame(TStream& Stream, const UObject* Owner, FMotionDocument&& Document, TRead&& Read,
                FOnFrameApplied&& OnApplied)
{
	checkf(Owner, TEXT("an asynchronous parse needs an owner object"));
	auto Entry = Stream.Pending.Push(Owner, Stream.Generation(), std::move(OnApplied));
	Async(EAsyncExecution::ThreadPool,
	      [&Stream, Entry, Document = std::move(Document), Read = std::forward<TRead>(Read)]() mutable
	      {
		      {
			      const FMotionDocument Text = std::move(Document);
			      Entry->bParsed = Read(Text.View(), Entry->Frame, Entry->Error);
		      }
		      AsyncTask(ENamedThreads::GameThread,
		                [&Stream, Entry]
		                {
			                Entry->bRead = true;
			                Stream.Pending.Drain(Stream);
		                });
	      });
}
} // namespace

namespace KelMotion
{
// ---- Body ----

void ParseJsonToBodydataAsync(const UObject* Owner, FMotionDocument Document, FOnBodyParsed OnParsed)
{
	StartParse<FBodyParseResult>(
	    Owner, std::move(Document),
	    [](const FKelMotionText& Text, FBodyParseResult& R)
	    {
		    const bool bParsed = TryParseJsonToBodydata(Text, R.Record, R.Error);
		    R.TotalTime = R.Record.totalTime;
		    return bParsed;
	    },
	    std::move(OnParsed));
}

void ParseJsonToBodydataRecommendAsync(const UObject* Owner, FMotionDocument Document, FOnBodyParsed OnParsed)
{
	StartParse<FBodyParseResult>(
	    Owner, std::move(Document),
	    [](const FKelMotionText& Text, FBodyParseResult& R)
	    { return TryParseJsonToBodydataRecommend(Text, R.Record, R.TotalTime, R.Error); },
	    std::move(OnParsed));
}

void ParseJsonToBodydataV2ResponseAsync(const UObject* Owner, FMotionDocument Document, TArray<FString> SkeletonNoHand,
                                        FOnBodyParsed OnParsed)
{
	StartParse<FBodyParseResult>(
	    Owner, std::move(Document),
	    [Bones = std::move(SkeletonNoHand)](const FKelMotionText& Text, FBodyParseResult& R)
	    { return TryParseJsonToBodydataV2Response(Text, Bones, R.Record, R.TotalTime, R.Error); },
	    std::move(OnParsed));
}

void ParseJsonToBodydataV2Async(const UObject* Owner, FMotionDocument Document, TArray<FString> SkeletonNoHand,
                                FOnFrameApplied OnApplied)
{
	StartFrame(
	    Detail::ModuleBodyStream(), Owner, std::move(Document),
	    [Bones = std::move(SkeletonNoHand)](const FKelMotionText& Text, FKelBodyV2Frame& Frame, FString& Error)
	    { return ReadBodydataV2Frame(Text, Bones, Frame, Error); },
	    std::move(OnApplied));
}

// ---- Face ----

void ParseJsonToFacedataAsync(const UObject* Owner, FMotionDocument Document, FOnFaceParsed OnParsed)
{
	StartParse<FFaceParseResult>(
	    Owner, std::move(Document),
	    [](const FKelMotionText& Text, FFaceParseResult& R)
	    {
		    const bool bParsed = TryParseJsonToFacedata(Text, R.Record, R.Error);
		    R.TotalTime = R.Record.totalTime;
		    return bParsed;
	    },
	    std::move(OnParsed));
}

void ParseJsonToFacedataRecommendAsync(const UObject* Owner, FMotionDocument Document, FOnFaceParsed OnParsed)
{
	StartParse<FFaceParseResult>(
	    Owner, std::move(Document),
	    [](const FKelMotionText& Text, FFaceParseResult& R)
	    { return TryParseJsonToFacedataRecommend(Text, R.Record, R.TotalTime, R.Error); },
	    std::move(OnParsed));
}

void ParseJsonToFacedataV2ResponseAsync(const UObject* Owner, FMotionDocument Document, FOnFaceParsed OnParsed)
{
	StartParse<FFaceParseResult>(
	    Owner, std::move(Document),
	    [](const FKelMotionText& Text, FFaceParseResult& R)
	    { return TryParseJsonToFacedataV2Response(Text, R.Record, R.TotalTime, R.Error); },
	    std::move(OnParsed));
}

void ParseJsonToFaceControlRigDataAsync(const UObject* Owner, FMotionDocument Document, FOnFaceParsed OnParsed)
{
	StartParse<FFaceParseResult>(
	    Owner, std::move(Document),
	    [](const FKelMotionText& Text, FFaceParseResult& R)
	    {
		    const bool bParsed = TryParseJsonToFaceControlRigData(Text, R.Record, R.Error);
		    R.TotalTime = R.Record.totalTime;
		    return bParsed;
	    },
	    std::move(OnParsed));
}

void ParseJsonToFacedataV2Async(const UObject* Owner, FMotionDocument Document, FOnFrameApplied OnApplied)
{
	StartFrame(
	    Detail::ModuleFaceStream(), Owner, std::move(Document),
	    [](const FKelMotionText& Text, FKelFaceV2Frame& Frame, FString& Error)
	    { return ReadFacedataV2Frame(Text, Frame, Error); },
	    std::move(OnApplied));
}
} // namespace KelMotion

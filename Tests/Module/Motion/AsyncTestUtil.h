// Helpers of the asynchronous parse suites: waiting for the workers and the
// game-thread tasks they post, an owner object, and the synchronous
// outcome of a form to hold the asynchronous one against.
#pragma once

#include "MotionTestUtil.h"

#include "Harness/EngineLoop.h"
#include "Harness/WorkerPool.h"
#include "UObject/Object.h"

#include <atomic>
#include <thread>

namespace KelAsyncTest
{
class UAsyncTestOwner : public UObject
{
};

// Returns once every job queued on the pool before the call has finished:
// one job per worker that waits until all of them run at once (each worker
// takes jobs in order, so it reaches its barrier job only after its earlier
// ones). Their game-thread tasks are queued by then; Tick runs them.
inline void DrainWorkers()
{
	const int32 Num = FWorkerPool::Get().GetNumWorkers();
	auto Arrived = std::make_shared<std::atomic<int32>>(0);
	auto Left = std::make_shared<std::atomic<int32>>(0);
	for (int32 I = 0; I < Num; ++I)
		FWorkerPool::Get().Enqueue(
		    [Num, Arrived, Left]
		    {
			    Arrived->fetch_add(1);
			    while (Arrived->load() < Num)
				    std::this_thread::yield();
			    Left->fetch_add(1);
		    });
	while (Left->load() < Num)
		std::this_thread::yield();
}

// Finishes everything in flight: workers, then the game-thread tasks they
// posted (frame completions may post nothing further).
inline void Settle()
{
	DrainWorkers();
	FEngineLoop::Get().Tick(0.0f);
}

inline bool TickUntil(const std::function<bool()>& Done, double Seconds = 60.0)
{
	return FEngineLoop::Get().TickUntil(Done, Seconds, 0.0f);
}

// The forms with a total-time output (the others report the record's).
inline bool HasTotalOutput(KelMotionTest::EForm Form)
{
	using KelMotionTest::EForm;
	return Form == EForm::BodyWholeRecommend || Form == EForm::BodyFrame || Form == EForm::BodyFrameArray ||
	       Form == EForm::FaceWholeRecommend || Form == EForm::FaceFrame || Form == EForm::FaceFrameArray;
}

inline bool IsBody(KelMotionTest::EForm Form)
{
	using KelMotionTest::EForm;
	return Form == EForm::BodyWhole || Form == EForm::BodyWholeRecommend || Form == EForm::BodyFrame ||
	       Form == EForm::BodyFrameArray;
}

// "" when the record and total time an asynchronous parse delivered equal
// the synchronous outcome (content apart from id, numbers bit for bit).
inline std::string CompareWithSync(KelMotionTest::EForm Form, const KelMotionTest::FOutcome& Sync,
                                   const FKelBodyData* Body, const FKelFaceData* Face, float TotalTime)
{
	const float Expected =
	    HasTotalOutput(Form) ? Sync.TotalTime : (Sync.bBody ? Sync.Body.totalTime : Sync.Face.totalTime);
	if (std::memcmp(&Expected, &TotalTime, sizeof(float)) != 0)
		return "total time differs: " + std::to_string(Expected) + " vs " + std::to_string(TotalTime);
	return Body ? KelMotionReference::DescribeDifference(Sync.Body, *Body)
	            : KelMotionReference::DescribeDifference(Sync.Face, *Face);
}
} // namespace KelAsyncTest

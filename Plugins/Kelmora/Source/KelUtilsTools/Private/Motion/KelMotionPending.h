// KelMotionPending: the frame documents of a stream handed to workers
// (KelMotionAsync.h), in call order, each waiting for its read and for
// every frame called before it. Owned by its stream (FBodyStream,
// FFaceStream); game thread only, apart from what a worker writes into an
// entry before posting its completion.
#pragma once

#include "KelMotionFrames.h"
#include "UObject/WeakObjectPtr.h"

#include <deque>
#include <memory>
#include <utility>

namespace KelMotion::Detail
{
template <typename TFrame> struct TPendingFrame
{
	FWeakObjectPtr Owner;
	// The stream generation (Begin count) the frame was called for.
	uint64 Generation = 0;
	FOnFrameApplied OnApplied;
	// Written by the worker; read on the game thread only once bRead is set
	// there, by the task the worker posts after writing.
	bool bParsed = false;
	TFrame Frame;
	FString Error;
	// Game thread.
	bool bRead = false;
};

template <typename TFrame> class TPendingFrames
{
public:
	using FEntry = std::shared_ptr<TPendingFrame<TFrame>>;

	// A new entry at the tail, for the stream's current generation.
	FEntry Push(const UObject* Owner, uint64 Generation, FOnFrameApplied&& OnApplied)
	{
		auto Entry = std::make_shared<TPendingFrame<TFrame>>();
		Entry->Owner = Owner;
		Entry->Generation = Generation;
		Entry->OnApplied = std::move(OnApplied);
		Queue.push_back(Entry);
		return Entry;
	}

	// Applies to Stream (Apply, Generation) and reports the entries at the
	// head whose reads are done.
	template <typename TStream> void Drain(TStream& Stream)
	{
		while (!Queue.empty() && Queue.front()->bRead)
		{
			const FEntry Entry = std::move(Queue.front());
			Queue.pop_front();
			if (!Entry->Owner.Get())
				continue;
			FFrameResult Result;
			if (!Entry->bParsed)
				Result.Error = Entry->Error;
			else if (Entry->Generation != Stream.Generation())
				Result.Error = TEXT("the stream was restarted (Begin) before the frame was applied");
			else
			{
				Result.TotalTime = Stream.Apply(Entry->Frame);
				Result.bApplied = true;
			}
			if (Entry->OnApplied)
				Entry->OnApplied(Result);
		}
	}

private:
	std::deque<FEntry> Queue;
};
} // namespace KelMotion::Detail

// KelByteArray: a 1 MiB message written 4 bytes at a time (WriteInt32) into a
// new buffer, then read back. Reports the time per message and, as the
// counter "growths", how many times the storage grew on the way (the growth
// rule adds twice the write's size, so that count is large).
#include "KelByteArray.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int32 MessageBytes = 1 << 20;
constexpr int32 Words = MessageBytes / KelByteArray::INT_SIZE;

void BM_ByteArrayWriteThenRead(benchmark::State& State)
{
	int64_t Growths = 0;
	for (auto _ : State)
	{
		KelByteArray Buffer;
		int32 Capacity = Buffer.Length();
		Growths = 0;
		for (int32 I = 0; I < Words; ++I)
		{
			Buffer.WriteInt32(I);
			if (Buffer.Length() != Capacity)
			{
				Capacity = Buffer.Length();
				++Growths;
			}
		}
		Buffer.ResetPos();
		int64_t Sum = 0;
		for (int32 I = 0; I < Words; ++I)
			Sum += Buffer.ReadInt32();
		benchmark::DoNotOptimize(Sum);
		if (Sum != int64_t(Words) * (Words - 1) / 2)
			State.SkipWithError("read back differs");
	}
	State.counters["growths"] = double(Growths);
	State.SetBytesProcessed(int64_t(State.iterations()) * MessageBytes * 2);
}
BENCHMARK(BM_ByteArrayWriteThenRead)->Unit(benchmark::kMillisecond);

// The same message written to and read from one buffer already large
// enough, to set the growth cost apart.
void BM_ByteArrayPresizedWriteThenRead(benchmark::State& State)
{
	KelByteArray Buffer;
	Buffer.ensureCapacity(MessageBytes);
	for (auto _ : State)
	{
		Buffer.ResetPos();
		for (int32 I = 0; I < Words; ++I)
			Buffer.WriteInt32(I);
		Buffer.ResetPos();
		int64_t Sum = 0;
		for (int32 I = 0; I < Words; ++I)
			Sum += Buffer.ReadInt32();
		benchmark::DoNotOptimize(Sum);
	}
	State.SetBytesProcessed(int64_t(State.iterations()) * MessageBytes * 2);
}
BENCHMARK(BM_ByteArrayPresizedWriteThenRead)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

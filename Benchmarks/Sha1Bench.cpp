// SHA-1 throughput of the module's digest against the crypto library's on
// the same 1 MiB message, in one run. Prints
//     summary sha1: ours/openssl=<throughput ratio>
// after the table (1.0 is parity; higher is faster). The portable path is
// measured too, for processors without SHA instructions.
#include "Sha1.h"

#include "BenchReporter.h"

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <unistd.h>

// The portable compression, for comparison on processors with SHA
// instructions (where sha1 uses them).
struct FSha1TestAccess
{
	static std::string Portable(const std::string& Message) { return Sha1::Digest(Message, false); }
};

namespace
{
const std::string& Message()
{
	static const std::string Bytes = []
	{
		std::mt19937 Random(7);
		std::string S(size_t(1) << 20, '\0');
		for (char& C : S)
			C = static_cast<char>(Random());
		return S;
	}();
	return Bytes;
}

void BM_Sha1Ours(benchmark::State& State)
{
	const std::string& M = Message();
	for (auto _ : State)
		benchmark::DoNotOptimize(Sha1::sha1(M));
	State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(M.size()));
}
BENCHMARK(BM_Sha1Ours);

void BM_Sha1OursPortable(benchmark::State& State)
{
	const std::string& M = Message();
	for (auto _ : State)
		benchmark::DoNotOptimize(FSha1TestAccess::Portable(M));
	State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(M.size()));
}
BENCHMARK(BM_Sha1OursPortable);

void BM_Sha1OpenSsl(benchmark::State& State)
{
	const std::string& M = Message();
	unsigned char Digest[SHA_DIGEST_LENGTH];
	for (auto _ : State)
	{
		SHA1(reinterpret_cast<const unsigned char*>(M.data()), M.size(), Digest);
		benchmark::DoNotOptimize(Digest);
	}
	State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(M.size()));
}
BENCHMARK(BM_Sha1OpenSsl);

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	KelBench::FRunsReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	benchmark::Shutdown();
	const double Ours = Reporter.Function("BM_Sha1Ours").MaxCounter("bytes_per_second");
	const double Portable = Reporter.Function("BM_Sha1OursPortable").MaxCounter("bytes_per_second");
	const double Theirs = Reporter.Function("BM_Sha1OpenSsl").MaxCounter("bytes_per_second");
	if (Ours > 0 && Theirs > 0)
		std::printf("summary sha1: ours/openssl=%.3f (ours %.1f MB/s, portable %.1f MB/s, openssl %.1f MB/s)\n",
		            Ours / Theirs, Ours / 1e6, Portable / 1e6, Theirs / 1e6);
	return 0;
}

// SHA-1 throughput of the module's digest against the crypto library's on
// the same 1 MiB message, in one run. Prints
//     summary sha1: ours/openssl=<throughput ratio>
// after the table (1.0 is parity; higher is faster). The portable path is
// measured too, for processors without SHA instructions.
#include "Sha1.h"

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

// The console table as usual, plus the best bytes/s of every benchmark.
class FRateReporter : public benchmark::ConsoleReporter
{
public:
	// Colours only on a terminal, so that the summary line greps cleanly.
	FRateReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

	std::map<std::string, double> BytesPerSecond;

	void ReportRuns(const std::vector<Run>& Runs) override
	{
		for (const Run& R : Runs)
		{
			const auto It = R.counters.find("bytes_per_second");
			if (R.run_type != Run::RT_Iteration || R.error_occurred || It == R.counters.end())
				continue;
			double& Best = BytesPerSecond[R.run_name.function_name];
			Best = std::max(Best, double(It->second));
		}
		ConsoleReporter::ReportRuns(Runs);
	}
};
} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	FRateReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	benchmark::Shutdown();
	const double Ours = Reporter.BytesPerSecond["BM_Sha1Ours"];
	const double Portable = Reporter.BytesPerSecond["BM_Sha1OursPortable"];
	const double Theirs = Reporter.BytesPerSecond["BM_Sha1OpenSsl"];
	if (Ours > 0 && Theirs > 0)
		std::printf("summary sha1: ours/openssl=%.3f (ours %.1f MB/s, portable %.1f MB/s, openssl %.1f MB/s)\n",
		            Ours / Theirs, Ours / 1e6, Portable / 1e6, Theirs / 1e6);
	return 0;
}

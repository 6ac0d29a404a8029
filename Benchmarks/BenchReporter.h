// The benchmarks' command line (five repetitions in random turns by default)
// and the console reporter they print their table with, keeping what
// each finished repetition reported so that a benchmark's summary lines can
// be computed after the table: per function (BM_Name) and per run (the full
// name with its arguments), the last and the best (least) real time per
// iteration, the last value of every counter and each counter's largest.
// Errored runs and runs of no iteration are left out. Colours only on a
// terminal, so that the summary lines grep cleanly. Single-threaded: Google
// Benchmark calls ReportRuns from the thread that runs the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace KelBench
{
struct FRunFigures
{
	double LastSeconds = 0.0;                  // real time per iteration of the last repetition
	double BestSeconds = 0.0;                  // the least over the repetitions
	std::map<std::string, double> Counters;    // the last repetition's values
	std::map<std::string, double> MaxCounters; // each counter's largest value

	double Counter(const std::string& Name) const
	{
		const auto It = Counters.find(Name);
		return It == Counters.end() ? 0.0 : It->second;
	}
	double MaxCounter(const std::string& Name) const
	{
		const auto It = MaxCounters.find(Name);
		return It == MaxCounters.end() ? 0.0 : It->second;
	}
};

class FRunsReporter : public benchmark::ConsoleReporter
{
public:
	FRunsReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

	// By function name ("BM_Parse") and by run name ("BM_Parse/1000/iterations:1").
	std::map<std::string, FRunFigures> ByFunction;
	std::map<std::string, FRunFigures> ByRun;

	// The figures of a function or run that never reported are all zero.
	const FRunFigures& Function(const std::string& Name) const { return Find(ByFunction, Name); }
	const FRunFigures& Run(const std::string& Name) const { return Find(ByRun, Name); }

	void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& Runs) override
	{
		for (const benchmark::BenchmarkReporter::Run& R : Runs)
		{
			if (R.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration || R.error_occurred || R.iterations <= 0)
				continue;
			const double Seconds = R.real_accumulated_time / double(R.iterations);
			Add(ByFunction[R.run_name.function_name], Seconds, R);
			Add(ByRun[R.benchmark_name()], Seconds, R);
		}
		ConsoleReporter::ReportRuns(Runs);
	}

private:
	static const FRunFigures& Find(const std::map<std::string, FRunFigures>& Map, const std::string& Name)
	{
		static const FRunFigures None;
		const auto It = Map.find(Name);
		return It == Map.end() ? None : It->second;
	}

	static void Add(FRunFigures& F, double Seconds, const benchmark::BenchmarkReporter::Run& R)
	{
		F.BestSeconds = F.LastSeconds > 0.0 ? std::min(F.BestSeconds, Seconds) : Seconds;
		F.LastSeconds = Seconds;
		for (const auto& [Name, Counter] : R.counters)
		{
			F.Counters[Name] = Counter.value;
			const auto [It, bAdded] = F.MaxCounters.emplace(Name, Counter.value);
			if (!bAdded)
				It->second = std::max(It->second, double(Counter.value));
		}
	}
};
// The command line with five repetitions in random turns added where it
// names neither (--benchmark_repetitions, --benchmark_enable_random_-
// interleaving), so that load from elsewhere slows one repetition rather
// than one side of a ratio; a summary then takes each entry's best. The
// list ends with a null pointer, as argv does; argc is its size minus one.
inline std::vector<char*> WithRepetitions(int argc, char** argv)
{
	static char Repetitions[] = "--benchmark_repetitions=5";
	static char Interleaving[] = "--benchmark_enable_random_interleaving=true";
	std::vector<char*> Args(argv, argv + argc);
	auto Given = [&](const char* Flag)
	{
		return std::any_of(Args.begin(), Args.end(),
		                   [&](const char* A) { return std::strncmp(A, Flag, std::strlen(Flag)) == 0; });
	};
	if (!Given("--benchmark_repetitions"))
		Args.push_back(Repetitions);
	if (!Given("--benchmark_enable_random_interleaving"))
		Args.push_back(Interleaving);
	Args.push_back(nullptr);
	return Args;
}
} // namespace KelBench

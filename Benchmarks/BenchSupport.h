// Small helpers shared by the benchmarks' own statistics.
#pragma once

#include <algorithm>
#include <vector>

namespace KelBench
{
// The middle value of Values (the upper one of an even count); 0 when empty.
inline double Median(std::vector<double> Values)
{
	if (Values.empty())
		return 0.0;
	std::sort(Values.begin(), Values.end());
	return Values[Values.size() / 2];
}
} // namespace KelBench

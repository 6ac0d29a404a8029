// Small helpers shared by the benchmarks: their own statistics and the
// process's resident memory (Linux's /proc/self).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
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

// A field of /proc/self/status in bytes (the file gives kB), or -1.
inline long long StatusBytes(const char* Field)
{
	std::ifstream Status("/proc/self/status");
	std::string Line;
	const size_t Length = std::strlen(Field);
	while (std::getline(Status, Line))
		if (Line.compare(0, Length, Field) == 0 && Line.size() > Length && Line[Length] == ':')
			return std::atoll(Line.c_str() + Length + 1) * 1024;
	return -1;
}

// Starts the resident high-water mark (VmHWM) again from the current size.
inline bool ResetHighWater()
{
	std::ofstream ClearRefs("/proc/self/clear_refs");
	ClearRefs << "5";
	return bool(ClearRefs);
}
} // namespace KelBench

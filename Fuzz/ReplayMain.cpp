// Replays fuzz inputs without libFuzzer: every file named on the command
// line, and every file in every folder named, in name order, goes once
// through LLVMFuzzerTestOneInput. A failing input aborts the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int Argc, char** Argv)
{
	std::vector<std::filesystem::path> Files;
	for (int I = 1; I < Argc; ++I)
	{
		const std::filesystem::path Path = Argv[I];
		if (std::filesystem::is_directory(Path))
		{
			for (const auto& Entry : std::filesystem::directory_iterator(Path))
				if (Entry.is_regular_file())
					Files.push_back(Entry.path());
		}
		else if (std::filesystem::exists(Path))
			Files.push_back(Path);
	}
	std::sort(Files.begin(), Files.end());
	for (const std::filesystem::path& File : Files)
	{
		std::ifstream In(File, std::ios::binary);
		const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
		LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
	}
	std::printf("replayed %zu inputs\n", Files.size());
	return Files.empty() ? 1 : 0;
}

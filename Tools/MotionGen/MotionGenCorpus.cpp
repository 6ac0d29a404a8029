// Writes the seed corpus of the motion fuzz targets: a few small documents
// per form, clean and irregular, as <folder>/<form>/seed_<n>.json.
//
//   KelMotionGenCorpus Fuzz/corpus
#include "MotionGen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
void Write(const std::filesystem::path& Folder, int Index, const std::string& Text)
{
	std::filesystem::create_directories(Folder);
	std::ofstream(Folder / ("seed_" + std::to_string(Index) + ".json"), std::ios::binary) << Text;
}
} // namespace

int main(int Argc, char** Argv)
{
	if (Argc != 2)
	{
		std::fprintf(stderr, "usage: %s <corpus folder>\n", Argv[0]);
		return 2;
	}
	const std::filesystem::path Root = Argv[1];
	for (int Index = 0; Index < 7; ++Index)
	{
		KelMotionGen::FOptions Options;
		// The last seed has escapes and raw non-ASCII text in its strings.
		if (Index == 6)
			Options.Spelling = KelMotionGen::ESpelling::NonAscii;
		Options.Seed = uint64_t(Index + 1);
		Options.Frames = 2 + Index % 3;
		Options.Bones = 2 + Index % 2;
		Options.Irregularity = Index < 2 ? 0.0 : 0.15;
		Options.bPretty = Index == 1;
		Write(Root / "body-whole", Index, KelMotionGen::BodyWhole(Options));
		Write(Root / "body-frame", Index, KelMotionGen::BodyFrames(Options).front());
		Write(Root / "body-frame-array", Index, KelMotionGen::BodyFrameArray(Options));
		Write(Root / "face-whole", Index, KelMotionGen::FaceWhole(Options));
		Write(Root / "face-frame", Index, KelMotionGen::FaceFrames(Options).front());
		Write(Root / "face-frame-array", Index, KelMotionGen::FaceFrameArray(Options));
		Write(Root / "face-control-rig", Index, KelMotionGen::FaceControlRig(Options));
	}
	return 0;
}

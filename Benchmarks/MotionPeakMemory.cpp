// Peak resident memory of parsing one large whole-body document, as the
// operating system counts it (the process's resident high-water mark,
// VmHWM), not as an allocator counts it: this is what decides whether a
// long motion fits on a player's machine.
//
//     BenchMotionPeakMemory [megabytes=600] [fstring|utf8] [compact|pretty]
//
// The document comes from the motion generator (the benchmark's motion,
// stretched to the asked size). The text is made first, in the form the
// parse takes (engine text by default, as script holds it); everything
// else is released, the high-water mark is reset (/proc/self/clear_refs),
// and one ParseJsonToBodydata runs. Printed:
//     peak-memory body-whole/<form>: text=<MB> record=<MB> peak-rss=<MB> growth=<MB> peak/(text+record)=<r>
// where growth is the peak less the resident size just before the parse.
#include "KelBodyData.h"
#include "KelDM_BpFuncLib.h"
#include "KelMotionParse.h"
#include "MotionGen.h"

#include "BenchSupport.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
using KelBench::ResetHighWater;
using KelBench::StatusBytes;

template <typename T> double Held(const TArray<T>& Array)
{
	return double(Array.Max()) * sizeof(T);
}

double RecordBytes(const FKelBodyData& R)
{
	double Bytes = Held(R.names) + Held(R.frameRotations) + Held(R.curves);
	for (const FString& Name : R.names)
		Bytes += double(Name.Len() + 1) * sizeof(TCHAR);
	for (const TArray<FQuat4d>& Rotations : R.frameRotations)
		Bytes += Held(Rotations);
	for (const FKelQuatCurve& Curve : R.curves)
		Bytes += Held(Curve.Keys);
	for (const FRichCurve& Curve : R.hipsPosCurve.FloatCurves)
		Bytes += Held(Curve.Keys);
	return Bytes;
}
} // namespace

int main(int argc, char** argv)
{
	const double Megabytes = argc > 1 ? std::atof(argv[1]) : 600.0;
	const bool bUtf8 = argc > 2 && std::strcmp(argv[2], "utf8") == 0;
	const bool bPretty = argc > 3 && std::strcmp(argv[3], "pretty") == 0;
	LogJson.SetVerbosity(ELogVerbosity::NoLogging);

	// The benchmark's 60 s motion is 7.9 MB; frames scale the size.
	KelMotionGen::FOptions Options;
	Options.Seed = 60;
	Options.bPretty = bPretty;
	Options.Frames = int32_t(Megabytes / 7.9 * 1800.0);
	std::string Utf8 = KelMotionGen::BodyWhole(Options);
	FString Text;
	if (!bUtf8)
	{
		Text = FString::FromUtf8(Utf8);
		// Freed for real: assigning an empty string keeps the buffer
		// (libstdc++ copies a short source into the storage it has).
		std::string().swap(Utf8);
	}
	malloc_trim(0);
	const double TextBytes = bUtf8 ? double(Utf8.size()) : double(Text.Len()) * sizeof(TCHAR);

	const long long Before = StatusBytes("VmRSS");
	if (Before < 0 || !ResetHighWater())
	{
		std::fprintf(stderr, "no /proc/self/status or clear_refs: cannot measure\n");
		return 1;
	}
	FKelBodyData R;
	if (bUtf8)
		KelMotion::ParseJsonToBodydata(std::string_view(Utf8), R);
	else
		UKelDM_BpFuncLib::ParseJsonToBodydata(Text, R);
	const long long Peak = StatusBytes("VmHWM");
	const double Record = RecordBytes(R);
	if (R.names.IsEmpty())
	{
		std::fprintf(stderr, "the document did not parse\n");
		return 1;
	}
	std::printf("peak-memory body-whole/%s: text=%.1f record=%.1f peak-rss=%.1f growth=%.1f peak/(text+record)=%.3f\n",
	            bUtf8 ? "utf8" : "fstring", TextBytes / 1e6, Record / 1e6, double(Peak) / 1e6,
	            double(Peak - Before) / 1e6, double(Peak) / (TextBytes + Record));
	return 0;
}

/*
 * Builds the whole body and face documents by appending straight to one string, with no JSON tree
 * in between. Each public function makes its own FFixedWriter, adds the punctuation and fixed keys
 * to Out itself, lets the methods append numbers, components and lists, and hands Out back.
 * Nothing checks the nesting, so the order of the appends is the format.
 */
#include "MotionWriter.h"

#include "JsonString.h"

#include <algorithm>
#include <cstdio>

namespace KelMotionGen
{
namespace
{
class FFixedWriter
{
public:
	explicit FFixedWriter(int32_t InDecimals) : Decimals(std::clamp(InDecimals, 0, 17)) {}

	std::string Out;

	void Number(double V)
	{
		// The longest finite value takes a sign, 309 digits, the point and 17 decimals, 328
		// characters in all; the clamp of Decimals keeps it within the array.
		char Text[400];
		const int N = std::snprintf(Text, sizeof Text, "%.*f", Decimals, V);
		// A negative result from snprintf appends nothing.
		Out.append(Text, size_t(std::clamp(N, 0, int(sizeof Text) - 1)));
	}
	// {"x":..,"y":..[,"z":..[,"w":..]]}
	template <size_t N> void Components(const std::array<double, N>& V)
	{
		static const char* const Keys[4] = {"{\"x\":", ",\"y\":", ",\"z\":", ",\"w\":"};
		for (size_t K = 0; K < N; ++K)
		{
			Out += Keys[K];
			Number(V[K]);
		}
		Out += '}';
	}
	template <size_t N> void List(const std::vector<std::array<double, N>>& Values)
	{
		Out += '[';
		for (size_t I = 0; I < Values.size(); ++I)
		{
			if (I)
				Out += ',';
			Components(Values[I]);
		}
		Out += ']';
	}
	// Leaves the object open: the caller adds the "rotas" or "pos" member and the closing brace.
	void NameAndPath(const std::string& Name, const std::string& Path)
	{
		Out += "{\"name\":";
		KelToolsText::AppendJsonString(Out, Name);
		Out += ",\"path\":";
		KelToolsText::AppendJsonString(Out, Path);
	}

private:
	int32_t Decimals;
};
} // namespace

std::string WriteBodyWhole(const FBodyMotion& Motion, int32_t Decimals)
{
	FFixedWriter W(Decimals);
	size_t Keys = Motion.RootPositions.size() * 3;
	for (const FBoneCurve& Curve : Motion.Curves)
		Keys += Curve.Rotations.size() * 4;
	// Only an estimate to save reallocations; longer text still grows the string.
	W.Out.reserve(Keys * size_t(std::clamp(Decimals, 0, 17) + 8) + Motion.Curves.size() * 64 + 128);

	W.Out += "{\"totalTime\":";
	W.Number(Motion.TotalTime);
	W.Out += ",\"curves\":[";
	for (size_t B = 0; B < Motion.Curves.size(); ++B)
	{
		if (B)
			W.Out += ',';
		W.NameAndPath(Motion.Curves[B].Name, Motion.Curves[B].Path);
		W.Out += ",\"rotas\":";
		W.List(Motion.Curves[B].Rotations);
		W.Out += '}';
	}
	W.Out += "],";
	KelToolsText::AppendJsonString(W.Out, Motion.RootName);
	W.Out += ':';
	W.NameAndPath(Motion.RootName, Motion.RootPath);
	W.Out += ",\"pos\":";
	W.List(Motion.RootPositions);
	W.Out += "}}";
	// Out is a member, not a local variable, so without the move it would be copied.
	return std::move(W.Out);
}

std::string WriteFaceWhole(const std::vector<std::vector<double>>& Frames, int32_t Decimals)
{
	FFixedWriter W(Decimals);
	W.Out += '[';
	for (size_t F = 0; F < Frames.size(); ++F)
	{
		W.Out += F ? ",[" : "[";
		for (size_t C = 0; C < Frames[F].size(); ++C)
		{
			if (C)
				W.Out += ',';
			W.Number(Frames[F][C]);
		}
		W.Out += ']';
	}
	W.Out += ']';
	return std::move(W.Out);
}
} // namespace KelMotionGen

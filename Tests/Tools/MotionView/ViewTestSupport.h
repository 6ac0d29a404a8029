// Helpers of the motion view suites: generated documents read into records,
// WAV bytes, and the third-party readers run under Node (the Khronos glTF
// validator and three.js's loaders in Tests/Tools/Readers, installed by
// scripts/install-readers.sh). KEL_READERS_DIR and KEL_NODE_EXECUTABLE are
// defined only when the build runs the reader tests (label "readers").
#pragma once

#include "HumanRig.h"
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "KelHuman_Skeleton.h"
#include "MotionDocument.h"
#include "MotionGen.h"
#include "Support/TestSupport.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifndef KEL_NODE_EXECUTABLE
#define KEL_NODE_EXECUTABLE ""
#endif
#ifndef KEL_READERS_DIR
#define KEL_READERS_DIR ""
#endif

namespace KelViewTest
{
using namespace KelMotionView;

inline KelMotionGen::FOptions Gen(int32 Frames = 90, int32 Bones = 52, uint64 Seed = 7)
{
	KelMotionGen::FOptions O;
	O.Frames = Frames;
	O.Bones = Bones;
	O.Seed = Seed;
	return O;
}

inline FKelBodyData ReadBody(const std::string& Doc)
{
	FDocumentRecords D = ReadMotion(Doc);
	EXPECT_TRUE(D.IsBody()) << D.Error;
	return D.Body;
}

inline FKelFaceData ReadFace(const std::string& Doc)
{
	FDocumentRecords D = ReadMotion(Doc);
	EXPECT_TRUE(D.IsFace()) << D.Error;
	return D.Face;
}

// A PCM WAV of Frames sample frames of silence: 8-bit mono at Rate Hz
// unless given.
inline std::string MakeWav(uint32 Frames, uint32 Rate = 1000, uint16 Channels = 1, uint16 Bits = 8)
{
	const uint32 Block = uint32(Channels) * Bits / 8;
	return KelMotionGen::PcmWav(Rate, Channels, Bits, std::string(size_t(Frames) * Block, '\x80'));
}

// Entries of a folder (to tell that a save left no temporary file).
inline size_t EntryCount(const std::string& Folder)
{
	size_t N = 0;
	for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Folder))
		++N;
	return N;
}

// ---- Node readers ----

struct FReaderRun
{
	int32 Status = -1;
	std::string Output;
};

inline std::string Quote(const std::string& S)
{
	std::string Out = "'";
	for (const char C : S)
		Out += C == '\'' ? std::string("'\\''") : std::string(1, C);
	return Out + "'";
}

// True when this build does not run the reader tests.
inline bool ReadersOff()
{
	return std::string(KEL_NODE_EXECUTABLE).empty() || std::string(KEL_READERS_DIR).empty();
}

inline std::string ReadersProblem()
{
	if (!KelTest::PathExists(std::string(KEL_READERS_DIR) + "/node_modules/three/package.json") ||
	    !KelTest::PathExists(std::string(KEL_READERS_DIR) + "/node_modules/gltf-validator/package.json"))
		return std::string("the Node readers are not installed in ") + KEL_READERS_DIR +
		       " (scripts/install-readers.sh installs them)";
	return "";
}

// Runs node on a reader script of KEL_READERS_DIR; stdout and stderr
// together in Output.
inline FReaderRun RunReader(const std::string& Script, const std::vector<std::string>& Args)
{
	std::string Command = Quote(KEL_NODE_EXECUTABLE) + " " + Quote(std::string(KEL_READERS_DIR) + "/" + Script);
	for (const std::string& A : Args)
		Command += " " + Quote(A);
	Command += " 2>&1";
	FReaderRun Run;
	FILE* Pipe = popen(Command.c_str(), "r");
	if (Pipe == nullptr)
		return Run;
	char Buffer[4096];
	size_t N;
	while ((N = fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0)
		Run.Output.append(Buffer, N);
	const int Raw = pclose(Pipe);
	Run.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
	return Run;
}

// In a test body: skip when the build does not run the reader tests, fail
// when the readers have gone since it was configured.
#define KEL_REQUIRE_READERS()                                                                                          \
	do                                                                                                                 \
	{                                                                                                                  \
		if (::KelViewTest::ReadersOff())                                                                               \
			GTEST_SKIP() << "the reader tests are off in this build (scripts/install-readers.sh, then configure)";     \
		const std::string Problem = ::KelViewTest::ReadersProblem();                                                   \
		ASSERT_TRUE(Problem.empty()) << Problem;                                                                       \
	} while (0)

// The validator's verdict on glTF files: success, its report lines on
// failure.
inline ::testing::AssertionResult ValidGltf(const std::vector<std::string>& Paths)
{
	const FReaderRun Run = RunReader("gltf-validate.mjs", Paths);
	if (Run.Status == 0)
		return ::testing::AssertionSuccess() << Run.Output;
	return ::testing::AssertionFailure() << "glTF validator (exit " << Run.Status << "):\n" << Run.Output;
}

// ---- What the readers must read back ----

// A number of an expectation: as many digits as a float holds.
inline std::string ExpectedNumber(double V)
{
	char B[40];
	std::snprintf(B, sizeof(B), "%.9g", V);
	return std::string(B);
}

// Every Step-th frame of Frames, and the last.
inline std::vector<int32> SampledFrames(int32 Frames, int32 Step)
{
	std::vector<int32> Out;
	for (int32 J = 0; J < Frames; J += Step)
		Out.push_back(J);
	if (Frames > 0 && Out.back() != Frames - 1)
		Out.push_back(Frames - 1);
	return Out;
}

// The rotation keys of rig joint Joint (dmTree order) at Frames, in the
// rig's frame: [[frame, x, y, z, w], ...]; the identity where the record
// lacks the bone, the last key past the bone's last key.
inline std::string ExpectedRotations(const FKelBodyData& Body, int32 Joint, const std::vector<int32>& Frames)
{
	const KelHuman_Skeleton Skeleton;
	const FKelQuatCurve* Curve = nullptr;
	for (int32 B = 0; B < Body.names.Num(); ++B)
		if (Body.names[B].Equals(Skeleton.dmTree[Joint], ESearchCase::IgnoreCase))
		{
			Curve = &Body.curves[B];
			break;
		}
	std::string Out = "[";
	for (size_t K = 0; K < Frames.size(); ++K)
	{
		const int32 J = Frames[K];
		FQuat4d Q = FQuat4d::Identity;
		if (Curve != nullptr && !Curve->Keys.IsEmpty())
			Q = Curve->Keys[std::min(J, Curve->Keys.Num() - 1)].Value;
		Out += (K > 0 ? ",[" : "[") + std::to_string(J) + "," + ExpectedNumber(Q.Y) + "," + ExpectedNumber(-Q.Z) + "," +
		       ExpectedNumber(-Q.X) + "," + ExpectedNumber(Q.W) + "]";
	}
	return Out + "]";
}

// The hips positions at Frames in metres, in the rig's frame: [[frame, x,
// y, z], ...]; empty for a record without a position track.
inline std::string ExpectedPositions(const FKelBodyData& Body, const std::vector<int32>& Frames)
{
	const TArray<FRichCurveKey>& PX = Body.hipsPosCurve.FloatCurves[0].Keys;
	const TArray<FRichCurveKey>& PY = Body.hipsPosCurve.FloatCurves[1].Keys;
	const TArray<FRichCurveKey>& PZ = Body.hipsPosCurve.FloatCurves[2].Keys;
	std::string Out = "[";
	for (size_t K = 0; K < Frames.size() && !PX.IsEmpty(); ++K)
	{
		const int32 J = std::min(Frames[K], PX.Num() - 1);
		Out += (K > 0 ? ",[" : "[") + std::to_string(Frames[K]) + "," + ExpectedNumber(-PY[J].Value / 100.0) + "," +
		       ExpectedNumber(PZ[J].Value / 100.0) + "," + ExpectedNumber(PX[J].Value / 100.0) + "]";
	}
	return Out + "]";
}

// What three.js must read back from the BVH of Body: the record's rotation
// keys in the rig's right-handed frame ((Y, -Z, -X, W) of the engine's),
// at every Step-th frame and the last, for every joint of the rig (the
// identity where the record lacks the bone; the last key past a bone's
// last key), and the hips positions in metres ((-Y, Z, X) / 100).
inline std::string BvhExpectation(const FKelBodyData& Body, int32 Frames, int32 Step, EBoneNames Names)
{
	const KelHuman_Skeleton Skeleton;
	const TArray<FString>& Table = Names == EBoneNames::UE ? Skeleton.ueTree : Skeleton.dmTree;
	const std::vector<int32> Sampled = SampledFrames(Frames, Step);
	std::string Names52 = "[", Rotations = "{";
	for (int32 I = 0; I < Skeleton.dmTree.Num(); ++I)
	{
		Names52 += (I > 0 ? ",\"" : "\"") + Table[I].ToUtf8() + "\"";
		Rotations += (I > 0 ? ",\"" : "\"") + Table[I].ToUtf8() + "\":" + ExpectedRotations(Body, I, Sampled);
	}
	Names52 += "]";
	Rotations += "}";
	const std::string Positions = "{\"" + Table[0].ToUtf8() + "\":" + ExpectedPositions(Body, Sampled) + "}";
	return "{\"joints\":52,\"frames\":" + std::to_string(Frames) +
	       ",\"frameTime\":0.0333333,\"tolerance\":1e-4,\"names\":" + Names52 + ",\"rotations\":" + Rotations +
	       ",\"positions\":" + Positions + "}";
}

// three.js's reading of the BVH file at Path against Body (see
// BvhExpectation).
inline ::testing::AssertionResult BvhReadsBack(const std::string& Path, const FKelBodyData& Body, int32 Frames,
                                               int32 Step = 1, EBoneNames Names = EBoneNames::DM)
{
	const std::string Expected = Path + ".expected.json";
	KelTest::WriteFileBytes(Expected, BvhExpectation(Body, Frames, Step, Names));
	const FReaderRun Run = RunReader("bvh-check.mjs", {Path, Expected});
	if (Run.Status == 0)
		return ::testing::AssertionSuccess() << Run.Output;
	return ::testing::AssertionFailure() << "three.js BVHLoader check (exit " << Run.Status << "):\n" << Run.Output;
}

// What three.js's GLTFLoader must read from the glTF of Body (and Face): the
// skinned figure on the 52 joints; the record's keys in the rig's frame, as
// for the BVH: rotations (Y, -Z, -X, W) and hips positions (-Y, Z, X) / 100
// of the engine values; the face curves' keys as morph weights.
inline std::string GltfExpectation(const FKelBodyData& Body, int32 Frames, const FKelFaceData* Face, int32 FaceFrames,
                                   int32 Step, EBoneNames Names)
{
	const KelHuman_Skeleton Skeleton;
	const TArray<FString>& Table = Names == EBoneNames::UE ? Skeleton.ueTree : Skeleton.dmTree;
	const std::vector<int32> BodyFrames = SampledFrames(Frames, Step);
	std::string Joints = "[", Rotations = "{";
	for (int32 I = 0; I < Table.Num(); ++I)
	{
		Joints += (I > 0 ? ",\"" : "\"") + Table[I].ToUtf8() + "\"";
		if (Frames > 0)
			Rotations += std::string(Rotations.size() > 1 ? "," : "") + "\"" + Table[I].ToUtf8() +
			             "\":" + ExpectedRotations(Body, I, BodyFrames);
	}
	Joints += "]";
	Rotations += "}";
	std::string Positions = "{}";
	if (Frames > 0 && !Body.hipsPosCurve.FloatCurves[0].Keys.IsEmpty())
		Positions = "{\"" + Table[0].ToUtf8() + "\":" + ExpectedPositions(Body, BodyFrames) + "}";
	std::string FaceJson = "null";
	if (Face != nullptr && !Face->curves.IsEmpty())
	{
		const bool bNamed = !Face->names.IsEmpty();
		const int32 Slots = bNamed ? Face->names.Num() : std::min(Face->curves.Num(), 51);
		FaceJson = "{\"mesh\":\"FacePlaceholder\",\"frames\":" + std::to_string(FaceFrames) + ",\"targetNames\":[";
		for (int32 I = 0; I < Slots; ++I)
			FaceJson += (I > 0 ? ",\"" : "\"") +
			            (bNamed ? Face->names[I].ToUtf8() : Skeleton.faceCurveNames[I].ToUtf8()) + "\"";
		FaceJson += "],\"weights\":[";
		bool bFirst = true;
		for (const int32 J : SampledFrames(FaceFrames, Step))
			for (int32 I = 0; I < Slots; ++I)
			{
				const TArray<FRichCurveKey>& Keys = Face->curves[I].GetKeys();
				if (Keys.IsEmpty())
					continue;
				FaceJson += std::string(bFirst ? "[" : ",[") + std::to_string(J) + "," + std::to_string(I) + "," +
				            ExpectedNumber(Keys[std::min(J, Keys.Num() - 1)].Value) + "]";
				bFirst = false;
			}
		FaceJson += "]}";
	}
	return "{\"joints\":" + Joints + ",\"skin\":\"Figure\",\"frames\":" + std::to_string(Frames) +
	       ",\"tolerance\":1e-4,\"rotations\":" + Rotations + ",\"positions\":" + Positions + ",\"face\":" + FaceJson +
	       "}";
}

// The validator's verdict and three.js's reading of the glTF at Path.
inline ::testing::AssertionResult GltfReadsBack(const std::string& Path, const FKelBodyData& Body, int32 Frames,
                                                const FKelFaceData* Face = nullptr, int32 FaceFrames = 0,
                                                int32 Step = 1, EBoneNames Names = EBoneNames::DM)
{
	::testing::AssertionResult Valid = ValidGltf({Path});
	if (!Valid)
		return Valid;
	const std::string Expected = Path + ".expected.json";
	KelTest::WriteFileBytes(Expected, GltfExpectation(Body, Frames, Face, FaceFrames, Step, Names));
	const FReaderRun Run = RunReader("gltf-check.mjs", {Path, Expected});
	if (Run.Status == 0)
		return ::testing::AssertionSuccess() << Run.Output;
	return ::testing::AssertionFailure() << "three.js GLTFLoader check (exit " << Run.Status << "):\n" << Run.Output;
}
} // namespace KelViewTest

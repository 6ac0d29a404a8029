// Fuzz target of the BVH and glTF writers (Tools/MotionView/MotionExport.h)
// on records the module's parsers make.
//
// The input is "<body document> NUL <choice byte> <face document>": the body
// in the whole form (KelMotion::TryParseJsonToBodydata); after a NUL, a
// face document in the whole form (choice bit 0 clear) or the control-rig
// form (set); choice bit 1 picks the mannequin's bone names. When the body
// parses:
//  - BVH: "Frames: N" with N the record's frame count, then exactly N frame
//    lines of as many numbers as the hierarchy has channels (6 for the root
//    and 3 per other joint, 52 joints); every number, there and in the
//    offsets, reads back whole and finite; the root position is the sampled
//    hips position and the angles lie in their ranges (Z and Y within
//    +-180, X within +-90 degrees).
//  - glTF: well-formed JSON (the host's reader), version 2.0, a node per
//    joint, the skinned figure's and the face's; the embedded buffer
//    decoding to its byteLength; every view inside the buffer, every
//    accessor (floats, unsigned bytes or shorts) inside its view with finite
//    values and its stated min and max exactly the data's; every sampler's
//    input strictly increasing with one output per input (one per input and
//    morph target for weights), rotations of unit length, every channel
//    aimed at an existing node.
#include "FuzzSupport.h"

#include "HumanRig.h"
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "KelMotionParse.h"
#include "MotionExport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using KelFuzz::FuzzFail;

constexpr const char* Target = "export-writers";

void Expect(bool bHolds, const std::string& What)
{
	if (!bHolds)
		FuzzFail(Target, What);
}

// A number as the writers print it, read back; fails unless the whole token
// is a finite number.
double ReadNumber(std::string_view Token, const std::string& Where)
{
	const std::string Text(Token);
	char* End = nullptr;
	const double V = Text.empty() ? 0.0 : std::strtod(Text.c_str(), &End);
	Expect(!Text.empty() && End == Text.c_str() + Text.size(), Where + ": \"" + Text + "\" is not a number");
	Expect(std::isfinite(V), Where + ": a number that is not finite");
	return V;
}

std::vector<std::string_view> Words(std::string_view Line)
{
	std::vector<std::string_view> Out;
	size_t Start = 0;
	while (Start <= Line.size())
	{
		size_t End = Line.find(' ', Start);
		if (End == std::string_view::npos)
			End = Line.size();
		Out.push_back(Line.substr(Start, End - Start));
		Start = End + 1;
	}
	return Out;
}

void CheckBvh(const FKelBodyData& Body, const std::string& Bvh)
{
	const std::string_view Text(Bvh);
	Expect(Text.starts_with("HIERARCHY\n"), "BVH: no HIERARCHY");
	const size_t Motion = Text.find("\nMOTION\nFrames: ");
	Expect(Motion != std::string_view::npos, "BVH: no MOTION section");

	int32 Joints = 0, Channels = 0;
	for (size_t At = 0; At < Motion;)
	{
		const size_t End = Text.find('\n', At);
		std::string_view Line = Text.substr(At, End - At);
		At = End + 1;
		Line.remove_prefix(std::min(Line.find_first_not_of('\t'), Line.size()));
		if (Line.starts_with("ROOT ") || Line.starts_with("JOINT "))
			++Joints;
		else if (Line.starts_with("CHANNELS "))
			Channels += int32(ReadNumber(Words(Line)[1], "BVH channel count"));
		else if (Line.starts_with("OFFSET "))
		{
			const std::vector<std::string_view> W = Words(Line);
			Expect(W.size() == 4, "BVH: an OFFSET without three numbers");
			for (size_t I = 1; I < 4; ++I)
				ReadNumber(W[I], "BVH offset");
		}
	}
	Expect(Joints == KelMotionView::RigJointCount(), "BVH: the hierarchy does not have every joint");
	Expect(Channels == 6 + 3 * (Joints - 1), "BVH: the hierarchy's channels are not 6 for the root and 3 per joint");

	size_t At = Motion + std::strlen("\nMOTION\nFrames: ");
	const size_t CountEnd = Text.find('\n', At);
	const int32 Frames = int32(ReadNumber(Text.substr(At, CountEnd - At), "BVH frame count"));
	Expect(Frames == KelMotionView::CountFrames(Body), "BVH: the frame count is not the record's");
	At = CountEnd + 1;
	Expect(Text.substr(At).starts_with("Frame Time: 0.0333333\n"), "BVH: no frame time line");
	At += std::strlen("Frame Time: 0.0333333\n");

	const KelMotionView::FSampledBody Sampled = KelMotionView::SampleBody(Body);
	int32 Lines = 0;
	while (At < Text.size())
	{
		const size_t End = Text.find('\n', At);
		Expect(End != std::string_view::npos, "BVH: the last frame line has no line break");
		const std::vector<std::string_view> W = Words(Text.substr(At, End - At));
		const std::string Where = "BVH frame " + std::to_string(Lines);
		Expect(int32(W.size()) == Channels, Where + ": not one number per channel");
		Expect(Lines < Sampled.Frames, "BVH: more frame lines than frames");
		const KelMotionView::FRigVec& P = Sampled.HipsPositions[size_t(Lines)];
		const double Want[3] = {P.X, P.Y, P.Z};
		for (size_t I = 0; I < W.size(); ++I)
		{
			const double V = ReadNumber(W[I], Where);
			if (I < 3)
				Expect(std::fabs(V - Want[I]) <= 1e-6 + std::fabs(Want[I]) * 1e-15,
				       Where + ": the root position is not the hips position");
			else
				Expect(std::fabs(V) <= ((I - 3) % 3 == 1 ? 90.0 : 180.0) + 1e-6, Where + ": an angle out of range");
		}
		++Lines;
		At = End + 1;
	}
	Expect(Lines == Frames, "BVH: fewer frame lines than frames");
}

// ---- glTF ----

const FJsonObject& ObjectAt(const TSharedPtr<FJsonValue>& Value, const std::string& Where)
{
	Expect(Value.IsValid() && Value->Type == EJson::Object && Value->AsObject().IsValid(),
	       "glTF: " + Where + " is not an object");
	return *Value->AsObject();
}

const TArray<TSharedPtr<FJsonValue>>& ArrayOf(const FJsonObject& Object, const TCHAR* Name)
{
	const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
	return Object.TryGetArrayField(Name, Items) ? *Items : FJsonValue::EmptyArray();
}

int64 IntegerOf(const FJsonObject& Object, const TCHAR* Name, const std::string& Where)
{
	double V = 0.0;
	Expect(Object.TryGetNumberField(Name, V) && V >= 0.0 && V == std::floor(V) && V < 9e15,
	       "glTF: " + Where + "." + FString(Name).ToUtf8() + " is not a count");
	return int64(V);
}

std::vector<uint8> DecodeBase64(std::string_view Text)
{
	auto Digit = [](char C) -> int
	{
		if (C >= 'A' && C <= 'Z')
			return C - 'A';
		if (C >= 'a' && C <= 'z')
			return C - 'a' + 26;
		if (C >= '0' && C <= '9')
			return C - '0' + 52;
		return C == '+' ? 62 : C == '/' ? 63 : -1;
	};
	Expect(Text.size() % 4 == 0, "glTF: base64 of a length not a multiple of 4");
	std::vector<uint8> Out;
	for (size_t I = 0; I < Text.size(); I += 4)
	{
		uint32 V = 0;
		int32 Pad = 0;
		for (size_t K = 0; K < 4; ++K)
		{
			const char C = Text[I + K];
			const bool bPad = C == '=' && I + 4 == Text.size() && K >= 2 && (K == 3 || Text[I + 3] == '=');
			const int D = bPad ? 0 : Digit(C);
			Expect(D >= 0, "glTF: a character outside base64");
			Pad += bPad ? 1 : 0;
			V = (V << 6) | uint32(D);
		}
		Out.push_back(uint8(V >> 16));
		if (Pad < 2)
			Out.push_back(uint8(V >> 8));
		if (Pad < 1)
			Out.push_back(uint8(V));
	}
	return Out;
}

struct FAccessor
{
	int64 Count = 0;
	int32 Components = 0;
	std::vector<float> Values; // Count x Components
};

void CheckGltf(const std::string& Gltf, bool bFace)
{
	const TSharedPtr<FJsonValue> Parsed = KelFuzz::ReadJsonUtf8(Gltf);
	Expect(Parsed.IsValid(), "glTF: the text is not well-formed JSON");
	const FJsonObject& Root = ObjectAt(Parsed, "the root");
	const TSharedPtr<FJsonObject>* Asset = nullptr;
	FString Version;
	Expect(Root.TryGetObjectField(TEXT("asset"), Asset) && (*Asset)->TryGetStringField(TEXT("version"), Version) &&
	           Version == TEXT("2.0"),
	       "glTF: no asset version 2.0");
	const int32 Nodes = ArrayOf(Root, TEXT("nodes")).Num();
	Expect(Nodes == KelMotionView::RigJointCount() + 1 || (bFace && Nodes == KelMotionView::RigJointCount() + 2),
	       "glTF: not one node per joint, the figure's (and the face's)");

	std::vector<uint8> Buffer;
	const TArray<TSharedPtr<FJsonValue>>& Buffers = ArrayOf(Root, TEXT("buffers"));
	Expect(Buffers.Num() <= 1, "glTF: more than one buffer");
	if (Buffers.Num() == 1)
	{
		const FJsonObject& B = ObjectAt(Buffers[0], "buffers[0]");
		FString Uri;
		Expect(B.TryGetStringField(TEXT("uri"), Uri), "glTF: a buffer without uri");
		const std::string Data = Uri.ToUtf8();
		const std::string_view Head = "data:application/octet-stream;base64,";
		Expect(std::string_view(Data).starts_with(Head), "glTF: the buffer is not an embedded data URI");
		Buffer = DecodeBase64(std::string_view(Data).substr(Head.size()));
		Expect(int64(Buffer.size()) == IntegerOf(B, TEXT("byteLength"), "buffers[0]"),
		       "glTF: the buffer's byteLength is not its decoded size");
	}

	struct FView
	{
		int64 Offset, Length, Stride;
	};
	std::vector<FView> Views;
	for (const TSharedPtr<FJsonValue>& V : ArrayOf(Root, TEXT("bufferViews")))
	{
		const FJsonObject& View = ObjectAt(V, "a buffer view");
		double Stride = 0.0;
		View.TryGetNumberField(TEXT("byteStride"), Stride);
		const FView Each{IntegerOf(View, TEXT("byteOffset"), "view"), IntegerOf(View, TEXT("byteLength"), "view"),
		                 int64(Stride)};
		Expect(Each.Offset + Each.Length <= int64(Buffer.size()), "glTF: a buffer view past the buffer");
		Views.push_back(Each);
	}

	std::vector<FAccessor> Accessors;
	for (const TSharedPtr<FJsonValue>& V : ArrayOf(Root, TEXT("accessors")))
	{
		const FJsonObject& A = ObjectAt(V, "an accessor");
		const std::string Where = "accessor " + std::to_string(Accessors.size());
		const int64 ViewIndex = IntegerOf(A, TEXT("bufferView"), Where);
		Expect(ViewIndex < int64(Views.size()), "glTF: " + Where + " names no view");
		const int64 ComponentType = IntegerOf(A, TEXT("componentType"), Where);
		const int64 ComponentSize = ComponentType == 5126   ? 4
		                            : ComponentType == 5123 ? 2
		                            : ComponentType == 5121 ? 1
		                                                    : 0;
		Expect(ComponentSize > 0, "glTF: " + Where + " is not of floats, unsigned shorts or unsigned bytes");
		FString Type;
		A.TryGetStringField(TEXT("type"), Type);
		FAccessor Each;
		Each.Components = Type == TEXT("SCALAR") ? 1
		                  : Type == TEXT("VEC3") ? 3
		                  : Type == TEXT("VEC4") ? 4
		                  : Type == TEXT("MAT4") ? 16
		                                         : 0;
		Expect(Each.Components > 0, "glTF: " + Where + " of an unknown type");
		Each.Count = IntegerOf(A, TEXT("count"), Where);
		const FView& View = Views[size_t(ViewIndex)];
		const int64 Offset = IntegerOf(A, TEXT("byteOffset"), Where);
		Expect(Offset % ComponentSize == 0, "glTF: " + Where + " is not aligned to its components");
		const int64 Size = Each.Components * ComponentSize;
		const int64 Stride = View.Stride > 0 ? View.Stride : Size;
		Expect(Each.Count > 0 && Offset + (Each.Count - 1) * Stride + Size <= View.Length,
		       "glTF: " + Where + " runs past its view");
		std::vector<double> Min(size_t(Each.Components), HUGE_VAL), Max(size_t(Each.Components), -HUGE_VAL);
		for (int64 E = 0; E < Each.Count; ++E)
			for (int32 C = 0; C < Each.Components; ++C)
			{
				const uint8* At = Buffer.data() + View.Offset + Offset + E * Stride + C * ComponentSize;
				float F = 0.0f;
				if (ComponentSize == 4)
					std::memcpy(&F, At, 4);
				else if (ComponentSize == 2)
				{
					uint16 U = 0;
					std::memcpy(&U, At, 2);
					F = float(U);
				}
				else
					F = float(*At);
				Expect(std::isfinite(F), "glTF: " + Where + " holds a value that is not finite");
				Each.Values.push_back(F);
				Min[size_t(C)] = std::min(Min[size_t(C)], double(F));
				Max[size_t(C)] = std::max(Max[size_t(C)], double(F));
			}
		const TArray<TSharedPtr<FJsonValue>>& StatedMin = ArrayOf(A, TEXT("min"));
		const TArray<TSharedPtr<FJsonValue>>& StatedMax = ArrayOf(A, TEXT("max"));
		Expect(StatedMin.Num() == StatedMax.Num(), "glTF: " + Where + " has min or max alone");
		if (StatedMin.Num() > 0)
		{
			Expect(StatedMin.Num() == Each.Components, "glTF: " + Where + "'s min and max are not per component");
			for (int32 C = 0; C < Each.Components; ++C)
				Expect(StatedMin[C]->AsNumber() == Min[size_t(C)] && StatedMax[C]->AsNumber() == Max[size_t(C)],
				       "glTF: " + Where + "'s min or max is not the data's");
		}
		Accessors.push_back(std::move(Each));
	}

	int32 Targets = 0;
	for (const TSharedPtr<FJsonValue>& M : ArrayOf(Root, TEXT("meshes")))
		for (const TSharedPtr<FJsonValue>& P : ArrayOf(ObjectAt(M, "a mesh"), TEXT("primitives")))
			Targets = std::max(Targets, ArrayOf(ObjectAt(P, "a primitive"), TEXT("targets")).Num());

	for (const TSharedPtr<FJsonValue>& A : ArrayOf(Root, TEXT("animations")))
	{
		const FJsonObject& Animation = ObjectAt(A, "an animation");
		const TArray<TSharedPtr<FJsonValue>>& Samplers = ArrayOf(Animation, TEXT("samplers"));
		for (const TSharedPtr<FJsonValue>& C : ArrayOf(Animation, TEXT("channels")))
		{
			const FJsonObject& Channel = ObjectAt(C, "a channel");
			const int64 SamplerIndex = IntegerOf(Channel, TEXT("sampler"), "channel");
			Expect(SamplerIndex < Samplers.Num(), "glTF: a channel names no sampler");
			const TSharedPtr<FJsonObject>* Aim = nullptr;
			FString Path;
			Expect(Channel.TryGetObjectField(TEXT("target"), Aim) && (*Aim)->TryGetStringField(TEXT("path"), Path) &&
			           IntegerOf(**Aim, TEXT("node"), "channel target") < Nodes,
			       "glTF: a channel aims at no node");
			const FJsonObject& Sampler = ObjectAt(Samplers[int32(SamplerIndex)], "a sampler");
			const int64 In = IntegerOf(Sampler, TEXT("input"), "sampler");
			const int64 Out = IntegerOf(Sampler, TEXT("output"), "sampler");
			Expect(In < int64(Accessors.size()) && Out < int64(Accessors.size()), "glTF: a sampler names no accessor");
			const FAccessor& Times = Accessors[size_t(In)];
			const FAccessor& Values = Accessors[size_t(Out)];
			Expect(Times.Components == 1, "glTF: sampler times are not scalars");
			for (size_t I = 1; I < Times.Values.size(); ++I)
				Expect(Times.Values[I] > Times.Values[I - 1], "glTF: sampler times do not increase");
			const int64 PerTime = Path == TEXT("weights") ? Targets : 1;
			Expect(Values.Count == Times.Count * PerTime, "glTF: a sampler's outputs do not match its times");
			if (Path == TEXT("rotation"))
			{
				Expect(Values.Components == 4, "glTF: a rotation track is not of quaternions");
				for (size_t I = 0; I + 3 < Values.Values.size(); I += 4)
				{
					const double X = Values.Values[I], Y = Values.Values[I + 1], Z = Values.Values[I + 2],
					             W = Values.Values[I + 3];
					Expect(std::fabs(std::sqrt(X * X + Y * Y + Z * Z + W * W) - 1.0) < 1e-5,
					       "glTF: a rotation of other than unit length");
				}
			}
			else
				Expect(Path == TEXT("translation") || Path == TEXT("weights"), "glTF: a channel of an unknown path");
		}
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	KelFuzz::QuietLogs();
	if (Size > (size_t(1) << 16))
		return 0;
	KelFuzz::FFuzzBytes In(Data, Size);
	const std::string_view BodyText = In.Until(0);
	const bool bHasFace = !In.Empty();
	const uint8 Choice = In.Byte();
	const std::string_view FaceText = In.Rest();

	FKelBodyData Body;
	FString Error;
	if (!KelMotion::TryParseJsonToBodydata(KelMotion::FKelMotionText(BodyText), Body, Error))
		return 0;
	FKelFaceData Face;
	bool bFace = false;
	if (bHasFace)
		bFace = (Choice & 1)
		            ? KelMotion::TryParseJsonToFaceControlRigData(KelMotion::FKelMotionText(FaceText), Face, Error)
		            : KelMotion::TryParseJsonToFacedata(KelMotion::FKelMotionText(FaceText), Face, Error);

	KelMotionView::FExportOptions Options;
	Options.Names = (Choice & 2) ? KelMotionView::EBoneNames::UE : KelMotionView::EBoneNames::DM;
	CheckBvh(Body, KelMotionView::BvhText(Body, Options));
	CheckGltf(KelMotionView::GltfText(Body, bFace ? &Face : nullptr, Options), bFace);
	return 0;
}

#include "JsonScan.h"
#include "KelHuman_Skeleton.h"
#include "MotionExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace KelMotionView
{
namespace
{
using JsonScan::AppendQuoted;

constexpr int32 FloatType = 5126;
constexpr int32 ArrayBufferTarget = 34962;
constexpr int32 MaxUnnamedSlots = 51;
constexpr float PlaceholderHalf = 0.05f;
constexpr float MorphLift = 0.01f;

std::string Exact(double V)
{
	char Buffer[40];
	std::snprintf(Buffer, sizeof(Buffer), "%.17g", V + 0.0);
	return Buffer;
}

std::string Short(double V)
{
	char Buffer[40];
	std::snprintf(Buffer, sizeof(Buffer), "%.9g", V + 0.0);
	return Buffer;
}

std::string Base64(const std::vector<uint8>& Bytes)
{
	static const char Table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string Out;
	Out.reserve((Bytes.size() + 2) / 3 * 4);
	size_t I = 0;
	for (; I + 3 <= Bytes.size(); I += 3)
	{
		const uint32 V = (uint32(Bytes[I]) << 16) | (uint32(Bytes[I + 1]) << 8) | Bytes[I + 2];
		Out += Table[(V >> 18) & 63];
		Out += Table[(V >> 12) & 63];
		Out += Table[(V >> 6) & 63];
		Out += Table[V & 63];
	}
	if (I + 1 == Bytes.size())
	{
		const uint32 V = uint32(Bytes[I]) << 16;
		Out += Table[(V >> 18) & 63];
		Out += Table[(V >> 12) & 63];
		Out += "==";
	}
	else if (I + 2 == Bytes.size())
	{
		const uint32 V = (uint32(Bytes[I]) << 16) | (uint32(Bytes[I + 1]) << 8);
		Out += Table[(V >> 18) & 63];
		Out += Table[(V >> 12) & 63];
		Out += Table[(V >> 6) & 63];
		Out += '=';
	}
	return Out;
}

// The buffer and its accessors, built section by section: one buffer view
// per section (animation data; vertex data with a stride).
class FBufferBuilder
{
public:
	std::vector<uint8> Bytes;
	std::string Accessors;
	std::string Views;
	int32 NumAccessors = 0;
	int32 NumViews = 0;

	void BeginView() { ViewStart = Bytes.size(); }

	// Closes the current view; returns its index, or -1 when it is empty.
	int32 EndView(int32 Stride = 0, int32 Target = 0)
	{
		if (Bytes.size() == ViewStart)
			return -1;
		if (!Views.empty())
			Views += ',';
		Views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(ViewStart) +
		         ",\"byteLength\":" + std::to_string(Bytes.size() - ViewStart);
		if (Stride > 0)
			Views += ",\"byteStride\":" + std::to_string(Stride);
		if (Target > 0)
			Views += ",\"target\":" + std::to_string(Target);
		Views += '}';
		const int32 View = NumViews++;
		for (FPending& P : Pending)
			WriteAccessor(P, View);
		Pending.clear();
		return View;
	}

	// Floats of Components per element; returns the accessor index. With
	// bMinMax the accessor states each component's range.
	int32 Add(const std::vector<float>& Values, int32 Components, const char* Type, bool bMinMax)
	{
		FPending P;
		P.Offset = Bytes.size() - ViewStart;
		P.Count = Values.size() / size_t(Components);
		P.Type = Type;
		if (bMinMax)
		{
			P.Min.assign(size_t(Components), HUGE_VAL);
			P.Max.assign(size_t(Components), -HUGE_VAL);
			for (size_t I = 0; I < Values.size(); ++I)
			{
				const size_t C = I % size_t(Components);
				P.Min[C] = std::min(P.Min[C], double(Values[I]));
				P.Max[C] = std::max(P.Max[C], double(Values[I]));
			}
		}
		const size_t At = Bytes.size();
		Bytes.resize(At + Values.size() * sizeof(float));
		if (!Values.empty())
			std::memcpy(Bytes.data() + At, Values.data(), Values.size() * sizeof(float));
		P.Index = NumAccessors++;
		Pending.push_back(std::move(P));
		return Pending.back().Index;
	}

private:
	struct FPending
	{
		int32 Index = 0;
		size_t Offset = 0;
		size_t Count = 0;
		const char* Type = "SCALAR";
		std::vector<double> Min, Max;
	};
	size_t ViewStart = 0;
	std::vector<FPending> Pending;
	// Accessors are written in index order: views close in the order their
	// accessors were added.
	void WriteAccessor(const FPending& P, int32 View)
	{
		if (!Accessors.empty())
			Accessors += ',';
		Accessors += "{\"bufferView\":" + std::to_string(View) + ",\"byteOffset\":" + std::to_string(P.Offset) +
		             ",\"componentType\":" + std::to_string(FloatType) + ",\"count\":" + std::to_string(P.Count) +
		             ",\"type\":\"" + P.Type + "\"";
		if (!P.Min.empty())
		{
			Accessors += ",\"min\":[";
			for (size_t C = 0; C < P.Min.size(); ++C)
				Accessors += (C > 0 ? "," : "") + Exact(P.Min[C]);
			Accessors += "],\"max\":[";
			for (size_t C = 0; C < P.Max.size(); ++C)
				Accessors += (C > 0 ? "," : "") + Exact(P.Max[C]);
			Accessors += ']';
		}
		Accessors += '}';
	}
};

std::vector<float> FrameTimes(int32 Frames)
{
	std::vector<float> Times(static_cast<size_t>(Frames));
	for (int32 J = 0; J < Frames; ++J)
		Times[size_t(J)] = float(double(J) * FrameSeconds);
	return Times;
}

struct FFaceTrack
{
	std::vector<std::string> Names;
	int32 Frames = 0;
	std::vector<float> Weights; // Frames x Names.size()
};

FFaceTrack SampleFace(const FKelFaceData& Face)
{
	FFaceTrack Out;
	const KelHuman_Skeleton Skeleton;
	const bool bNamed = !Face.names.IsEmpty();
	const int32 Slots =
	    bNamed ? std::min(Face.names.Num(), Face.curves.Num()) : std::min(Face.curves.Num(), MaxUnnamedSlots);
	for (int32 I = 0; I < Slots; ++I)
		Out.Names.push_back(bNamed ? Face.names[I].ToUtf8() : Skeleton.faceCurveNames[I].ToUtf8());
	float Last = -1.0f;
	for (int32 I = 0; I < Slots; ++I)
		if (Face.curves[I].GetNumKeys() > 0)
			Last = std::max(Last, Face.curves[I].GetKeys().Last().Time);
	Out.Frames = Last >= 0.0f ? int32(std::lround(double(Last) / FrameSeconds)) + 1 : 0;
	Out.Weights.resize(size_t(Out.Frames) * size_t(Slots));
	for (int32 J = 0; J < Out.Frames; ++J)
	{
		const float T = float(double(J) * FrameSeconds);
		for (int32 I = 0; I < Slots; ++I)
		{
			const float W = Face.curves[I].Evaluate(T);
			Out.Weights[size_t(J) * size_t(Slots) + size_t(I)] = std::isfinite(W) ? W : 0.0f;
		}
	}
	return Out;
}

void AppendFloats(std::string& Out, std::initializer_list<double> Values)
{
	Out += '[';
	bool bFirst = true;
	for (const double V : Values)
	{
		if (!bFirst)
			Out += ',';
		bFirst = false;
		Out += Short(V);
	}
	Out += ']';
}
} // namespace

std::string GltfText(const FKelBodyData& Body, const FKelFaceData* Face, const FExportOptions& Options)
{
	const FHumanRig Rig(Options.Names);
	const FSampledBody Sampled = SampleBody(Body);
	FFaceTrack FaceTrack;
	if (Face != nullptr)
		FaceTrack = SampleFace(*Face);
	const bool bMesh = !FaceTrack.Names.empty();
	const int32 Targets = int32(FaceTrack.Names.size());
	constexpr int32 HeadJoint = 13;
	const int32 MeshNode = RigJoints;

	FBufferBuilder Buffer;
	std::string Samplers, Channels;
	int32 NumSamplers = 0;
	auto Channel = [&](int32 Input, int32 Output, int32 Node, const char* Path)
	{
		const int32 Sampler = NumSamplers++;
		if (!Samplers.empty())
			Samplers += ',';
		Samplers += "{\"input\":" + std::to_string(Input) + ",\"output\":" + std::to_string(Output) +
		            ",\"interpolation\":\"LINEAR\"}";
		if (!Channels.empty())
			Channels += ',';
		Channels += "{\"sampler\":" + std::to_string(Sampler) + ",\"target\":{\"node\":" + std::to_string(Node) +
		            ",\"path\":\"" + Path + "\"}}";
	};

	// Animation data.
	Buffer.BeginView();
	if (Sampled.Frames > 0)
	{
		const int32 Times = Buffer.Add(FrameTimes(Sampled.Frames), 1, "SCALAR", true);
		std::vector<float> Values(size_t(Sampled.Frames) * 4);
		for (int32 I = 0; I < RigJoints; ++I)
		{
			for (int32 F = 0; F < Sampled.Frames; ++F)
			{
				FServiceQuat Q = Sampled.At(F, I);
				const double N = std::sqrt(Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W);
				if (!(N > 0.0) || !std::isfinite(N))
					Q = FServiceQuat{};
				else
					Q = FServiceQuat{Q.X / N, Q.Y / N, Q.Z / N, Q.W / N};
				float* V = Values.data() + size_t(F) * 4;
				V[0] = float(Q.X);
				V[1] = float(-Q.Y);
				V[2] = float(-Q.Z);
				V[3] = float(Q.W);
			}
			Channel(Times, Buffer.Add(Values, 4, "VEC4", false), I, "rotation");
		}
		std::vector<float> Positions(size_t(Sampled.Frames) * 3);
		for (int32 F = 0; F < Sampled.Frames; ++F)
		{
			const FServiceVec& P = Sampled.HipsPositions[size_t(F)];
			Positions[size_t(F) * 3] = float(-P.X);
			Positions[size_t(F) * 3 + 1] = float(P.Y);
			Positions[size_t(F) * 3 + 2] = float(P.Z);
		}
		Channel(Times, Buffer.Add(Positions, 3, "VEC3", false), 0, "translation");
	}
	if (bMesh && FaceTrack.Frames > 0)
	{
		const int32 Times = Buffer.Add(FrameTimes(FaceTrack.Frames), 1, "SCALAR", true);
		Channel(Times, Buffer.Add(FaceTrack.Weights, 1, "SCALAR", false), MeshNode, "weights");
	}
	Buffer.EndView();

	// The placeholder mesh: two triangles facing +Z, one morph target per
	// curve lifting one corner.
	int32 PositionAccessor = -1;
	std::vector<int32> TargetAccessors;
	if (bMesh)
	{
		Buffer.BeginView();
		const float H = PlaceholderHalf;
		const std::vector<float> Square = {-H, -H, 0, H, -H, 0, H, H, 0, -H, -H, 0, H, H, 0, -H, H, 0};
		PositionAccessor = Buffer.Add(Square, 3, "VEC3", true);
		// Vertices at each corner: (-,-) 0 and 3, (+,-) 1, (+,+) 2 and 4, (-,+) 5.
		static const int32 CornerOf[6] = {0, 1, 2, 0, 2, 3};
		for (int32 K = 0; K < Targets; ++K)
		{
			std::vector<float> Delta(18, 0.0f);
			for (int32 V = 0; V < 6; ++V)
				if (CornerOf[V] == K % 4)
					Delta[size_t(V) * 3 + 2] = MorphLift * float(1 + K / 4) / 13.0f;
			TargetAccessors.push_back(Buffer.Add(Delta, 3, "VEC3", true));
		}
		Buffer.EndView(12, ArrayBufferTarget);
	}
	while (Buffer.Bytes.size() % 4 != 0)
		Buffer.Bytes.push_back(0);

	// Nodes.
	std::string Nodes;
	for (int32 I = 0; I < RigJoints; ++I)
	{
		const FRigJoint& J = Rig.Joints[size_t(I)];
		if (I > 0)
			Nodes += ',';
		Nodes += "{\"name\":";
		AppendQuoted(Nodes, J.Name);
		Nodes += ",\"translation\":";
		if (J.Parent < 0)
		{
			const FServiceVec P = Sampled.Frames > 0 ? Sampled.HipsPositions[0] : FServiceVec{0.0, 0.95, 0.0};
			AppendFloats(Nodes, {-double(float(P.X)), double(float(P.Y)), double(float(P.Z))});
		}
		else
			AppendFloats(Nodes, {-J.Offset[0], J.Offset[1], J.Offset[2]});
		std::vector<int32> Children = Rig.Children(I);
		if (bMesh && I == HeadJoint)
			Children.push_back(MeshNode);
		if (!Children.empty())
		{
			Nodes += ",\"children\":[";
			for (size_t C = 0; C < Children.size(); ++C)
				Nodes += (C > 0 ? "," : "") + std::to_string(Children[C]);
			Nodes += ']';
		}
		Nodes += '}';
	}
	if (bMesh)
		Nodes += ",{\"name\":\"FacePlaceholder\",\"mesh\":0,\"translation\":[0,0.09,0.1]}";

	std::string Json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"kelutils export\"},\"scene\":0,"
	                   "\"scenes\":[{\"name\":\"motion\",\"nodes\":[0]}],\"nodes\":[" +
	                   Nodes + "]";
	if (bMesh)
	{
		Json += ",\"meshes\":[{\"name\":\"FacePlaceholder\",\"primitives\":[{\"attributes\":{\"POSITION\":" +
		        std::to_string(PositionAccessor) + "},\"mode\":4,\"targets\":[";
		for (int32 K = 0; K < Targets; ++K)
			Json += (K > 0 ? ",{\"POSITION\":" : "{\"POSITION\":") + std::to_string(TargetAccessors[size_t(K)]) + "}";
		Json += "]}],\"weights\":[";
		for (int32 K = 0; K < Targets; ++K)
			Json += K > 0 ? ",0" : "0";
		Json += "],\"extras\":{\"targetNames\":[";
		for (int32 K = 0; K < Targets; ++K)
		{
			if (K > 0)
				Json += ',';
			AppendQuoted(Json, FaceTrack.Names[size_t(K)]);
		}
		Json += "]}}]";
	}
	if (!Channels.empty())
		Json +=
		    ",\"animations\":[{\"name\":\"motion\",\"samplers\":[" + Samplers + "],\"channels\":[" + Channels + "]}]";
	if (!Buffer.Bytes.empty())
		Json += ",\"accessors\":[" + Buffer.Accessors + "],\"bufferViews\":[" + Buffer.Views +
		        "],\"buffers\":[{\"byteLength\":" + std::to_string(Buffer.Bytes.size()) +
		        ",\"uri\":\"data:application/octet-stream;base64," + Base64(Buffer.Bytes) + "\"}]";
	Json += "}\n";
	return Json;
}

bool WriteGltf(const FKelBodyData& Body, const FKelFaceData* Face, const std::string& Path, std::string& Error,
               const FExportOptions& Options)
{
	return WriteTextFile(Path, GltfText(Body, Face, Options), Error);
}
} // namespace KelMotionView

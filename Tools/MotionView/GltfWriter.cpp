#include "JsonScan.h"
#include "KelHuman_Skeleton.h"
#include "MotionExport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace KelMotionView
{
namespace
{
using JsonScan::AppendQuoted;

constexpr int32 FloatType = 5126;
constexpr int32 UnsignedShortType = 5123;
constexpr int32 UnsignedByteType = 5121;
constexpr int32 ArrayBufferTarget = 34962;
constexpr int32 ElementArrayBufferTarget = 34963;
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
// per section (animation data; vertex data of one stride; indices; inverse
// bind matrices). Every view starts on a multiple of 4 bytes.
class FBufferBuilder
{
public:
	std::vector<uint8> Bytes;
	std::string Accessors;
	std::string Views;
	int32 NumAccessors = 0;
	int32 NumViews = 0;

	void BeginView()
	{
		while (Bytes.size() % 4 != 0)
			Bytes.push_back(0);
		ViewStart = Bytes.size();
	}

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

	// Values of Components per element, stored as ComponentType (FloatType,
	// UnsignedShortType or UnsignedByteType; each value must fit); returns
	// the accessor index. With bMinMax the accessor states each component's
	// range.
	template <typename T>
	int32 Add(const std::vector<T>& Values, int32 Components, const char* Type, bool bMinMax,
	          int32 ComponentType = FloatType)
	{
		FPending P;
		P.Offset = Bytes.size() - ViewStart;
		P.Count = Values.size() / size_t(Components);
		P.Type = Type;
		P.ComponentType = ComponentType;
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
		for (const T V : Values)
		{
			if (ComponentType == FloatType)
				Append(float(V));
			else if (ComponentType == UnsignedShortType)
				Append(uint16(V));
			else
				Bytes.push_back(uint8(V));
		}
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
		int32 ComponentType = FloatType;
		std::vector<double> Min, Max;
	};
	size_t ViewStart = 0;
	std::vector<FPending> Pending;

	template <typename T> void Append(T V)
	{
		const size_t At = Bytes.size();
		Bytes.resize(At + sizeof(T));
		std::memcpy(Bytes.data() + At, &V, sizeof(T));
	}

	// Accessors are written in index order: views close in the order their
	// accessors were added.
	void WriteAccessor(const FPending& P, int32 View)
	{
		if (!Accessors.empty())
			Accessors += ',';
		Accessors += "{\"bufferView\":" + std::to_string(View) + ",\"byteOffset\":" + std::to_string(P.Offset) +
		             ",\"componentType\":" + std::to_string(P.ComponentType) + ",\"count\":" + std::to_string(P.Count) +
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

// ---- The figure: a low-poly body of boxes bound to the joints ----

struct FVec3
{
	double X = 0.0, Y = 0.0, Z = 0.0;
};
FVec3 operator+(const FVec3& A, const FVec3& B)
{
	return {A.X + B.X, A.Y + B.Y, A.Z + B.Z};
}
FVec3 operator-(const FVec3& A, const FVec3& B)
{
	return {A.X - B.X, A.Y - B.Y, A.Z - B.Z};
}
FVec3 operator*(const FVec3& A, double S)
{
	return {A.X * S, A.Y * S, A.Z * S};
}
double Dot(const FVec3& A, const FVec3& B)
{
	return A.X * B.X + A.Y * B.Y + A.Z * B.Z;
}
FVec3 Cross(const FVec3& A, const FVec3& B)
{
	return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
FVec3 Normalised(const FVec3& A)
{
	return A * (1.0 / std::sqrt(Dot(A, A)));
}
FVec3 ToVec(const std::array<double, 3>& A)
{
	return {A[0], A[1], A[2]};
}

// Half the thickness of the box that ends at a joint (by its index in the
// tree), in metres.
double HalfWidthTo(int32 Joint)
{
	switch (Joint)
	{
	case 1:
	case 5:
		return 0.05; // hips to the thighs
	case 2:
	case 6:
		return 0.065; // thigh
	case 3:
	case 7:
		return 0.05; // shin
	case 4:
	case 8:
		return 0.04; // foot
	case 9:
		return 0.09; // pelvis
	case 10:
		return 0.1; // belly
	case 11:
	case 12:
		return 0.11; // chest
	case 13:
		return 0.04; // neck
	case 14:
	case 33:
		return 0.04; // collarbone
	case 15:
	case 34:
		return 0.045; // shoulder
	case 16:
	case 35:
		return 0.04; // upper arm
	case 17:
	case 36:
		return 0.032; // forearm
	default:
		break;
	}
	// Fingers: the first bone from the hand thicker than the rest.
	const int32 Finger = (Joint >= 37 ? Joint - 37 : Joint - 18) % 3;
	return Finger == 0 ? 0.014 : 0.009;
}

struct FFigureMesh
{
	std::vector<float> Positions;   // 3 per vertex, in the bind pose
	std::vector<uint8> Joints;      // 4 per vertex: the one joint, then unused 0s
	std::vector<float> Weights;     // 4 per vertex: 1, 0, 0, 0
	std::vector<uint16> Indices;    // triangles, counter-clockwise seen from outside
	std::vector<float> InverseBind; // 16 per joint, column-major
};

// A box of square section HalfWidth from A to B (world, bind pose), every
// vertex on Joint alone.
void AddBox(FFigureMesh& Mesh, const FVec3& A, const FVec3& B, double HalfWidth, int32 Joint)
{
	const FVec3 D = Normalised(B - A);
	const FVec3 Ref = std::fabs(D.Y) < 0.9 ? FVec3{0, 1, 0} : FVec3{0, 0, 1};
	const FVec3 U = Normalised(Cross(D, Ref)) * HalfWidth;
	const FVec3 V = Normalised(Cross(D, U)) * HalfWidth;
	const uint16 First = uint16(Mesh.Positions.size() / 3);
	const FVec3 Corners[8] = {A + U + V, A - U + V, A - U - V, A + U - V, B + U + V, B - U + V, B - U - V, B + U - V};
	for (const FVec3& C : Corners)
	{
		Mesh.Positions.insert(Mesh.Positions.end(), {float(C.X), float(C.Y), float(C.Z)});
		Mesh.Joints.insert(Mesh.Joints.end(), {uint8(Joint), 0, 0, 0});
		Mesh.Weights.insert(Mesh.Weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
	}
	const FVec3 Centre = (A + B) * 0.5;
	static const int32 Faces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
	                                  {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
	for (const auto& F : Faces)
	{
		const FVec3 Normal = Cross(Corners[F[1]] - Corners[F[0]], Corners[F[2]] - Corners[F[0]]);
		const FVec3 FaceCentre = (Corners[F[0]] + Corners[F[2]]) * 0.5;
		const bool bOutward = Dot(Normal, FaceCentre - Centre) > 0.0;
		const int32 Order[6] = {F[0], bOutward ? F[1] : F[2], bOutward ? F[2] : F[1],
		                        F[0], bOutward ? F[2] : F[3], bOutward ? F[3] : F[2]};
		for (const int32 K : Order)
			Mesh.Indices.push_back(uint16(First + K));
	}
}

// The figure on Rig with the hips at Hips in the bind pose (every local
// rotation the identity): a box along every bone and past every end site.
FFigureMesh BuildFigure(const FHumanRig& Rig, const FVec3& Hips)
{
	FFigureMesh Mesh;
	std::vector<FVec3> World(Rig.Joints.size());
	for (size_t I = 0; I < Rig.Joints.size(); ++I)
	{
		const FRigJoint& J = Rig.Joints[I];
		World[I] = J.Parent < 0 ? Hips : World[size_t(J.Parent)] + ToVec(J.Offset);
		const float M[16] = {
		    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(-World[I].X), float(-World[I].Y), float(-World[I].Z), 1};
		Mesh.InverseBind.insert(Mesh.InverseBind.end(), std::begin(M), std::end(M));
	}
	for (size_t I = 1; I < Rig.Joints.size(); ++I)
	{
		const int32 Parent = Rig.Joints[I].Parent;
		AddBox(Mesh, World[size_t(Parent)], World[I], HalfWidthTo(int32(I)), Parent);
	}
	for (size_t I = 0; I < Rig.Joints.size(); ++I)
		if (Rig.Joints[I].bHasEndSite)
		{
			const double HalfWidth = I == 13 ? 0.08 : HalfWidthTo(int32(I)) * 0.9; // the head; toes and finger tips
			AddBox(Mesh, World[I], World[I] + ToVec(Rig.Joints[I].EndSite), HalfWidth, int32(I));
		}
	return Mesh;
}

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
	const int32 Slots = bNamed ? std::min(Face.names.Num(), Face.curves.Num())
	                           : std::min(Face.curves.Num(), Skeleton.faceCurveNames.Num());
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

namespace
{
// The document's JSON without its "buffers" and the closing brace, and the
// bytes of its one buffer (a multiple of 4 long).
struct FGltfParts
{
	std::string Json;
	std::vector<uint8> Bytes;
};

FGltfParts BuildGltf(const FKelBodyData& Body, const FKelFaceData* Face, const FExportOptions& Options)
{
	const FHumanRig Rig(Options.Names);
	const FSampledBody Sampled = SampleBody(Body);
	FFaceTrack FaceTrack;
	if (Face != nullptr)
		FaceTrack = SampleFace(*Face);
	const bool bFace = !FaceTrack.Names.empty();
	const int32 Targets = int32(FaceTrack.Names.size());
	constexpr int32 HeadJoint = 13;
	const int32 FigureNode = RigJointCount();
	const int32 FaceNode = RigJointCount() + 1;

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
		for (int32 I = 0; I < RigJointCount(); ++I)
		{
			for (int32 F = 0; F < Sampled.Frames; ++F)
			{
				FRigQuat Q = Sampled.At(F, I);
				const double N = std::sqrt(Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W);
				if (!(N > 0.0) || !std::isfinite(N))
					Q = FRigQuat{};
				else
					Q = FRigQuat{Q.X / N, Q.Y / N, Q.Z / N, Q.W / N};
				float* V = Values.data() + size_t(F) * 4;
				V[0] = float(Q.X);
				V[1] = float(Q.Y);
				V[2] = float(Q.Z);
				V[3] = float(Q.W);
			}
			Channel(Times, Buffer.Add(Values, 4, "VEC4", false), I, "rotation");
		}
		std::vector<float> Positions(size_t(Sampled.Frames) * 3);
		for (int32 F = 0; F < Sampled.Frames; ++F)
		{
			const FRigVec& P = Sampled.HipsPositions[size_t(F)];
			Positions[size_t(F) * 3] = float(P.X);
			Positions[size_t(F) * 3 + 1] = float(P.Y);
			Positions[size_t(F) * 3 + 2] = float(P.Z);
		}
		Channel(Times, Buffer.Add(Positions, 3, "VEC3", false), 0, "translation");
	}
	if (bFace && FaceTrack.Frames > 0)
	{
		const int32 Times = Buffer.Add(FrameTimes(FaceTrack.Frames), 1, "SCALAR", true);
		Channel(Times, Buffer.Add(FaceTrack.Weights, 1, "SCALAR", false), FaceNode, "weights");
	}
	Buffer.EndView();

	// The figure, bound in the rest pose with the hips where the first frame
	// has them (the hips node's rest translation).
	const FRigVec Rest = Sampled.Frames > 0 ? Sampled.HipsPositions[0] : FRigVec{0.0, 0.95, 0.0};
	const FVec3 RestHips{double(float(Rest.X)), double(float(Rest.Y)), double(float(Rest.Z))};
	const FFigureMesh Figure = BuildFigure(Rig, RestHips);

	// Vertex data of 12 bytes: the figure's positions, then the face
	// placeholder's (two triangles facing +Z) and its morph targets, one per
	// curve lifting one corner.
	Buffer.BeginView();
	const int32 FigurePositions = Buffer.Add(Figure.Positions, 3, "VEC3", true);
	int32 FacePositions = -1;
	std::vector<int32> TargetAccessors;
	if (bFace)
	{
		const float H = PlaceholderHalf;
		const std::vector<float> Square = {-H, -H, 0, H, -H, 0, H, H, 0, -H, -H, 0, H, H, 0, -H, H, 0};
		FacePositions = Buffer.Add(Square, 3, "VEC3", true);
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
	}
	Buffer.EndView(12, ArrayBufferTarget);
	Buffer.BeginView();
	const int32 FigureWeights = Buffer.Add(Figure.Weights, 4, "VEC4", false);
	Buffer.EndView(16, ArrayBufferTarget);
	Buffer.BeginView();
	const int32 FigureJoints = Buffer.Add(Figure.Joints, 4, "VEC4", false, UnsignedByteType);
	Buffer.EndView(4, ArrayBufferTarget);
	Buffer.BeginView();
	const int32 InverseBind = Buffer.Add(Figure.InverseBind, 16, "MAT4", false);
	Buffer.EndView();
	Buffer.BeginView();
	const int32 FigureIndices = Buffer.Add(Figure.Indices, 1, "SCALAR", false, UnsignedShortType);
	Buffer.EndView(0, ElementArrayBufferTarget);
	while (Buffer.Bytes.size() % 4 != 0)
		Buffer.Bytes.push_back(0);

	// Nodes: the joints, the figure (a root of the scene: a skinned mesh
	// follows its joints, not its node) and the face placeholder under the
	// head.
	std::string Nodes;
	for (int32 I = 0; I < RigJointCount(); ++I)
	{
		const FRigJoint& J = Rig.Joints[size_t(I)];
		if (I > 0)
			Nodes += ',';
		Nodes += "{\"name\":";
		AppendQuoted(Nodes, J.Name);
		Nodes += ",\"translation\":";
		if (J.Parent < 0)
			AppendFloats(Nodes, {RestHips.X, RestHips.Y, RestHips.Z});
		else
			AppendFloats(Nodes, {J.Offset[0], J.Offset[1], J.Offset[2]});
		std::vector<int32> Children = Rig.Children(I);
		if (bFace && I == HeadJoint)
			Children.push_back(FaceNode);
		if (!Children.empty())
		{
			Nodes += ",\"children\":[";
			for (size_t C = 0; C < Children.size(); ++C)
				Nodes += (C > 0 ? "," : "") + std::to_string(Children[C]);
			Nodes += ']';
		}
		Nodes += '}';
	}
	Nodes += ",{\"name\":\"Figure\",\"mesh\":0,\"skin\":0}";
	if (bFace)
		Nodes += ",{\"name\":\"FacePlaceholder\",\"mesh\":1,\"translation\":[0,0.09,0.1]}";

	std::string Joints;
	for (int32 I = 0; I < RigJointCount(); ++I)
		Joints += (I > 0 ? "," : "") + std::to_string(I);

	FGltfParts Out;
	std::string& Json = Out.Json;
	Json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"kelutils export\"},\"scene\":0,"
	       "\"scenes\":[{\"name\":\"motion\",\"nodes\":[0," +
	       std::to_string(FigureNode) + "]}],\"nodes\":[" + Nodes + "]";
	Json += ",\"skins\":[{\"name\":\"skeleton\",\"inverseBindMatrices\":" + std::to_string(InverseBind) +
	        ",\"skeleton\":0,\"joints\":[" + Joints + "]}]";
	Json += ",\"materials\":[{\"name\":\"figure\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.7,0.72,0.75,1],"
	        "\"metallicFactor\":0,\"roughnessFactor\":0.8}}]";
	Json += ",\"meshes\":[{\"name\":\"Figure\",\"primitives\":[{\"attributes\":{\"POSITION\":" +
	        std::to_string(FigurePositions) + ",\"JOINTS_0\":" + std::to_string(FigureJoints) +
	        ",\"WEIGHTS_0\":" + std::to_string(FigureWeights) + "},\"indices\":" + std::to_string(FigureIndices) +
	        ",\"material\":0,\"mode\":4}]}";
	if (bFace)
	{
		Json += ",{\"name\":\"FacePlaceholder\",\"primitives\":[{\"attributes\":{\"POSITION\":" +
		        std::to_string(FacePositions) + "},\"mode\":4,\"targets\":[";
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
		Json += "]}}";
	}
	Json += ']';
	if (!Channels.empty())
		Json +=
		    ",\"animations\":[{\"name\":\"motion\",\"samplers\":[" + Samplers + "],\"channels\":[" + Channels + "]}]";
	Json += ",\"accessors\":[" + Buffer.Accessors + "],\"bufferViews\":[" + Buffer.Views + "]";
	Out.Bytes = std::move(Buffer.Bytes);
	return Out;
}

void AppendU32(std::string& Out, size_t V)
{
	for (int32 Shift = 0; Shift < 32; Shift += 8)
		Out += char((V >> Shift) & 0xFF);
}

bool EndsWithGlb(const std::string& Path)
{
	return KelToolsText::AsciiLowered(Path).ends_with(".glb");
}
} // namespace

std::string GltfText(const FKelBodyData& Body, const FKelFaceData* Face, const FExportOptions& Options)
{
	const FGltfParts Parts = BuildGltf(Body, Face, Options);
	return Parts.Json + ",\"buffers\":[{\"byteLength\":" + std::to_string(Parts.Bytes.size()) +
	       ",\"uri\":\"data:application/octet-stream;base64," + Base64(Parts.Bytes) + "\"}]}\n";
}

std::string GlbBytes(const FKelBodyData& Body, const FKelFaceData* Face, const FExportOptions& Options)
{
	const FGltfParts Parts = BuildGltf(Body, Face, Options);
	std::string Json = Parts.Json + ",\"buffers\":[{\"byteLength\":" + std::to_string(Parts.Bytes.size()) + "}]}";
	while (Json.size() % 4 != 0)
		Json += ' ';
	std::string Out;
	Out.reserve(12 + 8 + Json.size() + 8 + Parts.Bytes.size());
	Out += "glTF";
	AppendU32(Out, 2);
	AppendU32(Out, 12 + 8 + Json.size() + 8 + Parts.Bytes.size());
	AppendU32(Out, Json.size());
	Out += "JSON";
	Out += Json;
	AppendU32(Out, Parts.Bytes.size());
	Out.append("BIN\0", 4);
	Out.append(reinterpret_cast<const char*>(Parts.Bytes.data()), Parts.Bytes.size());
	return Out;
}

bool WriteGltf(const FKelBodyData& Body, const FKelFaceData* Face, const std::string& Path, std::string& Error,
               const FExportOptions& Options)
{
	return WriteTextFile(Path, EndsWithGlb(Path) ? GlbBytes(Body, Face, Options) : GltfText(Body, Face, Options),
	                     Error);
}
} // namespace KelMotionView

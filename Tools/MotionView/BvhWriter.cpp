#include "MotionExport.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace KelMotionView
{
void AppendFixed6(std::string& Out, double V)
{
	// The longest: a sign, 309 integer digits (DBL_MAX), the point and six
	// decimals.
	char Buffer[1 + (std::numeric_limits<double>::max_exponent10 + 1) + 1 + 6];
	// Adding 0 turns -0 into 0; rounding may still print "-0.000000" for a
	// tiny negative, which every reader takes as 0.
	const auto [End, Code] = std::to_chars(Buffer, Buffer + sizeof(Buffer), V + 0.0, std::chars_format::fixed, 6);
	if (Code == std::errc())
		Out.append(Buffer, End);
}

namespace
{
constexpr double Degrees = 180.0 / std::numbers::pi;

void Indent(std::string& Out, int32 Depth)
{
	Out.append(size_t(Depth), '\t');
}

void AppendOffset(std::string& Out, int32 Depth, const std::array<double, 3>& O)
{
	Indent(Out, Depth);
	Out += "OFFSET ";
	AppendFixed6(Out, O[0]);
	Out += ' ';
	AppendFixed6(Out, O[1]);
	Out += ' ';
	AppendFixed6(Out, O[2]);
	Out += '\n';
}

void AppendJoint(std::string& Out, const FHumanRig& Rig, int32 Joint, int32 Depth, std::vector<int32>& Order)
{
	const FRigJoint& J = Rig.Joints[size_t(Joint)];
	Order.push_back(Joint);
	Indent(Out, Depth);
	Out += (J.Parent < 0 ? "ROOT " : "JOINT ") + J.Name + "\n";
	Indent(Out, Depth);
	Out += "{\n";
	AppendOffset(Out, Depth + 1, J.Offset);
	Indent(Out, Depth + 1);
	Out += J.Parent < 0 ? "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
	                    : "CHANNELS 3 Zrotation Xrotation Yrotation\n";
	for (const int32 Child : Rig.Children(Joint))
		AppendJoint(Out, Rig, Child, Depth + 1, Order);
	if (J.bHasEndSite)
	{
		Indent(Out, Depth + 1);
		Out += "End Site\n";
		Indent(Out, Depth + 1);
		Out += "{\n";
		AppendOffset(Out, Depth + 2, J.EndSite);
		Indent(Out, Depth + 1);
		Out += "}\n";
	}
	Indent(Out, Depth);
	Out += "}\n";
}
} // namespace

FEulerZXY EulerZXY(const FRigQuat& In)
{
	double N = std::sqrt(In.X * In.X + In.Y * In.Y + In.Z * In.Z + In.W * In.W);
	if (!(N > 0.0) || !std::isfinite(N))
		return FEulerZXY{};
	const double X = In.X / N, Y = In.Y / N, Z = In.Z / N, W = In.W / N;
	// Rotation matrix (column vectors) of the unit quaternion.
	const double M00 = 1 - 2 * (Y * Y + Z * Z), M01 = 2 * (X * Y - Z * W);
	const double M10 = 2 * (X * Y + Z * W), M11 = 1 - 2 * (X * X + Z * Z);
	const double M20 = 2 * (X * Z - Y * W), M21 = 2 * (Y * Z + X * W), M22 = 1 - 2 * (X * X + Y * Y);
	// Rz(a) Rx(b) Ry(c) has M21 = sin b, M01 = -sin a cos b, M11 = cos a cos b,
	// M20 = -cos b sin c, M22 = cos b cos c.
	const double CosB = std::sqrt(M01 * M01 + M11 * M11);
	FEulerZXY E;
	E.X = std::atan2(M21, CosB) * Degrees;
	if (CosB > 1e-12)
	{
		E.Z = std::atan2(-M01, M11) * Degrees;
		E.Y = std::atan2(-M20, M22) * Degrees;
	}
	else
	{
		// Gimbal lock: with c = 0, M00 = cos a and M10 = sin a.
		E.Z = std::atan2(M10, M00) * Degrees;
		E.Y = 0.0;
	}
	return E;
}

std::string BvhText(const FKelBodyData& Body, const FExportOptions& Options)
{
	const FHumanRig Rig(Options.Names);
	const FSampledBody Sampled = SampleBody(Body);
	std::string Out = "HIERARCHY\n";
	std::vector<int32> Order;
	AppendJoint(Out, Rig, 0, 0, Order);
	Out += "MOTION\nFrames: " + std::to_string(Sampled.Frames) + "\nFrame Time: 0.0333333\n";
	Out.reserve(Out.size() + size_t(Sampled.Frames) * (RigJointCount() * 3 + 3) * 12);
	for (int32 F = 0; F < Sampled.Frames; ++F)
	{
		const FRigVec& P = Sampled.HipsPositions[size_t(F)];
		AppendFixed6(Out, P.X);
		Out += ' ';
		AppendFixed6(Out, P.Y);
		Out += ' ';
		AppendFixed6(Out, P.Z);
		for (const int32 Joint : Order)
		{
			const FEulerZXY E = EulerZXY(Sampled.At(F, Joint));
			Out += ' ';
			AppendFixed6(Out, E.Z);
			Out += ' ';
			AppendFixed6(Out, E.X);
			Out += ' ';
			AppendFixed6(Out, E.Y);
		}
		Out += '\n';
	}
	return Out;
}

bool WriteBvh(const FKelBodyData& Body, const std::string& Path, std::string& Error, const FExportOptions& Options)
{
	return WriteTextFile(Path, BvhText(Body, Options), Error);
}
} // namespace KelMotionView

#include "MotionGen.h"

#include "KelMotionFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>

namespace KelMotionGen
{
namespace
{
bool IsIndented(ESpelling S)
{
	return S == ESpelling::Indented || S == ESpelling::IndentedCrlf || S == ESpelling::Blanks2 ||
	       S == ESpelling::Blanks4Crlf;
}

const char* LineBreakOf(ESpelling S)
{
	return S == ESpelling::IndentedCrlf || S == ESpelling::Blanks4Crlf ? "\r\n" : "\n";
}

// What one level of indent is: a tab, or a run of blanks.
struct FIndent
{
	char Char;
	int Width;
};

FIndent IndentOf(ESpelling S)
{
	if (S == ESpelling::Blanks2)
		return {' ', 2};
	if (S == ESpelling::Blanks4Crlf)
		return {' ', 4};
	return {'\t', 1};
}

constexpr double Pi = 3.14159265358979323846;

// The service's bone names, body bones first (the module's naming tables).
const char* ServiceBone(int32_t B)
{
	return B < KelHumanNames::NumDmBody ? KelHumanNames::DmBody[B]
	                                    : KelHumanNames::DmHands[B - KelHumanNames::NumDmBody];
}

// One writer per document: the random source and the text.
class FWriter
{
public:
	explicit FWriter(const FOptions& InOptions) : Options(InOptions), State(InOptions.Seed * 0x9E3779B97F4A7C15ull + 7)
	{
	}

	const FOptions& Options;
	std::string Out;

	uint64_t Next()
	{
		// splitmix64
		uint64_t Z = (State += 0x9E3779B97F4A7C15ull);
		Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
		Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
		return Z ^ (Z >> 31);
	}
	double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
	int32_t Below(int32_t N) { return N <= 0 ? 0 : int32_t(Next() % uint64_t(N)); }
	bool Odd() { return Options.Irregularity > 0.0 && Uniform() < Options.Irregularity; }

	bool Indented() const { return IsIndented(Options.Spelling); }
	void LineBreak()
	{
		Out += LineBreakOf(Options.Spelling);
		const FIndent Indent = IndentOf(Options.Spelling);
		Out.append(size_t(Depth) * size_t(Indent.Width), Indent.Char);
	}
	void Blank()
	{
		if (Indented())
			LineBreak();
		else if (Options.bPretty)
			Out += (Next() & 1) ? "\n  " : " ";
	}
	void Raw(const char* Text)
	{
		if (Options.Spelling == ESpelling::Generator || Text[0] == '\0' || Text[1] != '\0')
		{
			Out += Text;
			return;
		}
		const char C = Text[0];
		if (C == '{' || C == '[')
		{
			Out += C;
			++Depth;
			if (C == '{' && Options.Spelling == ESpelling::Reordered)
				Objects.emplace_back();
			return;
		}
		if (C == '}' || C == ']')
		{
			--Depth;
			if (C == '}' && Options.Spelling == ESpelling::Reordered)
				FlushReversed();
			if (Indented() && Out.back() != '{' && Out.back() != '[')
				LineBreak();
		}
		Out += C;
	}
	void Number(double V)
	{
		if (Options.Spelling == ESpelling::Exponent)
		{
			const int32_t Span = std::max(0, Options.MaxDigits - Options.MinDigits);
			const int32_t Digits = std::max(1, Options.MinDigits + Below(Span + 1));
			char Buffer[48];
			std::snprintf(Buffer, sizeof(Buffer), "%.*e", Digits - 1, V);
			Out += Buffer;
			return;
		}
		if (Options.Spelling == ESpelling::FewDigits)
		{
			char Buffer[400];
			std::snprintf(Buffer, sizeof(Buffer), "%.4f", V);
			std::string Text(Buffer);
			while (Text.size() > 2 && Text.back() == '0' && Text[Text.size() - 2] != '.')
				Text.pop_back();
			Out += Text;
			return;
		}
		const int32_t Span = std::max(0, Options.MaxDigits - Options.MinDigits);
		const int32_t Digits = Options.MinDigits + Below(Span + 1);
		char Buffer[40];
		std::snprintf(Buffer, sizeof(Buffer), "%.*g", Digits, V);
		Out += Buffer;
	}
	void Integer(int64_t V) { Out += std::to_string(V); }
	void String(const std::string& S)
	{
		Out += '"';
		if (Options.Spelling == ESpelling::NonAscii && !S.empty() && uint8_t(S[0]) < 0x80 && S[0] != '\\')
		{
			// The first character as a \u escape of itself.
			char Escape[8];
			std::snprintf(Escape, sizeof(Escape), "\\u%04x", unsigned(uint8_t(S[0])));
			Out += Escape;
			Out.append(S, 1, std::string::npos);
		}
		else
			Out += S;
		Out += '"';
	}
	// A path value: in the non-ASCII spelling with raw UTF-8 (two, three
	// and four bytes) and escapes of non-ASCII characters, a surrogate pair
	// among them.
	std::string Path(const std::string& Name) const
	{
		if (Options.Spelling != ESpelling::NonAscii)
			return "Root/" + Name;
		return "Root/" + Name +
		       " H\xC3\xBC"
		       "fte \xE9\xAA\xA8 \xF0\x9F\xA6\xB4 \\u00e9\\u9aa8\\ud83e\\uddb4";
	}
	// Name in random letter case.
	std::string Variant(const std::string& Name)
	{
		std::string V = Name;
		for (char& C : V)
			if ((Next() & 1) && ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z')))
				C = char(C ^ 0x20);
		return V;
	}
	// A value of an arbitrary kind, where something else is expected.
	void Junk()
	{
		switch (Below(9))
		{
		case 0:
			Raw("\"text\"");
			break;
		case 1:
			Raw("true");
			break;
		case 2:
			Raw("null");
			break;
		case 3:
			Raw("[]");
			break;
		case 4:
			Raw("{}");
			break;
		case 5:
			Raw("[1, \"a\", {\"x\": 2}]");
			break;
		case 6:
			Raw("{\"x\": 1, \"W\": \"b\"}");
			break;
		case 7:
			Raw("-0");
			break;
		default:
			Number(1e39 * (Uniform() - 0.5));
			break;
		}
	}

	// Writes one member: separator, key, value. Irregular documents may drop
	// it, write another kind of value, spell the key in another case or give
	// it twice (a junk value first or last).
	void Member(bool& bFirst, const std::string& Key, const std::function<void()>& Value)
	{
		if (Odd() && Below(3) == 0)
			return;
		const bool bTwice = Odd();
		const bool bJunkLast = bTwice && (Next() & 1);
		if (bTwice && !bJunkLast)
			WriteMember(bFirst, Key, [this] { Junk(); });
		if (Odd() && Below(3) == 0)
			WriteMember(bFirst, Key, [this] { Junk(); });
		else
			WriteMember(bFirst, Key, Value);
		if (bJunkLast)
			WriteMember(bFirst, Key, [this] { Junk(); });
	}

	void WriteMember(bool& bFirst, const std::string& Key, const std::function<void()>& Value)
	{
		if (Options.Spelling == ESpelling::Reordered && !Objects.empty())
		{
			// The member is written apart and placed when its object closes.
			std::string Outside;
			std::swap(Out, Outside);
			String(Key);
			Out += ':';
			Value();
			std::swap(Out, Outside);
			Objects.back().push_back(std::move(Outside));
			return;
		}
		if (!bFirst)
			Out += ',';
		bFirst = false;
		Blank();
		String(Odd() ? Variant(Key) : Key);
		Out += ':';
		if (Indented())
			Out += ' ';
		else
			Blank();
		Value();
	}

	void Separator(bool& bFirst)
	{
		if (!bFirst)
			Out += ',';
		bFirst = false;
		Blank();
	}

private:
	void FlushReversed()
	{
		std::vector<std::string> Members = std::move(Objects.back());
		Objects.pop_back();
		for (size_t I = Members.size(); I-- > 0;)
		{
			if (I + 1 < Members.size())
				Out += ',';
			Out += Members[I];
		}
	}

	uint64_t State;
	int32_t Depth = 0;
	// Reordered: per open object, its members as written.
	std::vector<std::vector<std::string>> Objects;
};

// Smooth motion of one bone: four components, each a sum of a base and a
// slow sine, normalised.
struct FBoneMotion
{
	double Base[4], Amp[4], Freq[4], Phase[4];

	explicit FBoneMotion(FWriter& W)
	{
		for (int32_t K = 0; K < 4; ++K)
		{
			Base[K] = W.Uniform() * 2.0 - 1.0;
			Amp[K] = 0.05 + 0.3 * W.Uniform();
			Freq[K] = 0.2 + 2.0 * W.Uniform();
			Phase[K] = 2.0 * Pi * W.Uniform();
		}
		Base[3] += 1.5; // mostly small turns
	}
	void At(int32_t Frame, double (&Q)[4]) const
	{
		const double T = Frame / 30.0;
		double S = 0.0;
		for (int32_t K = 0; K < 4; ++K)
		{
			Q[K] = Base[K] + Amp[K] * std::sin(Freq[K] * T + Phase[K]);
			S += Q[K] * Q[K];
		}
		S = std::sqrt(S);
		for (double& C : Q)
			C /= S;
	}
};

void HipsAt(int32_t Frame, double (&P)[3])
{
	const double T = Frame / 30.0;
	P[0] = 0.05 * std::sin(0.7 * T);
	P[1] = 0.95 + 0.02 * std::sin(2.1 * T);
	P[2] = 0.004 * T;
}

int32_t NumBones(const FOptions& O)
{
	return std::clamp(O.Bones, 0, KelHumanNames::NumServiceBones);
}

std::vector<FBoneMotion> MakeBones(FWriter& W)
{
	std::vector<FBoneMotion> Bones;
	for (int32_t B = 0; B < NumBones(W.Options); ++B)
		Bones.emplace_back(W);
	return Bones;
}

// A quaternion's numbers; irregular documents sometimes give zeros or
// numbers beyond float range.
void Quaternion(FWriter& W, const double (&Q)[4], double (&Out)[4])
{
	for (int32_t K = 0; K < 4; ++K)
		Out[K] = Q[K];
	if (W.Odd() && W.Below(4) == 0)
		for (double& C : Out)
			C = 0.0;
	else if (W.Odd() && W.Below(4) == 0)
		Out[W.Below(4)] = 1e39;
}

// Frame indices to write, in order: 1..N, irregular ones partly shuffled and
// with repeats.
std::vector<int32_t> FrameOrder(FWriter& W)
{
	std::vector<int32_t> Order;
	for (int32_t F = 0; F < W.Options.Frames; ++F)
	{
		Order.push_back(F);
		if (W.Odd() && W.Below(2) == 0)
			Order.push_back(W.Below(F + 1));
	}
	if (W.Options.Irregularity > 0.0)
		for (size_t I = 1; I < Order.size(); ++I)
			if (W.Odd())
				std::swap(Order[I], Order[size_t(W.Below(int32_t(I)))]);
	return Order;
}

void FrameIndex(FWriter& W, int32_t Frame)
{
	if (W.Odd())
	{
		switch (W.Below(5))
		{
		case 0:
			W.Raw("0");
			return;
		case 1:
			W.Raw("\"3\"");
			return;
		case 2:
			W.Number(Frame + 1.5);
			return;
		case 3:
			W.Raw("-1");
			return;
		default:
			W.Raw("1e300");
			return;
		}
	}
	W.Integer(Frame + 1);
}

// An array of numbers; irregular ones too short, too long, or with an
// element of another kind.
void NumberArray(FWriter& W, const double* Values, int32_t Num)
{
	int32_t Count = Num;
	if (W.Odd())
		Count = W.Below(Num + 3);
	W.Raw("[");
	bool bFirst = true;
	for (int32_t I = 0; I < Count; ++I)
	{
		W.Separator(bFirst);
		if (W.Odd() && W.Below(3) == 0)
			W.Junk();
		else
			W.Number(I < Num ? Values[I] : 0.25 * I);
	}
	W.Raw("]");
}

std::string BodyFrame(FWriter& W, const std::vector<FBoneMotion>& Bones, int32_t Frame)
{
	W.Out.clear();
	bool bFirst = true;
	W.Raw("{");
	W.Member(bFirst, "frameIndex", [&] { FrameIndex(W, Frame); });
	W.Member(bFirst, "pos",
	         [&]
	         {
		         double P[3];
		         HipsAt(Frame, P);
		         bool bPosFirst = true;
		         W.Raw("{");
		         W.Member(bPosFirst, "Hips", [&] { NumberArray(W, P, 3); });
		         W.Raw("}");
	         });
	W.Member(bFirst, "rot",
	         [&]
	         {
		         bool bRotFirst = true;
		         W.Raw("{");
		         for (int32_t B = 0; B < int32_t(Bones.size()); ++B)
		         {
			         double Q[4], Out[4];
			         Bones[size_t(B)].At(Frame, Q);
			         Quaternion(W, Q, Out);
			         W.Member(bRotFirst, ServiceBone(B), [&] { NumberArray(W, Out, 4); });
		         }
		         W.Raw("}");
	         });
	W.Raw("}");
	return W.Out;
}

std::vector<double> FaceValues(int32_t Frame, int32_t Num)
{
	std::vector<double> Values(static_cast<size_t>(Num), 0.0);
	const double T = Frame / 30.0;
	for (int32_t J = 0; J < Num; ++J)
		Values[size_t(J)] = 50.0 + 50.0 * std::sin((0.3 + 0.05 * J) * T + 0.7 * J);
	return Values;
}

// Percent values; irregular ones sometimes outside [0, 100].
void PercentArray(FWriter& W, int32_t Frame, int32_t Num)
{
	std::vector<double> Values = FaceValues(Frame, Num + 10);
	for (double& V : Values)
		if (W.Odd() && W.Below(2) == 0)
			V = (W.Next() & 1) ? -20.0 : 150.0;
	NumberArray(W, Values.data(), Num);
}

std::string FaceFrame(FWriter& W, int32_t Frame)
{
	W.Out.clear();
	bool bFirst = true;
	W.Raw("{");
	W.Member(bFirst, "frameIndex", [&] { FrameIndex(W, Frame); });
	W.Member(bFirst, "bs", [&] { PercentArray(W, Frame, KelMotion::FaceFrameValues); });
	W.Raw("}");
	return W.Out;
}

std::string JoinArray(FWriter& W, const std::vector<std::string>& Items)
{
	std::string Out = "[";
	for (size_t I = 0; I < Items.size(); ++I)
	{
		if (I > 0)
			Out += ',';
		if (W.Indented())
			Out += LineBreakOf(W.Options.Spelling);
		else if (W.Options.bPretty)
			Out += "\n";
		if (W.Odd() && W.Below(4) == 0)
		{
			W.Out.clear();
			W.Junk();
			Out += W.Out;
			Out += ',';
		}
		Out += Items[I];
	}
	Out += "]";
	return Out;
}
} // namespace

const char* SpellingName(ESpelling Spelling)
{
	switch (Spelling)
	{
	case ESpelling::Generator:
		return "generator";
	case ESpelling::Indented:
		return "indented";
	case ESpelling::IndentedCrlf:
		return "crlf";
	case ESpelling::Exponent:
		return "exponent";
	case ESpelling::FewDigits:
		return "few-digits";
	case ESpelling::Reordered:
		return "reordered";
	case ESpelling::Blanks2:
		return "blanks-2";
	case ESpelling::Blanks4Crlf:
		return "blanks-4-crlf";
	case ESpelling::NonAscii:
		return "non-ascii";
	}
	return "?";
}

bool SpellingOf(const std::string& Name, ESpelling& Out)
{
	for (ESpelling S :
	     {ESpelling::Generator, ESpelling::Indented, ESpelling::IndentedCrlf, ESpelling::Exponent, ESpelling::FewDigits,
	      ESpelling::Reordered, ESpelling::Blanks2, ESpelling::Blanks4Crlf, ESpelling::NonAscii})
		if (Name == SpellingName(S))
		{
			Out = S;
			return true;
		}
	return false;
}

const std::vector<std::string>& BoneNames()
{
	static const std::vector<std::string> Names = []
	{
		std::vector<std::string> All;
		for (int32_t B = 0; B < KelHumanNames::NumServiceBones; ++B)
			All.emplace_back(ServiceBone(B));
		return All;
	}();
	return Names;
}

std::vector<std::string> BodyBoneNames()
{
	return std::vector<std::string>(std::begin(KelHumanNames::DmBody), std::end(KelHumanNames::DmBody));
}

std::string BodyWhole(const FOptions& Options)
{
	FWriter W(Options);
	const std::vector<FBoneMotion> Bones = MakeBones(W);
	W.Out.reserve(size_t(Options.Frames) * size_t(Bones.size() + 1) * 84 + 256);
	auto Curves = [&]
	{
		W.Raw("[");
		bool bFirst = true;
		for (int32_t B = 0; B < int32_t(Bones.size()); ++B)
		{
			W.Separator(bFirst);
			if (W.Odd() && W.Below(4) == 0)
			{
				W.Junk();
				continue;
			}
			const int32_t Frames = W.Odd() ? W.Below(Options.Frames + 1) : Options.Frames;
			bool bBoneFirst = true;
			W.Raw("{");
			W.Member(bBoneFirst, "name", [&] { W.String(ServiceBone(B)); });
			W.Member(bBoneFirst, "path", [&] { W.String(W.Path(ServiceBone(B))); });
			W.Member(bBoneFirst, "rotas",
			         [&]
			         {
				         W.Raw("[");
				         bool bRotaFirst = true;
				         for (int32_t F = 0; F < Frames; ++F)
				         {
					         W.Separator(bRotaFirst);
					         if (W.Odd() && W.Below(4) == 0)
					         {
						         W.Junk();
						         continue;
					         }
					         double Q[4], Out[4];
					         Bones[size_t(B)].At(F, Q);
					         Quaternion(W, Q, Out);
					         bool bQuatFirst = true;
					         W.Raw("{");
					         static const char* const Letters[4] = {"x", "y", "z", "w"};
					         for (int32_t K = 0; K < 4; ++K)
						         W.Member(bQuatFirst, Letters[K], [&] { W.Number(Out[K]); });
					         W.Raw("}");
				         }
				         W.Raw("]");
			         });
			W.Raw("}");
		}
		W.Raw("]");
	};
	auto Hips = [&]
	{
		bool bHipsFirst = true;
		W.Raw("{");
		W.Member(bHipsFirst, "name", [&] { W.String("Hips"); });
		W.Member(bHipsFirst, "path", [&] { W.String(W.Path("Hips")); });
		W.Member(bHipsFirst, "pos",
		         [&]
		         {
			         W.Raw("[");
			         bool bPosFirst = true;
			         for (int32_t F = 0; F < Options.Frames; ++F)
			         {
				         W.Separator(bPosFirst);
				         if (W.Odd() && W.Below(4) == 0)
				         {
					         W.Junk();
					         continue;
				         }
				         double P[3];
				         HipsAt(F, P);
				         bool bFirst = true;
				         W.Raw("{");
				         static const char* const Letters[3] = {"x", "y", "z"};
				         for (int32_t K = 0; K < 3; ++K)
					         W.Member(bFirst, Letters[K], [&] { W.Number(P[K]); });
				         W.Raw("}");
			         }
			         W.Raw("]");
		         });
		W.Raw("}");
	};
	bool bFirst = true;
	W.Raw("{");
	const bool bHipsFirst = W.Odd();
	if (bHipsFirst)
		W.Member(bFirst, "Hips", Hips);
	W.Member(bFirst, "totalTime", [&] { W.Number(Options.Frames / 30.0); });
	W.Member(bFirst, "curves", Curves);
	if (!bHipsFirst)
		W.Member(bFirst, "Hips", Hips);
	W.Raw("}");
	return W.Out;
}

std::vector<std::string> BodyFrames(const FOptions& Options)
{
	FWriter W(Options);
	const std::vector<FBoneMotion> Bones = MakeBones(W);
	std::vector<std::string> Frames;
	for (int32_t Frame : FrameOrder(W))
		Frames.push_back(BodyFrame(W, Bones, Frame));
	return Frames;
}

std::string BodyFrameArray(const FOptions& Options)
{
	FWriter W(Options);
	return JoinArray(W, BodyFrames(Options));
}

std::string FaceWhole(const FOptions& Options)
{
	FWriter W(Options);
	W.Out.reserve(size_t(Options.Frames) * size_t(KelHumanNames::NumFaceCurves) * 20 + 16);
	W.Raw("[");
	bool bFirst = true;
	for (int32_t F = 0; F < Options.Frames; ++F)
	{
		W.Separator(bFirst);
		if (W.Odd() && W.Below(4) == 0)
			W.Junk();
		else
			PercentArray(W, F, W.Odd() ? KelHumanNames::NumFaceCurves + 9 : KelHumanNames::NumFaceCurves);
	}
	W.Raw("]");
	return W.Out;
}

std::vector<std::string> FaceFrames(const FOptions& Options)
{
	FWriter W(Options);
	std::vector<std::string> Frames;
	for (int32_t Frame : FrameOrder(W))
		Frames.push_back(FaceFrame(W, Frame));
	return Frames;
}

std::string FaceFrameArray(const FOptions& Options)
{
	FWriter W(Options);
	return JoinArray(W, FaceFrames(Options));
}

std::string FaceControlRig(const FOptions& Options)
{
	FWriter W(Options);
	static const char* const Controls[12] = {"CTRL_L_eye_blink",    "CTRL_R_eye_blink",    "CTRL_L_brow_raiseIn",
	                                         "CTRL_R_brow_raiseIn", "CTRL_C_jaw_open",     "CTRL_L_mouth_smile",
	                                         "CTRL_R_mouth_smile",  "CTRL_C_mouth_funnel", "CTRL_L_cheek_puff",
	                                         "CTRL_R_cheek_puff",   "CTRL_C_tongue_out",   "CTRL_L_nose_wrinkle"};
	const int32_t NumNames = W.Odd() ? W.Below(13) : 12;
	auto Names = [&]
	{
		W.Raw("[");
		bool bFirst = true;
		for (int32_t I = 0; I < NumNames; ++I)
		{
			W.Separator(bFirst);
			if (W.Odd() && W.Below(3) == 0)
				W.Junk();
			else
				W.String(Controls[I]);
		}
		W.Raw("]");
	};
	auto Data = [&]
	{
		W.Raw("[");
		bool bFirst = true;
		for (int32_t F = 0; F < Options.Frames; ++F)
		{
			W.Separator(bFirst);
			std::vector<double> Values = FaceValues(F, 14);
			for (double& V : Values)
				V = V / 100.0 - 0.2;
			NumberArray(W, Values.data(), 12);
		}
		W.Raw("]");
	};
	bool bFirst = true;
	W.Raw("{");
	if (W.Odd())
	{
		W.Member(bFirst, "curve_data", Data);
		W.Member(bFirst, "curve_names", Names);
	}
	else
	{
		W.Member(bFirst, "curve_names", Names);
		W.Member(bFirst, "curve_data", Data);
	}
	W.Raw("}");
	return W.Out;
}
} // namespace KelMotionGen

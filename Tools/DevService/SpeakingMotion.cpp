#include "SpeakingMotion.h"

#include "KelHuman_Skeleton.h"
#include "MotionWriter.h"
#include "WavWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace KelDevMotion
{
namespace
{
constexpr double Pi = 3.14159265358979323846;
constexpr double LeadSeconds = 0.4;
constexpr double RestSeconds = 0.6;
constexpr double HipsHeight = 0.98;

double Radians(double Degrees)
{
	return Degrees * Pi / 180.0;
}

// ---- Quaternions (x, y, z, w), the service's frame ----

struct FQuat
{
	double X = 0.0, Y = 0.0, Z = 0.0, W = 1.0;
};

FQuat operator*(const FQuat& A, const FQuat& B)
{
	return {A.W * B.X + A.X * B.W + A.Y * B.Z - A.Z * B.Y, A.W * B.Y - A.X * B.Z + A.Y * B.W + A.Z * B.X,
	        A.W * B.Z + A.X * B.Y - A.Y * B.X + A.Z * B.W, A.W * B.W - A.X * B.X - A.Y * B.Y - A.Z * B.Z};
}

FQuat Inverse(const FQuat& Q)
{
	return {-Q.X, -Q.Y, -Q.Z, Q.W};
}

// Turns by Degrees about the axis X (0), Y (1) or Z (2).
FQuat About(int Axis, double Degrees)
{
	const double Half = Radians(Degrees) / 2.0;
	FQuat Q{0.0, 0.0, 0.0, std::cos(Half)};
	(Axis == 0 ? Q.X : Axis == 1 ? Q.Y : Q.Z) = std::sin(Half);
	return Q;
}
FQuat Rx(double Degrees)
{
	return About(0, Degrees);
}
FQuat Ry(double Degrees)
{
	return About(1, Degrees);
}
FQuat Rz(double Degrees)
{
	return About(2, Degrees);
}

// ---- Deterministic randomness from the text ----

struct FRandom
{
	uint64_t State;
	explicit FRandom(std::string_view Text) : State(1469598103934665603ull)
	{
		for (const char C : Text)
			State = (State ^ uint8_t(C)) * 1099511628211ull;
		State |= 1;
	}
	// In [0, 1).
	double Next()
	{
		State ^= State << 13;
		State ^= State >> 7;
		State ^= State << 17;
		return double(State >> 11) / double(uint64_t(1) << 53);
	}
	double Between(double Low, double High) { return Low + (High - Low) * Next(); }
};

// ---- The text as it is spoken ----

enum class ESound : uint8_t
{
	Vowel,
	Rounded, // o, u, w: a vowel with rounded lips
	Consonant,
	Blank,
	Pause,
	SentenceEnd,
};

struct FSound
{
	ESound Kind;
	double Start, Seconds;
	bool bWordStart;
};

double SecondsOf(ESound Kind)
{
	switch (Kind)
	{
	case ESound::Blank:
		return 0.05;
	case ESound::Pause:
		return 0.25;
	case ESound::SentenceEnd:
		return 0.4;
	default:
		return 0.07;
	}
}

ESound Classify(unsigned char C)
{
	const char L = char(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
	if (L == 'o' || L == 'u' || L == 'w')
		return ESound::Rounded;
	if (L == 'a' || L == 'e' || L == 'i' || L == 'y')
		return ESound::Vowel;
	if ((L >= 'a' && L <= 'z') || (L >= '0' && L <= '9'))
		return ESound::Consonant;
	if (C >= 0x80) // a character beyond ASCII: a syllable of its own
		return ESound::Vowel;
	if (L == '.' || L == '!' || L == '?')
		return ESound::SentenceEnd;
	if (L == ',' || L == ';' || L == ':' || L == '-' || L == '(' || L == ')')
		return ESound::Pause;
	return ESound::Blank;
}

std::vector<FSound> Timeline(std::string_view Text)
{
	std::vector<FSound> Sounds;
	double Time = LeadSeconds;
	bool bInWord = false;
	for (const char Ch : Text)
	{
		const unsigned char C = static_cast<unsigned char>(Ch);
		if ((C & 0xC0) == 0x80) // a continuation byte: part of the character before
			continue;
		const ESound Kind = Classify(C);
		const bool bLetter = Kind == ESound::Vowel || Kind == ESound::Rounded || Kind == ESound::Consonant;
		Sounds.push_back({Kind, Time, SecondsOf(Kind), bLetter && !bInWord});
		bInWord = bLetter;
		Time += SecondsOf(Kind);
	}
	return Sounds;
}

double SpokenSeconds(const std::vector<FSound>& Sounds)
{
	return Sounds.empty() ? LeadSeconds : Sounds.back().Start + Sounds.back().Seconds;
}

// Zero-phase smoothing of a per-frame signal (one pole, forward and back).
void Smooth(std::vector<double>& Values, double Seconds)
{
	const double A = std::exp(-1.0 / (Seconds * FramesPerSecond));
	for (size_t I = 1; I < Values.size(); ++I)
		Values[I] = A * Values[I - 1] + (1.0 - A) * Values[I];
	for (size_t I = Values.size(); I-- > 1;)
		Values[I - 1] = A * Values[I] + (1.0 - A) * Values[I - 1];
}

// Raised-cosine bump over [Start, Start + Seconds]: 0 outside, 1 mid-way.
double Bump(double T, double Start, double Seconds)
{
	const double U = (T - Start) / Seconds;
	return U <= 0.0 || U >= 1.0 ? 0.0 : 0.5 - 0.5 * std::cos(2.0 * Pi * U);
}

struct FGesture
{
	double Start, Seconds, Left, Right;
};

// What drives the motion, per frame.
struct FDrive
{
	int32_t Frames = 0;
	std::vector<double> Open;   // jaw opening, 0 to 1
	std::vector<double> Round;  // lip rounding, 0 to 1
	std::vector<double> Speech; // speaking (1) or silent (0), smoothed
	std::vector<double> Noise;  // consonant hiss, 0 to 1
	std::vector<double> GestureL, GestureR;
	std::vector<double> BlinkAt; // blink start times
	double Phase[6] = {};        // phases of the idle movements
};

FDrive Drive(std::string_view Text)
{
	FDrive D;
	const std::vector<FSound> Sounds = Timeline(Text);
	D.Frames = FramesForText(Text);
	const size_t N = size_t(D.Frames);
	D.Open.assign(N, 0.0);
	D.Round.assign(N, 0.0);
	D.Speech.assign(N, 0.0);
	D.Noise.assign(N, 0.0);
	D.GestureL.assign(N, 0.0);
	D.GestureR.assign(N, 0.0);
	FRandom Random(Text);
	for (double& P : D.Phase)
		P = Random.Between(0.0, 2.0 * Pi);

	size_t At = 0;
	for (size_t J = 0; J < N; ++J)
	{
		const double T = double(J) / FramesPerSecond;
		while (At < Sounds.size() && Sounds[At].Start + Sounds[At].Seconds <= T)
			++At;
		if (At >= Sounds.size() || Sounds[At].Start > T)
			continue;
		switch (Sounds[At].Kind)
		{
		case ESound::Vowel:
			D.Open[J] = 1.0;
			D.Speech[J] = 1.0;
			break;
		case ESound::Rounded:
			D.Open[J] = 0.7;
			D.Round[J] = 1.0;
			D.Speech[J] = 1.0;
			break;
		case ESound::Consonant:
			D.Open[J] = 0.3;
			D.Noise[J] = 1.0;
			D.Speech[J] = 1.0;
			break;
		case ESound::Blank:
			D.Speech[J] = 1.0;
			break;
		default:
			break;
		}
	}
	Smooth(D.Open, 0.03);
	Smooth(D.Round, 0.05);
	Smooth(D.Noise, 0.02);
	Smooth(D.Speech, 0.3);

	// Gestures start with words, while speaking, one at a time.
	std::vector<FGesture> Gestures;
	double Free = LeadSeconds + 0.2;
	const double SpeechEnd = SpokenSeconds(Sounds);
	for (const FSound& S : Sounds)
		if (S.bWordStart && S.Start >= Free && S.Start < SpeechEnd - 0.3 && Random.Next() < 0.6)
		{
			const double Seconds = Random.Between(1.1, 1.6);
			const double Which = Random.Next();
			const double Size = Random.Between(0.6, 1.0);
			Gestures.push_back({S.Start, Seconds, Which < 0.6 ? Size : 0.0, Which >= 0.35 ? Size : 0.0});
			Free = S.Start + Seconds + Random.Between(0.2, 0.8);
		}
	for (size_t J = 0; J < N; ++J)
	{
		const double T = double(J) / FramesPerSecond;
		for (const FGesture& G : Gestures)
		{
			D.GestureL[J] = std::max(D.GestureL[J], G.Left * Bump(T, G.Start, G.Seconds));
			D.GestureR[J] = std::max(D.GestureR[J], G.Right * Bump(T, G.Start, G.Seconds));
		}
	}

	for (double T = Random.Between(0.6, 1.6); T < double(D.Frames) / FramesPerSecond; T += Random.Between(2.4, 4.8))
		D.BlinkAt.push_back(T);
	return D;
}

// ---- The body ----

// The local rotations of one frame, by service bone name.
std::map<std::string, FQuat> Pose(const FDrive& D, int32_t J, double& HipsX, double& HipsY, double& HipsZ)
{
	const double T = double(J) / FramesPerSecond;
	const double* P = D.Phase;
	const double Breath = std::sin(2.0 * Pi * T / 4.2 + P[0]);
	const double Sway = std::sin(2.0 * Pi * T / 7.0 + P[1]);
	const double Speech = D.Speech[size_t(J)];
	const double GL = D.GestureL[size_t(J)], GR = D.GestureR[size_t(J)];
	const double Gesture = std::max(GL, GR);
	// A nod follows the loudness, slowed down.
	const double Nod = Speech * (0.5 + 0.5 * std::sin(2.0 * Pi * T / 1.3 + P[2]));

	std::map<std::string, FQuat> R;
	// Root: the weight shifts from foot to foot; the pelvis turns a little.
	HipsX = 0.012 * Sway;
	HipsY = HipsHeight - 0.004 + 0.002 * Breath;
	HipsZ = 0.004 * std::sin(2.0 * Pi * T / 9.0 + P[3]);
	const FQuat Hips = Ry(2.0 * std::sin(2.0 * Pi * T / 6.3 + P[4])) * Rz(1.2 * Sway);
	R["Hips"] = Hips;

	// Legs: the feet stay where they are, flat; the knees a little bent.
	for (const double Side : {-1.0, 1.0})
	{
		const std::string Name = Side < 0 ? "Left" : "Right";
		const double Knee = 4.0 + 1.5 * Side * Sway;
		const double Lean = std::asin(std::clamp(-HipsX / 0.91, -0.2, 0.2)) * 180.0 / Pi;
		const FQuat Thigh = Rz(Lean) * Rx(-Knee / 2.0);
		R[Name + "UpLeg"] = Inverse(Hips) * Thigh;
		R[Name + "Leg"] = Rx(Knee);
		R[Name + "Foot"] = Rx(-Knee / 2.0) * Rz(-Lean);
		R[Name + "ToeBase"] = FQuat{};
	}

	// Spine: breathing, a lean into the gestures, a turn towards the busier hand.
	const double Turn = 3.0 * (GR - GL);
	R["Spine"] = Rx(1.0 * Breath + 2.0 * Gesture) * Ry(Turn / 3.0) * Rz(-0.8 * Sway);
	R["Spine1"] = Rx(0.8 * Breath + 1.0 * Gesture) * Ry(Turn / 3.0);
	R["Spine2"] = Rx(0.6 * Breath) * Ry(Turn / 3.0);
	// Neck and head: looking about, nodding with the speech.
	R["Neck"] = Rx(2.0 * Nod - 0.5 * Breath);
	R["Head"] = Rx(3.0 * Nod + 1.0 * std::sin(2.0 * Pi * T / 3.3 + P[5])) *
	            Ry(6.0 * std::sin(2.0 * Pi * T / 6.1 + P[2]) - Turn) * Rz(2.0 * std::sin(2.0 * Pi * T / 5.3 + P[3]));

	// Arms: hanging, elbows soft; a gesture raises the upper arm forward,
	// bends the elbow and turns the hand. The right side mirrors the left:
	// turns about Y and Z change sign, turns about X do not.
	for (const double Side : {-1.0, 1.0})
	{
		const std::string Name = Side < 0 ? "Left" : "Right";
		const double M = -Side; // +1 on the left
		const double G = Side < 0 ? GL : GR;
		const double Idle = std::sin(2.0 * Pi * T / 4.2 + P[0] + (Side < 0 ? 0.0 : 1.0));
		R[Name + "Shoulder"] = Rz(M * 2.0 * G);
		R[Name + "Arm"] = Rx(-(8.0 + 32.0 * G + 1.5 * Idle)) * Rz(M * (76.0 - 12.0 * G));
		R[Name + "ForeArm"] = Ry(M * (12.0 + 62.0 * G + 4.0 * G * std::sin(2.0 * Pi * T * 2.2)));
		R[Name + "Hand"] = Rx(M * 25.0 * G) * Rz(M * (6.0 - 4.0 * G));
		static const char* const Fingers[] = {"Thumb", "Index", "Middle", "Ring", "Pinky"};
		for (const char* Finger : Fingers)
		{
			const bool bThumb = Finger[0] == 'T';
			const double Curl[3] = {bThumb ? 6.0 : 14.0 - 8.0 * G, bThumb ? 8.0 : 20.0 - 10.0 * G,
			                        bThumb ? 6.0 : 12.0 - 6.0 * G};
			for (int Joint = 0; Joint < 3; ++Joint)
				R[Name + "Hand" + Finger + std::to_string(Joint + 1)] = Rz(M * Curl[Joint]);
		}
	}
	return R;
}

std::string BodyDocument(const FDrive& D)
{
	const KelHuman_Skeleton Skeleton;
	KelMotionGen::FBodyMotion Motion;
	Motion.TotalTime = double(D.Frames) / FramesPerSecond;
	for (const TArray<FString>* Table : {&Skeleton.dmBody, &Skeleton.dmHands})
		for (const FString& Name : *Table)
			Motion.Curves.push_back({Name.ToUtf8(), Name.ToUtf8(), {}});

	for (int32_t J = 0; J < D.Frames; ++J)
	{
		double X = 0.0, Y = 0.0, Z = 0.0;
		const std::map<std::string, FQuat> R = Pose(D, J, X, Y, Z);
		for (KelMotionGen::FBoneCurve& Curve : Motion.Curves)
		{
			const auto It = R.find(Curve.Name);
			const FQuat Q = It == R.end() ? FQuat{} : It->second;
			Curve.Rotations.push_back({Q.X, Q.Y, Q.Z, Q.W});
		}
		Motion.RootPositions.push_back({X, Y, Z});
	}
	return KelMotionGen::WriteBodyWhole(Motion, 6);
}

// ---- The face ----

std::string FaceDocument(const FDrive& D)
{
	const KelHuman_Skeleton Skeleton;
	std::map<std::string, int> Slot;
	for (int32 I = 0; I < Skeleton.faceCurveNames.Num(); ++I)
		Slot[Skeleton.faceCurveNames[I].ToUtf8()] = I;
	const size_t Curves = size_t(Skeleton.faceCurveNames.Num());

	std::vector<std::vector<double>> Frames(size_t(D.Frames), std::vector<double>(Curves, 0.0));
	for (int32_t J = 0; J < D.Frames; ++J)
	{
		const double T = double(J) / FramesPerSecond;
		const size_t F = size_t(J);
		std::vector<double>& V = Frames[F];
		auto Set = [&](const char* Name, double Percent)
		{
			if (const auto It = Slot.find(Name); It != Slot.end())
				V[size_t(It->second)] = std::clamp(Percent, 0.0, 100.0);
		};
		double Blink = 0.0;
		for (const double At : D.BlinkAt)
			Blink = std::max(Blink, Bump(T, At, 0.22));
		const double Smile = 14.0 + 6.0 * std::sin(2.0 * Pi * T / 5.0 + D.Phase[1]);
		const double Gesture = std::max(D.GestureL[F], D.GestureR[F]);
		const double Gaze = std::sin(2.0 * Pi * T / 6.1 + D.Phase[2]);
		Set("JawOpen", 3.0 + 42.0 * D.Open[F]);
		Set("MouthFunnel", 30.0 * D.Round[F]);
		Set("MouthPucker", 22.0 * D.Round[F]);
		Set("MouthClose", 6.0 * (1.0 - D.Speech[F]));
		Set("MouthStretchLeft", 10.0 * D.Open[F] * (1.0 - D.Round[F]));
		Set("MouthStretchRight", 10.0 * D.Open[F] * (1.0 - D.Round[F]));
		Set("MouthSmileLeft", Smile);
		Set("MouthSmileRight", Smile);
		Set("CheekSquintLeft", Smile / 2.0);
		Set("CheekSquintRight", Smile / 2.0);
		Set("EyeBlinkLeft", 100.0 * Blink);
		Set("EyeBlinkRight", 100.0 * Blink);
		Set("EyeSquintLeft", Smile / 3.0);
		Set("EyeSquintRight", Smile / 3.0);
		// The eyes lead the head's turn a little.
		Set("EyeLookOutLeft", 12.0 * std::max(0.0, -Gaze));
		Set("EyeLookInRight", 12.0 * std::max(0.0, -Gaze));
		Set("EyeLookInLeft", 12.0 * std::max(0.0, Gaze));
		Set("EyeLookOutRight", 12.0 * std::max(0.0, Gaze));
		Set("BrowInnerUp", 8.0 + 25.0 * Gesture);
		Set("BrowOuterUpLeft", 18.0 * Gesture);
		Set("BrowOuterUpRight", 18.0 * Gesture);
	}
	return KelMotionGen::WriteFaceWhole(Frames, 2);
}

// ---- The audio ----

std::string AudioFile(const FDrive& D)
{
	const uint32_t Samples = uint32_t(int64_t(D.Frames) * AudioSampleRate / FramesPerSecond);
	std::vector<int16_t> Pcm(Samples);

	uint64_t Hiss = 0x9E3779B97F4A7C15ull;
	double Phase = 0.0;
	for (uint32_t I = 0; I < Samples; ++I)
	{
		const double T = double(I) / AudioSampleRate;
		const double Frame = T * FramesPerSecond;
		const size_t F0 = std::min(size_t(Frame), size_t(D.Frames - 1));
		const size_t F1 = std::min(F0 + 1, size_t(D.Frames - 1));
		const double U = Frame - double(F0);
		auto At = [&](const std::vector<double>& S) { return S[F0] * (1.0 - U) + S[F1] * U; };
		const double Loud = std::min(1.0, At(D.Open) * At(D.Speech) * 1.2);
		const double Pitch = 125.0 + 18.0 * std::sin(2.0 * Pi * T / 1.7 + D.Phase[4]);
		Phase += 2.0 * Pi * Pitch / AudioSampleRate;
		double Voice = 0.0;
		for (int K = 1; K <= 6; ++K)
			Voice += std::sin(double(K) * Phase) / double(K);
		Hiss ^= Hiss << 13;
		Hiss ^= Hiss >> 7;
		Hiss ^= Hiss << 17;
		const double Noise = (double(Hiss >> 11) / double(uint64_t(1) << 53) - 0.5) * At(D.Noise) * At(D.Speech);
		const double Value = std::clamp(5200.0 * Loud * Voice + 3000.0 * Noise, -32767.0, 32767.0);
		Pcm[I] = int16_t(std::lround(Value));
	}
	return KelMotionGen::PcmWav(AudioSampleRate, Pcm);
}
} // namespace

int32_t FramesForText(std::string_view Text)
{
	const double Seconds = std::clamp(SpokenSeconds(Timeline(Text)) + RestSeconds, 1.0, 300.0);
	const int32_t Frames = int32_t(std::ceil(Seconds * FramesPerSecond - 1e-9));
	return (Frames + 2) / 3 * 3;
}

FSpeakingMotion MakeSpeakingMotion(std::string_view Text)
{
	const FDrive D = Drive(Text);
	FSpeakingMotion Motion;
	Motion.Frames = D.Frames;
	Motion.Body = BodyDocument(D);
	Motion.Face = FaceDocument(D);
	Motion.Audio = AudioFile(D);
	return Motion;
}
} // namespace KelDevMotion

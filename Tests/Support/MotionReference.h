// The motion document parsers written literally against the engine's JSON
// object model (FJsonSerializer into FJsonObject, then Get*Field), step by
// step, for tests, benchmarks and fuzzers to hold the module's vectorised
// path against. Header only: include it where the module is linked.
//
// The same choices as the module's path where a document breaks the
// expected shape (see KelMotionParse.h): non-object elements read as empty
// objects, frame index 0 is ignored, short position or rotation arrays add
// nothing, non-finite rotations are the identity and non-finite positions
// and control values 0.
//
// FReferenceStreams holds its own accumulations of the streamed forms, so a
// test can run the module's streams and the reference's side by side.
//
// DescribeDifference(A, B) compares two records field by field, numbers
// bit for bit (so +0 and -0 differ), ignoring id; it returns "" when they
// are equal, else a description of the first difference.
#pragma once

#include "CoreMinimal.h"
#include "Json.h"
#include "KelBodyData.h"
#include "KelDM_CoordinateTools.h"
#include "KelFaceData.h"
#include "KelHuman_Skeleton.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace KelMotionReference
{
constexpr double FrameSeconds = 0.03333333333333333;
constexpr float KeyTolerance = 0.0001f;
constexpr double MinSquaredSize = double(1e-8f);

inline bool ParseObject(const FString& Text, TSharedPtr<FJsonObject>& Out)
{
	return FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Out) && Out.IsValid();
}

inline bool ParseArray(const FString& Text, TArray<TSharedPtr<FJsonValue>>& Out)
{
	return FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Out);
}

// A value as an object; anything else as an object with no members.
inline const FJsonObject& ObjectOrEmpty(const TSharedPtr<FJsonValue>& Value)
{
	static const FJsonObject Empty;
	if (Value.IsValid() && Value->Type == EJson::Object && Value->AsObject().IsValid())
		return *Value->AsObject();
	return Empty;
}

inline FQuat4d Rotation(float X, float Y, float Z, float W)
{
	if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z) || !std::isfinite(W))
		return FQuat4d::Identity;
	const FQuat4d Q = KelDM_CoordinateTools::ConvertUnityRot(X, Y, Z, W);
	const double S = Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W;
	if (S >= MinSquaredSize)
	{
		const double Root = std::sqrt(S);
		return FQuat4d(Q.X / Root, Q.Y / Root, Q.Z / Root, Q.W / Root);
	}
	return FQuat4d::Identity;
}

inline FVector Position(float X, float Y, float Z)
{
	const FVector P = KelDM_CoordinateTools::ConvertUnityPos(X, Y, Z);
	auto Finite = [](double V) { return std::isfinite(V) ? V : 0.0; };
	return FVector(Finite(P.X), Finite(P.Y), Finite(P.Z));
}

// ---- Body, whole form ----

inline bool BodyWhole(const FString& jsonStr, FKelBodyData& R, bool bInitPos)
{
	if (jsonStr.IsEmpty())
		return false;
	TSharedPtr<FJsonObject> Root;
	if (!ParseObject(jsonStr, Root))
		return false;
	R.totalTime = float(Root->GetNumberField(TEXT("totalTime")));
	for (const TSharedPtr<FJsonValue>& CurveValue : Root->GetArrayField(TEXT("curves")))
	{
		const FJsonObject& Bone = ObjectOrEmpty(CurveValue);
		const FString Name = Bone.GetStringField(TEXT("name"));
		TArray<FQuat4d> L;
		FKelQuatCurve C;
		const TArray<TSharedPtr<FJsonValue>>& Rotas = Bone.GetArrayField(TEXT("rotas"));
		for (int32 J = 0; J < Rotas.Num(); ++J)
		{
			const FJsonObject& Rota = ObjectOrEmpty(Rotas[J]);
			const FQuat4d Q = Rotation(float(Rota.GetNumberField(TEXT("x"))), float(Rota.GetNumberField(TEXT("y"))),
			                           float(Rota.GetNumberField(TEXT("z"))), float(Rota.GetNumberField(TEXT("w"))));
			L.Add(Q);
			C.UpdateOrAddKey(float(double(J) * FrameSeconds), Q, KeyTolerance);
		}
		R.names.Add(Name);
		R.frameRotations.Add(L);
		R.curves.Add(C);
	}
	const TSharedPtr<FJsonObject>& Hips = Root->GetObjectField(TEXT("Hips"));
	if (Hips.IsValid())
	{
		const TArray<TSharedPtr<FJsonValue>>& Pos = Hips->GetArrayField(TEXT("pos"));
		for (int32 J = 0; J < Pos.Num(); ++J)
		{
			const FJsonObject& P = ObjectOrEmpty(Pos[J]);
			const FVector V = Position(float(P.GetNumberField(TEXT("x"))), float(P.GetNumberField(TEXT("y"))),
			                           float(P.GetNumberField(TEXT("z"))));
			if (bInitPos && J == 0)
				R.hipsInitPos = V;
			R.hipsPosCurve.UpdateOrAddKey(V, float(double(J) * FrameSeconds));
		}
	}
	return true;
}

inline void ParseJsonToBodydata(const FString& jsonStr, FKelBodyData& bodyData)
{
	FKelBodyData R;
	if (BodyWhole(jsonStr, R, true))
		bodyData = R;
}

inline void ParseJsonToBodydataRecommend(const FString& jsonStr, FKelBodyData& bodyData, float& totalTime)
{
	FKelBodyData R;
	if (!BodyWhole(jsonStr, R, false))
		return;
	bodyData = R;
	totalTime = R.totalTime;
}

// ---- Body, frame form ----

struct FBodyAccumulation
{
	double TotalTime = 0.0;
	TArray<FString> Names;
	TMap<FString, FKelQuatCurve> Curves;
	TMap<FString, TArray<FQuat4d>> Rotations;
	FVectorCurve HipsPosCurve;
};

inline void AddBodyFrame(const FJsonObject& D, const TArray<FString>& S, FBodyAccumulation& A)
{
	uint64 F = 0;
	if (!D.TryGetNumberField(TEXT("frameIndex"), F) || F == 0)
		return;
	const double T = double(F - 1) * FrameSeconds;
	const float Tf = float(T);
	const TSharedPtr<FJsonObject>& Pos = D.GetObjectField(TEXT("pos"));
	if (Pos.IsValid())
	{
		const TArray<TSharedPtr<FJsonValue>>* Hips = nullptr;
		if (Pos->TryGetArrayField(TEXT("Hips"), Hips) && Hips->Num() >= 3)
			A.HipsPosCurve.UpdateOrAddKey(
			    Position(float((*Hips)[0]->AsNumber()), float((*Hips)[1]->AsNumber()), float((*Hips)[2]->AsNumber())),
			    Tf);
	}
	const TSharedPtr<FJsonObject>& Rot = D.GetObjectField(TEXT("rot"));
	for (const FString& N : S)
	{
		if (!A.Names.ContainsByPredicate([&](const FString& Name) { return Name.Equals(N, ESearchCase::IgnoreCase); }))
			A.Names.Add(N);
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (!Rot.IsValid() || !Rot->TryGetArrayField(N, Values) || Values->Num() < 4)
			continue;
		const FQuat4d Q = Rotation(float((*Values)[0]->AsNumber()), float((*Values)[1]->AsNumber()),
		                           float((*Values)[2]->AsNumber()), float((*Values)[3]->AsNumber()));
		if (FKelQuatCurve* Curve = A.Curves.Find(N))
			Curve->UpdateOrAddKey(Tf, Q, KeyTolerance);
		else
		{
			FKelQuatCurve NewCurve;
			NewCurve.Keys.Add(FKelQuatCurveKey(Tf, Q));
			A.Curves.Add(N, NewCurve);
		}
		if (T > A.TotalTime)
			A.TotalTime = T;
		if (TArray<FQuat4d>* List = A.Rotations.Find(N))
			List->Add(Q);
		else
			A.Rotations.Add(N, TArray<FQuat4d>{Q});
	}
}

inline void BuildBody(const FBodyAccumulation& A, FKelBodyData& outBodyData, float& outTotalTime)
{
	FKelBodyData R;
	for (const FString& N : A.Names)
	{
		R.names.Add(N);
		const TArray<FQuat4d>* List = A.Rotations.Find(N);
		R.frameRotations.Add(List ? *List : TArray<FQuat4d>());
		const FKelQuatCurve* Curve = A.Curves.Find(N);
		R.curves.Add(Curve ? *Curve : FKelQuatCurve());
	}
	R.hipsPosCurve = A.HipsPosCurve;
	R.totalTime = float(A.TotalTime);
	outBodyData = R;
	outTotalTime = R.totalTime;
}

inline void ParseJsonToBodydataV2Response(const FString& jsonStr, const TArray<FString>& S, FKelBodyData& outBodyData,
                                          float& outTotalTime)
{
	if (jsonStr.IsEmpty())
		return;
	FBodyAccumulation A;
	TArray<TSharedPtr<FJsonValue>> Frames;
	if (ParseArray(jsonStr, Frames))
		for (const TSharedPtr<FJsonValue>& Frame : Frames)
			if (Frame.IsValid() && Frame->Type == EJson::Object)
				AddBodyFrame(*Frame->AsObject(), S, A);
	BuildBody(A, outBodyData, outTotalTime);
}

// ---- Face ----

inline float WholeWeight(double V)
{
	float W = float(V) * 0.01f;
	if (!(W >= 0.0f))
		W = 0.0f;
	else if (W >= 1.0f)
		W = 1.0f;
	return W;
}

inline float FrameWeight(double V)
{
	const double D = V * 0.01;
	const double W = D >= 0.0 ? FMath::Min(D, 1.0) : 0.0;
	return float(W);
}

inline void AddFaceSlots(FKelFaceData& R, int32 Slots)
{
	for (int32 I = 0; I < Slots; ++I)
	{
		R.frameValues.Add(TArray<float>());
		R.curves.Add(FFloatCurve());
	}
}

inline bool FaceWhole(const FString& jsonStr, FKelFaceData& R, bool bNames)
{
	if (jsonStr.IsEmpty())
		return false;
	TArray<TSharedPtr<FJsonValue>> Frames;
	if (!ParseArray(jsonStr, Frames))
		return false;
	if (bNames)
		R.names.Append(KelHuman_Skeleton().faceCurveNames);
	AddFaceSlots(R, 51);
	R.totalTime = float(double(Frames.Num()) * FrameSeconds);
	for (int32 F = 0; F < Frames.Num(); ++F)
	{
		const float T = float(double(F) * FrameSeconds);
		const TArray<TSharedPtr<FJsonValue>>& Values = Frames[F]->AsArray();
		for (int32 J = 0; J < Values.Num() && J < 51; ++J)
		{
			const float W = WholeWeight(Values[J]->AsNumber());
			R.frameValues[J].Add(W);
			R.curves[J].UpdateOrAddKey(W, T);
		}
	}
	return true;
}

inline void ParseJsonToFacedata(const FString& jsonStr, FKelFaceData& faceData)
{
	FKelFaceData R;
	if (FaceWhole(jsonStr, R, true))
		faceData = R;
}

inline void ParseJsonToFacedataRecommend(const FString& jsonStr, FKelFaceData& faceData, float& totalTime)
{
	FKelFaceData R;
	if (!FaceWhole(jsonStr, R, false))
		return;
	faceData = R;
	totalTime = R.totalTime;
}

// Adds one frame document to slots; false when it has no usable index.
inline bool AddFaceFrame(const FJsonObject& D, TArray<TArray<float>>& Values, TArray<FFloatCurve>& Curves, double& T)
{
	uint64 F = 0;
	if (!D.TryGetNumberField(TEXT("frameIndex"), F) || F == 0)
		return false;
	T = double(F - 1) * FrameSeconds;
	const float Tf = float(T);
	const TArray<TSharedPtr<FJsonValue>>& Bs = D.GetArrayField(TEXT("bs"));
	for (int32 I = 0; I < Bs.Num() && I < Values.Num(); ++I)
	{
		const float W = FrameWeight(Bs[I]->AsNumber());
		Values[I].Add(W);
		Curves[I].UpdateOrAddKey(W, Tf);
	}
	return true;
}

inline void ParseJsonToFacedataV2Response(const FString& jsonStr, FKelFaceData& outBodyData, float& outTotalTime)
{
	if (jsonStr.IsEmpty())
		return;
	FKelFaceData R;
	AddFaceSlots(R, 51);
	float F = 0.0f;
	TArray<TSharedPtr<FJsonValue>> Frames;
	if (ParseArray(jsonStr, Frames))
	{
		for (const TSharedPtr<FJsonValue>& Frame : Frames)
		{
			if (!Frame.IsValid() || Frame->Type != EJson::Object)
				continue;
			double T = 0.0;
			if (AddFaceFrame(*Frame->AsObject(), R.frameValues, R.curves, T))
				F = float(FMath::Max(double(F), T));
		}
	}
	R.totalTime = F;
	outTotalTime = F;
	outBodyData = R;
}

inline void ParseJsonToFaceControlRigData(const FString& jsonStr, FKelFaceData& faceData)
{
	if (jsonStr.IsEmpty())
		return;
	TSharedPtr<FJsonObject> Root;
	if (!ParseObject(jsonStr, Root))
		return;
	FKelFaceData R;
	for (const TSharedPtr<FJsonValue>& Name : Root->GetArrayField(TEXT("curve_names")))
	{
		R.names.Add(Name->AsString());
		R.frameValues.Add(TArray<float>());
		R.curves.Add(FFloatCurve());
	}
	const TArray<TSharedPtr<FJsonValue>>& Data = Root->GetArrayField(TEXT("curve_data"));
	for (int32 F = 0; F < Data.Num(); ++F)
	{
		const float T = float(double(F) * FrameSeconds);
		const TArray<TSharedPtr<FJsonValue>>& Values = Data[F]->AsArray();
		for (int32 J = 0; J < Values.Num() && J < R.names.Num(); ++J)
		{
			const float V = float(Values[J]->AsNumber());
			const float Value = std::isfinite(V) ? V : 0.0f;
			R.frameValues[J].Add(Value);
			R.curves[J].UpdateOrAddKey(Value, T);
		}
	}
	R.totalTime = float(double(Data.Num()) * FrameSeconds);
	faceData = R;
}

// ---- The streamed forms, with accumulations of their own ----

struct FReferenceStreams
{
	FBodyAccumulation Body;
	TArray<TArray<float>> FaceValues;
	TArray<FFloatCurve> FaceCurves;
	double FaceTotalTime = 0.0;

	void BeginParseJsonToBodydataV2() { Body = FBodyAccumulation(); }
	void ParseJsonToBodydataV2(const FString& jsonStr, const TArray<FString>& S)
	{
		TSharedPtr<FJsonObject> D;
		if (!jsonStr.IsEmpty() && ParseObject(jsonStr, D))
			AddBodyFrame(*D, S, Body);
	}
	void EndParseJsonToBodydataV2(FKelBodyData& outBodyData, float& outTotalTime)
	{
		BuildBody(Body, outBodyData, outTotalTime);
	}

	void BeginParseJsonToFacedataV2()
	{
		FaceValues.Empty();
		FaceCurves.Empty();
		for (int32 I = 0; I < 52; ++I)
		{
			FaceValues.Add(TArray<float>());
			FaceCurves.Add(FFloatCurve());
		}
		FaceTotalTime = 0.0;
	}
	void ParseJsonToFacedataV2(const FString& jsonStr)
	{
		TSharedPtr<FJsonObject> D;
		if (jsonStr.IsEmpty() || !ParseObject(jsonStr, D))
			return;
		double T = 0.0;
		if (AddFaceFrame(*D, FaceValues, FaceCurves, T) && T > FaceTotalTime)
			FaceTotalTime = T;
	}
	void EndParseJsonToFacedataV2(FKelFaceData& outBodyData, float& outTotalTime)
	{
		FKelFaceData R;
		R.curves = FaceCurves;
		R.frameValues = FaceValues;
		R.totalTime = float(FaceTotalTime);
		outTotalTime = R.totalTime;
		outBodyData = R;
	}
};

// ---- Comparison ----

namespace Detail
{
template <typename T> bool Same(T A, T B)
{
	return std::memcmp(&A, &B, sizeof(T)) == 0;
}
inline std::string Num(double V)
{
	char Buffer[64];
	std::snprintf(Buffer, sizeof(Buffer), "%.17g", V);
	return Buffer;
}
inline bool SameQuat(const FQuat4d& A, const FQuat4d& B)
{
	return Same(A.X, B.X) && Same(A.Y, B.Y) && Same(A.Z, B.Z) && Same(A.W, B.W);
}
inline std::string QuatText(const FQuat4d& Q)
{
	return "(" + Num(Q.X) + ", " + Num(Q.Y) + ", " + Num(Q.Z) + ", " + Num(Q.W) + ")";
}
inline std::string CompareRich(const FRichCurve& A, const FRichCurve& B, const std::string& What)
{
	if (A.Keys.Num() != B.Keys.Num())
		return What + ": " + std::to_string(A.Keys.Num()) + " keys vs " + std::to_string(B.Keys.Num());
	for (int32 K = 0; K < A.Keys.Num(); ++K)
		if (!Same(A.Keys[K].Time, B.Keys[K].Time) || !Same(A.Keys[K].Value, B.Keys[K].Value))
			return What + " key " + std::to_string(K) + ": (" + Num(A.Keys[K].Time) + ", " + Num(A.Keys[K].Value) +
			       ") vs (" + Num(B.Keys[K].Time) + ", " + Num(B.Keys[K].Value) + ")";
	return "";
}
inline std::string CompareNames(const TArray<FString>& A, const TArray<FString>& B)
{
	if (A.Num() != B.Num())
		return "names: " + std::to_string(A.Num()) + " vs " + std::to_string(B.Num());
	for (int32 I = 0; I < A.Num(); ++I)
		if (!(A[I] == B[I]))
			return "name " + std::to_string(I) + ": '" + A[I].ToUtf8() + "' vs '" + B[I].ToUtf8() + "'";
	return "";
}
} // namespace Detail

inline std::string DescribeDifference(const FKelBodyData& A, const FKelBodyData& B)
{
	using namespace Detail;
	if (!Same(A.totalTime, B.totalTime))
		return "totalTime: " + Num(A.totalTime) + " vs " + Num(B.totalTime);
	if (std::string D = CompareNames(A.names, B.names); !D.empty())
		return D;
	if (A.frameRotations.Num() != B.frameRotations.Num() || A.curves.Num() != B.curves.Num())
		return "bone arrays differ in length";
	for (int32 I = 0; I < A.frameRotations.Num(); ++I)
	{
		const auto &L = A.frameRotations[I], &M = B.frameRotations[I];
		if (L.Num() != M.Num())
			return "bone " + std::to_string(I) + ": " + std::to_string(L.Num()) + " rotations vs " +
			       std::to_string(M.Num());
		for (int32 J = 0; J < L.Num(); ++J)
			if (!SameQuat(L[J], M[J]))
				return "bone " + std::to_string(I) + " rotation " + std::to_string(J) + ": " + QuatText(L[J]) + " vs " +
				       QuatText(M[J]);
	}
	for (int32 I = 0; I < A.curves.Num(); ++I)
	{
		const auto &K = A.curves[I].Keys, &L = B.curves[I].Keys;
		if (K.Num() != L.Num())
			return "bone " + std::to_string(I) + ": " + std::to_string(K.Num()) + " keys vs " + std::to_string(L.Num());
		for (int32 J = 0; J < K.Num(); ++J)
			if (!Same(K[J].Time, L[J].Time) || !SameQuat(K[J].Value, L[J].Value))
				return "bone " + std::to_string(I) + " key " + std::to_string(J) + ": " + Num(K[J].Time) + " " +
				       QuatText(K[J].Value) + " vs " + Num(L[J].Time) + " " + QuatText(L[J].Value);
	}
	for (int32 C = 0; C < 3; ++C)
		if (std::string D = CompareRich(A.hipsPosCurve.FloatCurves[C], B.hipsPosCurve.FloatCurves[C],
		                                "hips channel " + std::to_string(C));
		    !D.empty())
			return D;
	if (!Same(A.hipsInitPos.X, B.hipsInitPos.X) || !Same(A.hipsInitPos.Y, B.hipsInitPos.Y) ||
	    !Same(A.hipsInitPos.Z, B.hipsInitPos.Z))
		return "hipsInitPos differs";
	return "";
}

inline std::string DescribeDifference(const FKelFaceData& A, const FKelFaceData& B)
{
	using namespace Detail;
	if (!Same(A.totalTime, B.totalTime))
		return "totalTime: " + Num(A.totalTime) + " vs " + Num(B.totalTime);
	if (std::string D = CompareNames(A.names, B.names); !D.empty())
		return D;
	if (A.frameValues.Num() != B.frameValues.Num() || A.curves.Num() != B.curves.Num())
		return "slot arrays differ in length: " + std::to_string(A.frameValues.Num()) + " vs " +
		       std::to_string(B.frameValues.Num());
	for (int32 I = 0; I < A.frameValues.Num(); ++I)
	{
		const auto &L = A.frameValues[I], &M = B.frameValues[I];
		if (L.Num() != M.Num())
			return "slot " + std::to_string(I) + ": " + std::to_string(L.Num()) + " values vs " +
			       std::to_string(M.Num());
		for (int32 J = 0; J < L.Num(); ++J)
			if (!Same(L[J], M[J]))
				return "slot " + std::to_string(I) + " value " + std::to_string(J) + ": " + Num(L[J]) + " vs " +
				       Num(M[J]);
	}
	for (int32 I = 0; I < A.curves.Num(); ++I)
		if (std::string D =
		        CompareRich(A.curves[I].FloatCurve, B.curves[I].FloatCurve, "slot curve " + std::to_string(I));
		    !D.empty())
			return D;
	return "";
}
} // namespace KelMotionReference

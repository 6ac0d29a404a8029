// KelMotionBoneLookup: the bones a body frame document is read for, found
// by the member names of its "rot" object: each distinct name (ignoring
// ASCII case) once, in an open-addressed table of folded UTF-8 names, with
// the per-frame rotations read for them and the slots they take in an
// accumulation. Rebuilt only when the bone list changes. Owned by one
// stream or one parser; one thread at a time.
#pragma once

#include "Containers/Array.h"
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "Math/Quat.h"
#include "Motion/KelMotionWalk.h"

#include <string>
#include <string_view>
#include <vector>

namespace KelMotion::Detail
{
// The bones to read, looked up by the member names of "rot": each distinct
// name (ignoring ASCII case) once, in an open-addressed table of folded
// UTF-8 names.
class FBoneLookup
{
	static bool SameNames(const TArray<FString>& A, const TArray<FString>& B)
	{
		if (A.Num() != B.Num())
			return false;
		for (int32 I = 0; I < A.Num(); ++I)
			if (!A[I].Equals(B[I], ESearchCase::CaseSensitive))
				return false;
		return true;
	}

public:
	// Rebuilds the table unless Bones is the list it was built from, letter
	// for letter (TArray<FString>'s == ignores case).
	void Prepare(const TArray<FString>& Bones)
	{
		if (bBuilt && SameNames(Bones, Source))
			return;
		Source = Bones;
		bBuilt = true;
		SlotsGeneration = ~uint64(0);
		Folded.clear();
		Starts.clear();
		Ends.clear();
		UniqueOf.assign(size_t(Bones.Num()), -1);
		size_t Size = 16;
		while (Size < size_t(Bones.Num()) * 2)
			Size *= 2;
		Table.assign(Size, -1);
		std::string Utf8;
		for (int32 I = 0; I < Bones.Num(); ++I)
		{
			const FString& Name = Bones[I];
			// A name holding a lone surrogate can match no member name.
			if (HasLoneSurrogate(Name))
				continue;
			const FTCHARToUTF8 Converted(*Name, Name.Len());
			Utf8.assign(Converted.Get(), size_t(Converted.Length()));
			for (char& C : Utf8)
				C = FoldAscii(C);
			const int32 Found = FindFolded(Utf8, false);
			if (Found >= 0)
			{
				UniqueOf[size_t(I)] = Found;
				continue;
			}
			const int32 Id = int32(Starts.size());
			Starts.push_back(uint32(Folded.size()));
			Folded += Utf8;
			Ends.resize(Starts.size());
			Ends[size_t(Id)] = uint32(Folded.size());
			Insert(Id);
			UniqueOf[size_t(I)] = Id;
		}
		Stamps.assign(Starts.size(), 0);
		Rotations.assign(Starts.size(), FQuat4d::Identity);
	}

	// The distinct bone a member name stands for, or -1.
	int32 Find(std::string_view Key) const { return FindFolded(Key, true); }

	int32 NumBones() const { return Source.Num(); }
	int32 DistinctOf(int32 Bone) const { return UniqueOf[size_t(Bone)]; }
	const FString& Name(int32 Bone) const { return Source[Bone]; }

	// Per-frame data of the distinct bones: valid while Stamps[i] == Stamp.
	uint64 Stamp = 0;
	std::vector<uint64> Stamps;
	std::vector<FQuat4d> Rotations;

	// Accumulation slots of the bones, valid for one accumulation generation.
	std::vector<int32> Slots;
	uint64 SlotsGeneration = ~uint64(0);

private:
	static bool HasLoneSurrogate(const FString& Name)
	{
		const char16_t* C = *Name;
		const int32 Num = Name.Len();
		for (int32 I = 0; I < Num; ++I)
		{
			if (C[I] >= 0xD800 && C[I] <= 0xDBFF && I + 1 < Num && C[I + 1] >= 0xDC00 && C[I + 1] <= 0xDFFF)
				++I;
			else if (C[I] >= 0xD800 && C[I] <= 0xDFFF)
				return true;
		}
		return false;
	}
	static uint32 Hash(std::string_view Key, bool bFold)
	{
		uint32 H = 2166136261u;
		for (const char C : Key)
			H = (H ^ uint8(bFold ? FoldAscii(C) : C)) * 16777619u;
		return H;
	}
	int32 FindFolded(std::string_view Key, bool bFold) const
	{
		const size_t Mask = Table.size() - 1;
		for (size_t At = Hash(Key, bFold) & Mask;; At = (At + 1) & Mask)
		{
			const int32 Id = Table[At];
			if (Id < 0)
				return -1;
			const std::string_view Stored(Folded.data() + Starts[size_t(Id)], Ends[size_t(Id)] - Starts[size_t(Id)]);
			if (Stored.size() == Key.size() && (bFold ? KeyIs(Key, Stored) : Key == Stored))
				return Id;
		}
	}
	void Insert(int32 Id)
	{
		const std::string_view Stored(Folded.data() + Starts[size_t(Id)], Ends[size_t(Id)] - Starts[size_t(Id)]);
		const size_t Mask = Table.size() - 1;
		size_t At = Hash(Stored, false) & Mask;
		while (Table[At] >= 0)
			At = (At + 1) & Mask;
		Table[At] = Id;
	}

	TArray<FString> Source;
	bool bBuilt = false;
	std::string Folded;
	std::vector<uint32> Starts;
	std::vector<uint32> Ends;
	std::vector<int32> UniqueOf;
	std::vector<int32> Table;
};

} // namespace KelMotion::Detail

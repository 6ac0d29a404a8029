// The JSON form of a motion profile (KelMotionProfile.h).
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "KelMotionProfile.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace
{
// These words must stay the ones FromJson accepts, which compares them with case. A value other
// than Refuse is written as skip.
const TCHAR* RuleName(EKelMotionMissingRule Rule)
{
	return Rule == EKelMotionMissingRule::Refuse ? TEXT("refuse") : TEXT("skip");
}

// The objects of Root's array field Field; false (with Error) when it is
// there and not an array of objects.
bool ReadEntries(const FJsonObject& Root, const TCHAR* Field, TArray<TSharedPtr<FJsonObject>>& Out, FString& Error)
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	// An absent field counts as an empty list. This has to be tested first, because
	// TryGetArrayField returns false both for an absent field and for one of another type.
	if (!Root.HasField(Field))
		return true;
	if (!Root.TryGetArrayField(Field, Array))
	{
		Error = FString::Printf(TEXT("\"%s\" is not an array"), Field);
		return false;
	}
	for (int32 Index = 0; Index < Array->Num(); ++Index)
	{
		const TSharedPtr<FJsonValue>& Value = (*Array)[Index];
		// Tested before AsObject, so that FromJson can dereference each pointer in Out without a
		// check of its own.
		if (!Value.IsValid() || Value->Type != EJson::Object)
		{
			Error = FString::Printf(TEXT("\"%s\"[%d] is not an object"), Field, Index);
			return false;
		}
		Out.Add(Value->AsObject());
	}
	return true;
}

// Reads the two names an entry cannot do without straight into the caller's map entry. Index
// counts from 0, so a third bone without a target is reported as "bones"[2].
bool ReadNames(const FJsonObject& Entry, const TCHAR* Field, int32 Index, FString& Source, FString& Target,
               FString& Error)
{
	if (!Entry.TryGetStringField(TEXT("source"), Source) || !Entry.TryGetStringField(TEXT("target"), Target) ||
	    Source.IsEmpty() || Target.IsEmpty())
	{
		Error = FString::Printf(TEXT("\"%s\"[%d] needs a non-empty \"source\" and \"target\""), Field, Index);
		return false;
	}
	return true;
}
} // namespace

// Works in two stages: ReadEntries checks the shape of both arrays, then ReadNames fills one map
// for each entry. The first problem ends the parse with nullptr and its message in error, so a
// half-filled Profile never reaches the caller.
UKelMotionProfile* UKelMotionProfile::FromJson(const FString& json, FString& error)
{
	// Cleared first, so that a message left from an earlier call is not taken for a failure of
	// this one.
	error.Reset();
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(json), Root) || !Root.IsValid())
	{
		error = TEXT("the text is not a JSON object");
		return nullptr;
	}
	UKelMotionProfile* Profile = NewObject<UKelMotionProfile>();
	// The name is optional: the result is ignored, and ProfileName keeps its initial value when
	// the field is absent.
	Root->TryGetStringField(TEXT("name"), Profile->ProfileName);
	FString Rule;
	// Without this field the class's default rule stands. Another word is an error, so "Refuse"
	// with a capital is rejected instead of quietly falling back to the default.
	if (Root->TryGetStringField(TEXT("missing"), Rule))
	{
		if (Rule.Equals(TEXT("refuse"), ESearchCase::CaseSensitive))
			Profile->Missing = EKelMotionMissingRule::Refuse;
		else if (!Rule.Equals(TEXT("skip"), ESearchCase::CaseSensitive))
		{
			error = FString::Printf(TEXT("\"missing\" is \"%s\"; it is \"skip\" or \"refuse\""), *Rule);
			return nullptr;
		}
	}
	TArray<TSharedPtr<FJsonObject>> BoneEntries;
	TArray<TSharedPtr<FJsonObject>> CurveEntries;
	if (!ReadEntries(*Root, TEXT("bones"), BoneEntries, error) ||
	    !ReadEntries(*Root, TEXT("curves"), CurveEntries, error))
		return nullptr;
	for (int32 Index = 0; Index < BoneEntries.Num(); ++Index)
	{
		FKelMotionBoneMap& Map = Profile->Entries.Bones.Emplace_GetRef();
		if (!ReadNames(*BoneEntries[Index], TEXT("bones"), Index, Map.Source, Map.Target, error))
			return nullptr;
	}
	for (int32 Index = 0; Index < CurveEntries.Num(); ++Index)
	{
		FKelMotionCurveMap& Map = Profile->Entries.Curves.Emplace_GetRef();
		if (!ReadNames(*CurveEntries[Index], TEXT("curves"), Index, Map.Source, Map.Target, error))
			return nullptr;
		// Both numbers are optional: a failed TryGetNumberField leaves its output alone, so Map
		// keeps the struct's initial values.
		CurveEntries[Index]->TryGetNumberField(TEXT("multiplier"), Map.Multiplier);
		CurveEntries[Index]->TryGetNumberField(TEXT("offset"), Map.Offset);
	}
	return Profile;
}

// Uses the field names FromJson reads and keeps the entries in their stored order. The rule and
// both arrays are written even when default or empty, so the text does not lean on the reader's
// defaults.
FString UKelMotionProfile::ToJson() const
{
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetStringField(TEXT("name"), ProfileName);
	Root->SetStringField(TEXT("missing"), RuleName(Missing));
	TArray<TSharedPtr<FJsonValue>> BoneValues;
	for (const FKelMotionBoneMap& Map : Entries.Bones)
	{
		TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("source"), Map.Source);
		Entry->SetStringField(TEXT("target"), Map.Target);
		BoneValues.Add(MakeShared<FJsonValueObject>(Entry));
	}
	TArray<TSharedPtr<FJsonValue>> CurveValues;
	for (const FKelMotionCurveMap& Map : Entries.Curves)
	{
		TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("source"), Map.Source);
		Entry->SetStringField(TEXT("target"), Map.Target);
		Entry->SetNumberField(TEXT("multiplier"), double(Map.Multiplier));
		Entry->SetNumberField(TEXT("offset"), double(Map.Offset));
		CurveValues.Add(MakeShared<FJsonValueObject>(Entry));
	}
	Root->SetArrayField(TEXT("bones"), BoneValues);
	Root->SetArrayField(TEXT("curves"), CurveValues);
	FString Out;
	FJsonSerializer::Serialize(Root, TJsonWriterFactory<>::Create(&Out));
	return Out;
}

/*
 * Holds a motion profile's source-to-target pairs for bones and curves, and checks them against
 * one character. Check does the work: it gathers the names, lists unknown sources, repeated names
 * and unmatched targets, and turns the pairs into indices in the character's own name lists.
 * BindTo adds logging to that, and Bind is BindTo with the indices thrown away. Name lookups
 * ignore case, because TArray<FString>::Find compares with FString's ==.
 */
#include "KelMotionProfile.h"

#include "KelHuman_Skeleton.h"

namespace
{
// Names of Names listed more than once (ignoring case), each once.
void AddRepeated(const TArray<FString>& Names, const TCHAR* Kind, TArray<FString>& Out, TArray<FString>& Lines)
{
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		// Find gives the first match ignoring case, so a group is reported at its first member
		// only: in Head, head, Jaw, index 1 finds 0 and is passed over, and Head is listed once
		// with a count of 2.
		if (Names.Find(Names[Index]) != Index)
			continue;
		int32 Count = 0;
		for (const FString& Other : Names)
			Count += Other.Equals(Names[Index], ESearchCase::IgnoreCase) ? 1 : 0;
		if (Count > 1)
		{
			Out.Add(Names[Index]);
			Lines.Add(FString::Printf(TEXT("%s '%s' is mapped %d times"), Kind, *Names[Index], Count));
		}
	}
}

// Finds entries' targets in the character and the character's names no
// entry drives.
void Match(const TArray<FString>& Targets, const TArray<FString>& Names, const TCHAR* Kind, TArray<int32>& OutIndex,
           TArray<FString>& Missing, TArray<FString>& Unmapped, TArray<FString>& Lines)
{
	// OutIndex keeps one slot for each target, in entry order, with INDEX_NONE for a missing one.
	// Leaving that slot out would shift the later entries onto the wrong names.
	OutIndex.Reset();
	for (const FString& Target : Targets)
	{
		const int32 Found = Names.Find(Target);
		OutIndex.Add(Found);
		if (Found == INDEX_NONE)
		{
			Missing.Add(Target);
			Lines.Add(
			    FString::Printf(TEXT("missing %s '%s': the profile maps it, the target has none"), Kind, *Target));
		}
	}
	for (const FString& Name : Names)
	{
		if (Targets.Find(Name) == INDEX_NONE)
		{
			Unmapped.Add(Name);
			Lines.Add(FString::Printf(TEXT("unmapped %s '%s': nothing drives it"), Kind, *Name));
		}
	}
}
} // namespace

TArray<FString> UKelMotionProfile::GetBoneTargets() const
{
	TArray<FString> Out;
	for (const FKelMotionBoneMap& Map : Entries.Bones)
		Out.Add(Map.Target);
	return Out;
}

TArray<FString> UKelMotionProfile::GetCurveTargets() const
{
	TArray<FString> Out;
	for (const FKelMotionCurveMap& Map : Entries.Curves)
		Out.Add(Map.Target);
	return Out;
}

void UKelMotionProfile::AddBone(const FString& source, const FString& target)
{
	FKelMotionBoneMap& Map = Entries.Bones.Emplace_GetRef();
	Map.Source = source;
	Map.Target = target;
}

void UKelMotionProfile::AddCurve(const FString& source, const FString& target, float multiplier, float offset)
{
	FKelMotionCurveMap& Map = Entries.Curves.Emplace_GetRef();
	Map.Source = source;
	Map.Target = target;
	Map.Multiplier = multiplier;
	Map.Offset = offset;
}

// Copies the entries of body, then of face, into a new profile; a null part is skipped. Names are
// not merged, so a target found in both parts turns up in Check as mapped twice.
UKelMotionProfile* UKelMotionProfile::Combine(UKelMotionProfile* body, UKelMotionProfile* face, const FString& name)
{
	UKelMotionProfile* Out = NewObject<UKelMotionProfile>();
	Out->ProfileName = name;
	for (const UKelMotionProfile* Part : {body, face})
	{
		if (!Part)
			continue;
		Out->Entries.Bones.Append(Part->Entries.Bones);
		Out->Entries.Curves.Append(Part->Entries.Curves);
		// The stricter rule wins: one part that refuses missing names makes the whole profile
		// refuse them.
		if (Part->Missing == EKelMotionMissingRule::Refuse)
			Out->Missing = EKelMotionMissingRule::Refuse;
	}
	return Out;
}

FKelMotionBindReport UKelMotionProfile::Check(const FKelMotionTarget& Target, FKelMotionBinding& OutBinding) const
{
	FKelMotionBindReport Report;
	const KelHuman_Skeleton Tables;
	TArray<FString> BoneSources;
	for (const FKelMotionBoneMap& Map : Entries.Bones)
	{
		BoneSources.Add(Map.Source);
		if (Tables.dmTree.Find(Map.Source) == INDEX_NONE)
		{
			// An unknown source is only reported; it has no part in bBound below.
			Report.UnknownSources.Add(Map.Source);
			Report.Lines.Add(
			    FString::Printf(TEXT("unknown source bone '%s': the service sends no such bone"), *Map.Source));
		}
	}
	TArray<FString> CurveSources;
	for (const FKelMotionCurveMap& Map : Entries.Curves)
	{
		CurveSources.Add(Map.Source);
		if (Tables.faceCurveNames.Find(Map.Source) == INDEX_NONE)
		{
			Report.UnknownSources.Add(Map.Source);
			Report.Lines.Add(
			    FString::Printf(TEXT("unknown source curve '%s': the service sends no such curve"), *Map.Source));
		}
	}
	const TArray<FString> BoneTargets = GetBoneTargets();
	const TArray<FString> CurveTargets = GetCurveTargets();
	// Bones and curves are tested apart, so a bone and a curve may share a name without counting
	// as repeated.
	AddRepeated(BoneTargets, TEXT("target bone"), Report.MappedTwice, Report.Lines);
	AddRepeated(BoneSources, TEXT("source bone"), Report.MappedTwice, Report.Lines);
	AddRepeated(CurveTargets, TEXT("target curve"), Report.MappedTwice, Report.Lines);
	AddRepeated(CurveSources, TEXT("source curve"), Report.MappedTwice, Report.Lines);
	Match(BoneTargets, Target.BoneNames, TEXT("bone"), OutBinding.BoneTargets, Report.MissingBones,
	      Report.UnmappedBones, Report.Lines);
	Match(CurveTargets, Target.CurveNames, TEXT("curve"), OutBinding.CurveTargets, Report.MissingCurves,
	      Report.UnmappedCurves, Report.Lines);
	// Missing targets block the binding only under Refuse, while a repeated name blocks it under
	// either rule. Unmapped names of the character never block it.
	const bool bRefused =
	    Missing == EKelMotionMissingRule::Refuse && (Report.MissingBones.Num() > 0 || Report.MissingCurves.Num() > 0);
	Report.bBound = !bRefused && Report.MappedTwice.Num() == 0;
	if (!Report.bBound)
	{
		// Match has filled the indices by now, so a refused binding is emptied rather than handed
		// over.
		OutBinding.BoneTargets.Reset();
		OutBinding.CurveTargets.Reset();
	}
	return Report;
}

FKelMotionBindReport UKelMotionProfile::BindTo(const FKelMotionTarget& Target, FKelMotionBinding& OutBinding) const
{
	FKelMotionBindReport Report = Check(Target, OutBinding);
	for (const FString& Line : Report.Lines)
		UE_LOG(KelDM, Warning, TEXT("Motion profile '%s': %s"), *ProfileName, *Line);
	// When both causes apply, the repeated name is the one logged here.
	if (!Report.bBound)
		UE_LOG(KelDM, Warning, TEXT("Motion profile '%s': not bound (%s)"), *ProfileName,
		       Report.MappedTwice.Num() > 0 ? TEXT("a name is mapped twice") : TEXT("the rule refuses missing names"));
	return Report;
}

FKelMotionBindReport UKelMotionProfile::Bind(const FKelMotionTarget& target) const
{
	FKelMotionBinding Binding;
	return BindTo(target, Binding);
}

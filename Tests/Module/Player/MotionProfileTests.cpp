/*
 * Checks the motion profiles, which map source bone and curve names to a character's own names.
 * Targets are built from the skeleton tables, altered by a name or two, and bound; the resulting
 * report, the binding's indices and the captured log must then agree with each other. Further
 * tests sample a face record through a profile to see that values land by name, and send a profile
 * to JSON and back. A log capture has to exist before the bind whose warnings it counts.
 */
#include "KelHuman_Skeleton.h"
#include "KelMotionProfile.h"
#include "KelMotionSampler.h"
#include "Logging/LogMacros.h"
#include "PlayerTestUtil.h"

#include <gtest/gtest.h>

namespace
{
FKelMotionTarget Bones(const TArray<FString>& Names)
{
	FKelMotionTarget Target;
	Target.BoneNames = Names;
	return Target;
}

TArray<FString> ARKitCurves()
{
	const KelHuman_Skeleton Tables;
	TArray<FString> Out;
	// Drops the 11 characters of "blendShape.", so "blendShape.jawRight" becomes "jawRight".
	for (const FString& Name : Tables.blendShapeNames)
		Out.Add(Name.RightChop(11));
	return Out;
}

// Warning lines of the module's log that hold Text.
int32 WarningsContaining(const FLogCapture& Log, const FString& Text)
{
	int32 Count = 0;
	// The condition is a bool added as 0 or 1, so a line counts once however often it holds Text.
	for (const FCapturedLogLine& Line : Log.Lines())
		Count += Line.Verbosity == ELogVerbosity::Warning && Line.Category == TEXT("KelDM") && Line.Text.Contains(Text);
	return Count;
}

// Names is taken by value, so the caller's table stays whole.
TArray<FString> Without(TArray<FString> Names, const TCHAR* Name)
{
	Names.Remove(FString(Name));
	return Names;
}
} // namespace

TEST(MotionProfileTest, ShippedProfilesByExactNameBindToTheirCharacters)
{
	const KelHuman_Skeleton Tables;
	EXPECT_EQ(UKelMotionProfile::GetShippedNames(),
	          TArray<FString>({TEXT("Mannequin"), TEXT("Mannequin5"), TEXT("ARKitFace")}));
	// Shipped names are matched by case, unlike bone and curve names.
	EXPECT_EQ(UKelMotionProfile::MakeShipped(TEXT("mannequin")), nullptr);

	// The tables' mannequin: everything meets.
	const FKelMotionBindReport Plain = UKelMotionProfile::MakeShipped(TEXT("Mannequin"))->Bind(Bones(Tables.ueTree));
	EXPECT_TRUE(Plain.bBound);
	// The streamed message is evaluated only when the check fails, and then Lines has a first
	// element to read.
	EXPECT_TRUE(Plain.Lines.IsEmpty()) << Plain.Lines[0].ToUtf8();

	// The engine 5 mannequin: its extra bones keep their pose, and say so.
	TArray<FString> Five = Tables.ueTree;
	// Each extra bone goes directly before its neighbour, and Find runs anew each time because the
	// earlier inserts shift the indices. The report is expected to list the unmapped bones in this
	// order.
	Five.Insert(TEXT("spine_02"), Five.Find(TEXT("spine_03")));
	Five.Insert(TEXT("spine_04"), Five.Find(TEXT("spine_05")));
	Five.Insert(TEXT("neck_02"), Five.Find(TEXT("head")));
	FLogCapture Log;
	const FKelMotionBindReport Report = UKelMotionProfile::MakeShipped(TEXT("Mannequin5"))->Bind(Bones(Five));
	EXPECT_TRUE(Report.bBound);
	EXPECT_EQ(Report.UnmappedBones, TArray<FString>({TEXT("spine_02"), TEXT("spine_04"), TEXT("neck_02")}));
	EXPECT_TRUE(Report.MissingBones.IsEmpty());
	EXPECT_EQ(Report.Lines.Num(), 3);
	EXPECT_EQ(WarningsContaining(Log, TEXT("unmapped bone 'spine_02'")), 1);

	// The face: 51 ARKit names.
	FKelMotionTarget Face;
	Face.CurveNames = ARKitCurves();
	const FKelMotionBindReport FaceReport = UKelMotionProfile::MakeShipped(TEXT("ARKitFace"))->Bind(Face);
	EXPECT_TRUE(FaceReport.bBound);
	EXPECT_TRUE(FaceReport.Lines.IsEmpty());
}

// What binding reports, each case a name that does not meet.
TEST(MotionProfileTest, BindingReportsEveryMissingUnmappedAndTwiceMappedName)
{
	const KelHuman_Skeleton Tables;
	// ExtraSource and ExtraTarget add one bone entry to the shipped profiles, or none when null.
	// The lists are the findings expected in the report.
	struct FCase
	{
		const char* What;
		EKelMotionMissingRule Rule;
		FKelMotionTarget Target;
		const TCHAR* ExtraSource;
		const TCHAR* ExtraTarget;
		bool bBound;
		TArray<FString> MissingBones, MissingCurves, UnmappedCurves, MappedTwice, UnknownSources;
	};
	// Lacks one mapped bone and one mapped curve and has one curve that no entry maps, so a single
	// target gives three findings. The first two cases differ only in the rule, which changes
	// whether it binds but not what is reported.
	FKelMotionTarget NoHand = Bones(Without(Tables.ueTree, TEXT("hand_l")));
	NoHand.CurveNames = Without(ARKitCurves(), TEXT("jawOpen"));
	NoHand.CurveNames.Add(TEXT("tongueOut"));
	FKelMotionTarget Full = Bones(Tables.ueTree);
	Full.CurveNames = ARKitCurves();
	const FCase Cases[] = {
	    {"missing names skipped",
	     EKelMotionMissingRule::Skip,
	     NoHand,
	     nullptr,
	     nullptr,
	     true,
	     {TEXT("hand_l")},
	     {TEXT("jawOpen")},
	     {TEXT("tongueOut")},
	     {},
	     {}},
	    {"missing names refused",
	     EKelMotionMissingRule::Refuse,
	     NoHand,
	     nullptr,
	     nullptr,
	     false,
	     {TEXT("hand_l")},
	     {TEXT("jawOpen")},
	     {TEXT("tongueOut")},
	     {},
	     {}},
	    {"a bone mapped twice",
	     EKelMotionMissingRule::Skip,
	     Full,
	     TEXT("Spine2"),
	     TEXT("SPINE_01"),
	     false,
	     {},
	     {},
	     {},
	     {TEXT("spine_01"), TEXT("Spine2")},
	     {}},
	    {"a source the service never sends",
	     EKelMotionMissingRule::Skip,
	     Full,
	     TEXT("Tail"),
	     TEXT("tail_01"),
	     true,
	     {TEXT("tail_01")},
	     {},
	     {},
	     {},
	     {TEXT("Tail")}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// The profile is made anew for each case because the rule and the extra entry change it.
		UKelMotionProfile* Profile =
		    UKelMotionProfile::Combine(UKelMotionProfile::MakeShipped(TEXT("Mannequin")),
		                               UKelMotionProfile::MakeShipped(TEXT("ARKitFace")), TEXT("case"));
		Profile->Missing = Case.Rule;
		// Adding Spine2 to SPINE_01 repeats both a target and a source, so both names are reported
		// and the binding is refused even under Skip. Tail is only an unknown source: it still
		// binds, with two findings, as tail_01 is missing from the character too.
		if (Case.ExtraSource)
			Profile->AddBone(Case.ExtraSource, Case.ExtraTarget);
		FKelMotionBinding Binding;
		FLogCapture Log;
		const FKelMotionBindReport Report = Profile->BindTo(Case.Target, Binding);
		EXPECT_EQ(Report.bBound, Case.bBound);
		EXPECT_EQ(Report.MissingBones, Case.MissingBones);
		EXPECT_EQ(Report.MissingCurves, Case.MissingCurves);
		EXPECT_EQ(Report.UnmappedCurves, Case.UnmappedCurves);
		EXPECT_EQ(Report.MappedTwice, Case.MappedTwice);
		EXPECT_EQ(Report.UnknownSources, Case.UnknownSources);
		// Never silence: one Warning line for each finding.
		EXPECT_EQ(Report.Lines.Num(), Report.MissingBones.Num() + Report.MissingCurves.Num() +
		                                  Report.UnmappedBones.Num() + Report.UnmappedCurves.Num() +
		                                  Report.MappedTwice.Num() + Report.UnknownSources.Num());
		for (const FString& Line : Report.Lines)
			EXPECT_EQ(WarningsContaining(Log, Line), 1) << Line.ToUtf8();
		// A bound result has one target index per bone entry, in the order of the entries; a
		// refused one leaves the binding empty.
		if (Case.bBound)
		{
			ASSERT_EQ(Binding.BoneTargets.Num(), Profile->Entries.Bones.Num());
			EXPECT_EQ(Binding.BoneTargets[0], Case.Target.BoneNames.Find(TEXT("pelvis")));
		}
		else
			EXPECT_TRUE(Binding.BoneTargets.IsEmpty());
	}
}

// The face records name slot 15 JawLeft and 16 JawRight (faceCurveNames),
// while blendShapeNames lists jawRight before jawLeft: the ARKit profile
// maps by name, so each side lands on its own side.
TEST(MotionProfileTest, JawLeftAndJawRightLandOnTheirOwnSides)
{
	const KelHuman_Skeleton Tables;
	// These two checks hold the premise: if the tables agreed at slot 15, mapping by position
	// would pass as well and the test would prove nothing.
	ASSERT_EQ(Tables.faceCurveNames[15], FString(TEXT("JawLeft")));
	ASSERT_EQ(Tables.blendShapeNames[15], FString(TEXT("blendShape.jawRight")));
	UKelMotionProfile* Profile = UKelMotionProfile::MakeShipped(TEXT("ARKitFace"));
	FKelFaceData Face = KelPlayerTest::MakeFace(1.0, true);
	// Emptying the curves leaves values in slots 15 and 16 alone, so a 0.7 or 0.2 can come from
	// nowhere else.
	for (FFloatCurve& Curve : Face.curves)
		Curve.FloatCurve.Reset();
	// One key at time 0 holds its value for the whole curve, so the sample at 0.5 s reads exactly
	// 0.7.
	Face.curves[15].UpdateOrAddKey(0.7f, 0.0f);
	Face.curves[16].UpdateOrAddKey(0.2f, 0.0f);
	FKelMotionSampler Sampler;
	Sampler.Prepare(nullptr, &Face, *Profile);
	FKelMotionCursor Cursor;
	FKelMotionPose Pose;
	Sampler.Sample(0.5f, Cursor, Pose);
	// Curve targets and sampled curve values share one order, so an index found by name here reads
	// the matching value.
	const TArray<FString> Targets = Profile->GetCurveTargets();
	EXPECT_EQ(Pose.CurveValues[Targets.Find(TEXT("jawLeft"))], 0.7f);
	EXPECT_EQ(Pose.CurveValues[Targets.Find(TEXT("jawRight"))], 0.2f);
	EXPECT_EQ(Targets.Find(TEXT("jawLeft")), 15);
}

TEST(MotionProfileTest, JsonFormRoundTripsAndRefusesWhatItCannotRead)
{
	UKelMotionProfile* Profile = UKelMotionProfile::MakeShipped(TEXT("Mannequin"));
	// 1.5 and -0.25 have exact binary forms, so the values read back can be compared for equality.
	Profile->AddCurve(TEXT("JawOpen"), TEXT("Mouth_Open"), 1.5f, -0.25f);
	Profile->Missing = EKelMotionMissingRule::Refuse;
	FString Error;
	const UKelMotionProfile* Back = UKelMotionProfile::FromJson(Profile->ToJson(), Error);
	ASSERT_NE(Back, nullptr) << Error.ToUtf8();
	// FString's == ignores case, so the comparison asks for case explicitly.
	EXPECT_TRUE(Back->ProfileName.Equals(TEXT("Mannequin"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Back->Missing, EKelMotionMissingRule::Refuse);
	EXPECT_EQ(Back->GetBoneTargets(), Profile->GetBoneTargets());
	ASSERT_EQ(Back->Entries.Curves.Num(), 1);
	EXPECT_EQ(Back->Entries.Curves[0].Multiplier, 1.5f);
	EXPECT_EQ(Back->Entries.Curves[0].Offset, -0.25f);

	// Each text is paired with a part of the error it must give, which names the field and, within
	// an array, the index. The last one shows that the rule's word is not accepted with a capital.
	const std::pair<const TCHAR*, const TCHAR*> Bad[] = {
	    {TEXT("[1]"), TEXT("not a JSON object")},
	    {TEXT("{\"bones\": 3}"), TEXT("\"bones\" is not an array")},
	    {TEXT("{\"curves\": [7]}"), TEXT("\"curves\"[0] is not an object")},
	    {TEXT("{\"bones\": [{\"source\": \"Hips\"}]}"), TEXT("\"bones\"[0] needs")},
	    {TEXT("{\"missing\": \"Refuse\"}"), TEXT("\"missing\" is \"Refuse\"")},
	};
	for (const auto& [Text, Why] : Bad)
	{
		EXPECT_EQ(UKelMotionProfile::FromJson(Text, Error), nullptr) << FString(Text).ToUtf8();
		EXPECT_TRUE(Error.Contains(Why)) << Error.ToUtf8();
	}
}

// The body and face records: creation stamp, deep copies, names text.
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "Misc/DateTime.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

TEST(MotionRecords, IdIsTheLocalDateTimeInTicksAndCopiesKeepIt)
{
	const FDateTime Morning(2024, 3, 1, 8, 30, 0);
	const FDateTime Noon(2024, 3, 1, 12, 0, 0);
	int64 FirstId = 0;
	{
		FScopedHostClockFreeze Frozen(Morning, Morning);
		const FKelBodyData Body;
		EXPECT_EQ(Body.id, Morning.GetTicks());
		FirstId = Body.id;
	}
	FScopedHostClockFreeze Frozen(Noon, Noon);
	const FKelFaceData Face;
	EXPECT_EQ(Face.id, Noon.GetTicks());
	EXPECT_NE(Face.id, FirstId);

	FKelBodyData Source;
	Source.id = FirstId;
	const FKelBodyData Copy = Source;
	EXPECT_EQ(Copy.id, FirstId);
	FKelFaceData Assigned;
	Assigned = Face;
	EXPECT_EQ(Assigned.id, Face.id);
}

TEST(MotionRecords, CopiesAreDeepAndSelfAssignmentKeepsTheRecord)
{
	FKelBodyData Body;
	Body.names = {TEXT("Hips")};
	Body.frameRotations.AddDefaulted();
	Body.curves.AddDefaulted();
	Body.curves[0].UpdateOrAddKey(0.0f, FQuat::Identity, 0.0001f);
	Body.hipsPosCurve.UpdateOrAddKey(FVector(1, 2, 3), 0.0f);
	FKelBodyData Copy = Body;
	Copy.curves[0].UpdateOrAddKey(1.0f, FQuat::Identity, 0.0001f);
	Copy.hipsPosCurve.UpdateOrAddKey(FVector(1, 2, 3), 1.0f);
	EXPECT_EQ(Body.curves[0].Keys.Num(), 1);
	EXPECT_EQ(Body.hipsPosCurve.GetNumKeys(), 1);

	FKelBodyData& Alias = Body;
	Body = Alias;
	EXPECT_EQ(Body.names.Num(), 1);
	EXPECT_EQ(Body.curves[0].Keys.Num(), 1);

	FKelFaceData Face;
	Face.frameValues = {{0.5f}};
	Face.curves.AddDefaulted();
	FKelFaceData FaceCopy = Face;
	FaceCopy.frameValues[0].Add(1.0f);
	EXPECT_EQ(Face.frameValues[0].Num(), 1);
}

TEST(MotionRecords, NamesTextEndsEveryNameWithAComma)
{
	FKelBodyData Body;
	EXPECT_EQ(Body.GetNamesStr(), FString());
	Body.names = {TEXT("Hips"), TEXT("Spine")};
	EXPECT_EQ(Body.GetNamesStr(), FString(TEXT("Hips,Spine,")));
}

TEST(MotionRecords, SkeletonTypeValues)
{
	EXPECT_EQ(uint8(EKELSkeletonType::DM), 0);
	EXPECT_EQ(uint8(EKELSkeletonType::UE), 1);
	static_assert(sizeof(EKELSkeletonType) == 1);
}

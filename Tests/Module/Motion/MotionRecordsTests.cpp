// The body and face records: creation stamp, deep copies, names text.
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

TEST(MotionRecords, IdIsTheLocalDateTimeInTicksAndCopiesKeepIt)
{
	const FKelBodyData First;
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	const FKelFaceData Second;
	EXPECT_LT(First.id, Second.id);

	// Within a second of now, local time, in 100-ns ticks since year 1.
	const time_t Now = time(nullptr);
	tm Local{};
	localtime_r(&Now, &Local);
	const int64 Expected = 621355968000000000LL + (int64(Now) + Local.tm_gmtoff) * 10000000LL;
	EXPECT_NEAR(double(First.id), double(Expected), 2e7);

	const FKelBodyData Copy = First;
	EXPECT_EQ(Copy.id, First.id);
	FKelFaceData Assigned;
	Assigned = Second;
	EXPECT_EQ(Assigned.id, Second.id);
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

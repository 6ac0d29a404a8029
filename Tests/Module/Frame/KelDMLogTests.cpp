#include "Support/TestSupport.h"

#include "Components/SkeletalMeshComponent.h"
#include "Engine/Engine.h"
#include "KelDM_BpFuncLib.h"
#include "KelDM_Log.h"
#include "Misc/DateTime.h"

#include <filesystem>

namespace
{
using KelTest::FScopedTempDir;
using KelTest::ReadFileBytes;

// Every case works in a fresh working directory and leaves no instance behind.
class KelDMLogFile : public ::testing::Test
{
protected:
	FScopedTempDir Dir{true};
	FScopedHostClockFreeze Clock{FDateTime(2023, 8, 24, 9, 4, 42, 75), FDateTime(2023, 8, 24, 1, 4, 42, 75)};
	void TearDown() override { KelDM_Log::GetInstance().Release(); }
	std::string FileText() const { return ReadFileBytes(Dir / "dm_ue.txt"); }
};

TEST_F(KelDMLogFile, AppendsStampedUtf8LinesInCallOrder)
{
	EXPECT_FALSE(KelTest::PathExists(Dir / "dm_ue.txt")) << "nothing is touched before first use";
	UKelDM_BpFuncLib::WriteLog(TEXT(""));
	UKelDM_BpFuncLib::WriteLog(KelTest::Utf8("caf\xC3\xA9 \xE6\x98\x9F"));
	UKelDM_BpFuncLib::WriteLog(TEXT("second in the same millisecond"));
	EXPECT_EQ(FileText(), "[2023-08-24 09:04:42.075] \n"
	                      "[2023-08-24 09:04:42.075] caf\xC3\xA9 \xE6\x98\x9F\n"
	                      "[2023-08-24 09:04:42.075] second in the same millisecond\n");
}

TEST_F(KelDMLogFile, ReleaseThenWriteReopensInAppendMode)
{
	KelTest::WriteFileBytes(Dir / "dm_ue.txt", "older line\n");
	UKelDM_BpFuncLib::WriteLog(TEXT("a"));
	KelDM_Log::GetInstance().Release();
	UKelDM_BpFuncLib::WriteLog(TEXT("b"));
	EXPECT_EQ(FileText(), "older line\n[2023-08-24 09:04:42.075] a\n[2023-08-24 09:04:42.075] b\n");
}

TEST_F(KelDMLogFile, UnopenableFileReportsOnceAndWritesNothing)
{
	std::filesystem::create_directory(Dir / "dm_ue.txt");
	FLogCapture Capture;
	UKelDM_BpFuncLib::WriteLog(TEXT("lost"));
	UKelDM_BpFuncLib::WriteLog(TEXT("lost too"));
	EXPECT_EQ(Capture.Texts(TEXT("KelDM")), TArray<FString>{FString(TEXT("open file error"))});
	EXPECT_TRUE(std::filesystem::is_directory(Dir / "dm_ue.txt"));
}

TEST(KelDMLogPrint, FormatsEachLineUnderKelDMAtWarning)
{
	FTransform T;
	T.SetTranslation(FVector(1.0, 2.0, 3.0));
	T.SetScale3D(FVector(1.0, 1.0, 2.0));
	FLogCapture Capture;
	KelDM_Log::printString(TEXT("plain"));
	KelDM_Log::printInt(TEXT("ResponseCode"), 200);
	KelDM_Log::printInt(TEXT(""), -3);
	KelDM_Log::printFloat(TEXT("f"), 0.5f);
	KelDM_Log::printVector(TEXT("v"), FVector(1.0, -2.5, 0.0));
	KelDM_Log::printQuat(TEXT("q"), FQuat::Identity);
	KelDM_Log::printTransform(TEXT("t"), T);
	KelDM_Log::printTransform(TEXT("a"), TEXT("b"), FTransform(), TEXT("c"), FTransform());
	const TArray<FString> Expected = {
	    TEXT("plain"),
	    TEXT("ResponseCode:[200]"),
	    TEXT(":[-3]"),
	    TEXT("f:[0.500000]"),
	    TEXT("v:[1.000000, -2.500000, 0.000000]"),
	    TEXT("q(wxyz):[1.000000, 0.000000, 0.000000, 0.000000]"),
	    TEXT("t, pos:[1.000000, 2.000000, 3.000000], quat:[1.000000, 0.000000, 0.000000, 0.000000], euler:[0.000000, "
	         "0.000000, 0.000000], scale:[1.000000, 1.000000, 2.000000]"),
	    TEXT("a, b:{rot:[0.000000, 0.000000, 0.000000], quat:[1.000000, 0.000000, 0.000000, 0.000000]}, "
	         "c:{rot:[0.000000, 0.000000, 0.000000], quat:[1.000000, 0.000000, 0.000000, 0.000000]}"),
	};
	EXPECT_EQ(Capture.Texts(TEXT("KelDM")), Expected);
	for (const FCapturedLogLine& Line : Capture.Lines())
		EXPECT_EQ(Line.Verbosity, ELogVerbosity::Warning);
}

TEST(KelDMLogPrint, EulerAnglesAreRollPitchYawInDegrees)
{
	FTransform T;
	T.SetRotation(FQuat(FVector(0.0, 0.0, 1.0), FMath::DegreesToRadians(90.0)));
	FLogCapture Capture;
	KelDM_Log::printTransform(TEXT("yaw"), T);
	const FString Line = Capture.Texts(TEXT("KelDM"))[0];
	EXPECT_TRUE(Line.Contains(TEXT("euler:[0.000000, 0.000000, 90.000000]"))) << Line;
}

TEST(KelDMLogPrint, SuppressedCategoryWritesNothing)
{
	FLogCategoryBase* Category = FindLogCategory(TEXT("KelDM"));
	ASSERT_NE(Category, nullptr);
	const ELogVerbosity::Type Before = Category->GetVerbosity();
	Category->SetVerbosity(ELogVerbosity::Error);
	FLogCapture Capture;
	KelDM_Log::printString(TEXT("hidden"));
	KelDM_Log::printQuat(TEXT("q"), FQuat::Identity);
	Category->SetVerbosity(Before);
	EXPECT_EQ(Capture.Lines().Num(), 0);
}

TEST(KelDMLogPrint, SkeletonListsEveryBoneWithItsParent)
{
	FLogCapture Capture;
	KelDM_Log::printSkeleton(nullptr);
	EXPECT_EQ(Capture.Lines().Num(), 0) << "a null component writes nothing at all";

	USkeletalMeshComponent& Mesh = *NewObject<USkeletalMeshComponent>();
	Mesh.SetBones({FName(TEXT("pelvis")), FName(TEXT("spine_01")), FName(TEXT("thigh_l"))}, {INDEX_NONE, 0, 0});
	KelDM_Log::printSkeleton(&Mesh);
	const TArray<FString> Expected = {
	    TEXT("---------------------------"),
	    TEXT("0, pelvis --> None"),
	    TEXT("1, spine_01 --> pelvis"),
	    TEXT("2, thigh_l --> pelvis"),
	};
	EXPECT_EQ(Capture.Texts(TEXT("KelDM")), Expected);
}

TEST(KelDMLogPrint, ScreenLogShowsAGreenLineForOneSecond)
{
	GEngine->ClearOnScreenDebugMessages();
	FLogCapture Capture;
	KelDM_Log::printString_ScreenLog(TEXT("on screen"));
	ASSERT_EQ(GEngine->GetOnScreenMessages().Num(), 1);
	const FOnScreenMessage& M = GEngine->GetOnScreenMessages()[0];
	EXPECT_EQ(M.Key, -1);
	EXPECT_FLOAT_EQ(M.TimeToDisplay, 1.0f);
	EXPECT_TRUE(M.DisplayColor == FColor::Green);
	EXPECT_EQ(M.Text, FString(TEXT("on screen")));
	EXPECT_TRUE(M.bNewerOnTop);
	EXPECT_EQ(Capture.Lines().Num(), 0) << "no engine-log line";
}
} // namespace

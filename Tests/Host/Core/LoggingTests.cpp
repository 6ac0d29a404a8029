#include "Support/TestSupport.h"

namespace
{
DECLARE_LOG_CATEGORY_EXTERN(LogTestVerbose, Log, All)
DEFINE_LOG_CATEGORY(LogTestVerbose)
// Lines above Warning are compiled out of this category.
DECLARE_LOG_CATEGORY_EXTERN(LogTestCompiledOut, Log, Warning)
DEFINE_LOG_CATEGORY(LogTestCompiledOut)

int Evaluations = 0;
int32 Counted()
{
	++Evaluations;
	return 7;
}

TEST(Logging, SuppressedLineEvaluatesNeitherFormatNorArguments)
{
	FLogCapture Capture;
	Evaluations = 0;
	LogTestVerbose.SetVerbosity(ELogVerbosity::Error);
	UE_LOG(LogTestVerbose, Warning, TEXT("value %d"), Counted());
	UE_LOG(LogTestCompiledOut, Log, TEXT("value %d"), Counted());
	EXPECT_EQ(Evaluations, 0);
	EXPECT_EQ(Capture.Lines().Num(), 0);

	LogTestVerbose.SetVerbosity(ELogVerbosity::Log);
	UE_LOG(LogTestVerbose, Warning, TEXT("value %d"), Counted());
	EXPECT_EQ(Evaluations, 1);
	ASSERT_EQ(Capture.Lines().Num(), 1);
	EXPECT_EQ(Capture.Lines()[0].Category, FString(TEXT("LogTestVerbose")));
	EXPECT_EQ(Capture.Lines()[0].Verbosity, ELogVerbosity::Warning);
	EXPECT_EQ(Capture.Lines()[0].Text, FString(TEXT("value 7")));
}

TEST(Logging, RunTimeVerbosityIsClampedToCompileTime)
{
	LogTestCompiledOut.SetVerbosity(ELogVerbosity::VeryVerbose);
	EXPECT_EQ(LogTestCompiledOut.GetVerbosity(), ELogVerbosity::Warning);
	EXPECT_EQ(FindLogCategory(TEXT("logtestcompiledout")), &LogTestCompiledOut);
	EXPECT_EQ(FindLogCategory(TEXT("NoSuchCategory")), nullptr);
}
} // namespace

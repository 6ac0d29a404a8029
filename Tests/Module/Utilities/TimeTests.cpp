#include "Support/TestSupport.h"

#include "Engine/Engine.h"
#include "HAL/PlatformTime.h"
#include "HAL/ThreadManager.h"
#include "KelDM_BpFuncLib.h"
#include "Misc/DateTime.h"

#include <cmath>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{
using KelTest::Utf8;

FDateTime At(int32 Year, int32 Month, int32 Day, int32 Hour = 0, int32 Minute = 0, int32 Second = 0,
             int32 Millisecond = 0)
{
	return FDateTime(Year, Month, Day, Hour, Minute, Second, Millisecond);
}

TEST(KelTimeDates, DateStringsFollowThePurpose)
{
	// UTC differs from local time: only the local clock may show.
	FScopedHostClockFreeze Clock(At(2023, 8, 24, 9, 4, 42, 75), At(2023, 8, 24, 1, 4, 42, 75));
	EXPECT_EQ(UKelDM_BpFuncLib::GetCurSystemDateTime(KelDM_DateTimePurpose::LogHeader),
	          FString(TEXT("2023-08-24 09:04:42.075")));
	EXPECT_EQ(UKelDM_BpFuncLib::GetCurSystemDateTime(KelDM_DateTimePurpose::FileName),
	          FString(TEXT("2023_08_24_09_04_42_075")));
	EXPECT_EQ(UKelDM_BpFuncLib::GetCurSystemDateTime(KelDM_DateTimePurpose(2)), FString(TEXT("no content")));
}

TEST(KelTimeDates, ChineseDateNamesEveryWeekdayWithoutLeadingZeros)
{
	const struct
	{
		FDateTime Local;
		const char* Text;
	} Cases[] = {
	    {At(2024, 1, 1), "2024年1月1日星期一"},     {At(2024, 1, 2, 23, 59, 59, 999), "2024年1月2日星期二"},
	    {At(2024, 1, 3), "2024年1月3日星期三"},     {At(2023, 8, 24, 9, 4, 42, 75), "2023年8月24日星期四"},
	    {At(2024, 1, 5), "2024年1月5日星期五"},     {At(2024, 1, 6), "2024年1月6日星期六"},
	    {At(2023, 12, 31), "2023年12月31日星期日"}, {At(905, 2, 3), "905年2月3日星期二"},
	};
	for (const auto& C : Cases)
	{
		FScopedHostClockFreeze Clock(C.Local, At(2000, 1, 1));
		EXPECT_EQ(UKelDM_BpFuncLib::GetTodayDateInChinaFormat(), Utf8(C.Text));
	}
}

TEST(KelTimeDates, MicrosecondStampCountsLocalTimeSince1970)
{
	const struct
	{
		FDateTime Local;
		int64 Micros;
	} Cases[] = {
	    {At(1970, 1, 1), 0},
	    {At(1970, 1, 2, 0, 0, 0, 1), 86400001000},
	    {At(2023, 8, 24, 9, 4, 42, 75), 1692867882075000},
	    {At(2023, 8, 24, 9, 4, 42, 75) + FTimespan(19), 1692867882075001},
	    {At(1969, 12, 31, 23, 59, 59, 999) + FTimespan(5), -999},
	};
	for (const auto& C : Cases)
	{
		FScopedHostClockFreeze Clock(C.Local, At(2000, 1, 1));
		EXPECT_EQ(UKelDM_BpFuncLib::GetCurTimestampInMicroSecond(), C.Micros);
	}
}

TEST(KelTimeDates, WorldTimeIsThePerformanceCounterShiftedBy2To24)
{
	const double Before = FPlatformTime::Seconds();
	const double World = UKelDM_BpFuncLib::getWorldTime();
	const double After = FPlatformTime::Seconds();
	EXPECT_GE(World - 16777216.0, Before - 1e-6);
	EXPECT_LE(World - 16777216.0, After + 1e-6);
	EXPECT_LE(World, UKelDM_BpFuncLib::getWorldTime());
}

TEST(KelTimeTicks, CountersOverSeveralCallsKeepTheRefValue)
{
	struct FStep
	{
		bool Result;
		float Val;
	};
	const struct
	{
		const char* Name;
		bool bAdd;
		float Start, Delta, Threshold;
		std::vector<FStep> Steps;
	} Cases[] = {
	    {"add 0 by 0.5 to 1", true, 0.0f, 0.5f, 1.0f, {{false, 0.5f}, {true, 1.0f}, {false, 1.0f}}},
	    {"add starting at the threshold", true, 2.0f, 0.5f, 2.0f, {{false, 2.0f}}},
	    {"add overshoots", true, 0.9f, 0.5f, 1.0f, {{true, 0.9f + 0.5f}, {false, 0.9f + 0.5f}}},
	    {"subtract 1 by 0.4 to 0",
	     false,
	     1.0f,
	     0.4f,
	     0.0f,
	     {{false, 1.0f - 0.4f},
	      {false, 1.0f - 0.4f - 0.4f},
	      {true, 1.0f - 0.4f - 0.4f - 0.4f},
	      {false, 1.0f - 0.4f - 0.4f - 0.4f}}},
	    {"subtract landing on the threshold", false, 1.0f, 0.5f, 0.5f, {{true, 0.5f}, {false, 0.5f}}},
	    {"subtract at the threshold", false, 0.0f, 0.5f, 0.0f, {{false, 0.0f}}},
	};
	for (const auto& C : Cases)
	{
		float Val = C.Start;
		for (size_t I = 0; I < C.Steps.size(); ++I)
		{
			const bool Result = C.bAdd ? UKelDM_BpFuncLib::TickAdd(Val, C.Delta, C.Threshold)
			                           : UKelDM_BpFuncLib::TickSubtract(Val, C.Delta, C.Threshold);
			EXPECT_EQ(Result, C.Steps[I].Result) << C.Name << ", call " << I + 1;
			EXPECT_EQ(Val, C.Steps[I].Val) << C.Name << ", call " << I + 1;
		}
	}
	EXPECT_LT(1.0f - 0.4f - 0.4f - 0.4f, 0.0f) << "the subtract case ends below 0";
}

TEST(KelTimeTicks, RemainTimeStopsAtZeroAndIgnoresNonPositive)
{
	const struct
	{
		float Start, Delta, Expected;
	} Cases[] = {
	    {0.3f, 0.5f, 0.0f}, {1.0f, 0.25f, 0.75f}, {0.5f, 0.5f, 0.0f},
	    {0.0f, 0.5f, 0.0f}, {-1.0f, 0.5f, -1.0f}, {1.0f, -0.5f, 1.5f},
	};
	for (const auto& C : Cases)
	{
		float Remain = C.Start;
		UKelDM_BpFuncLib::TickRemainTime(Remain, C.Delta);
		EXPECT_EQ(Remain, C.Expected) << C.Start << " - " << C.Delta;
	}
}

TEST(KelTimeTicks, CyclingDropsTheOvershootAndLogsEachCycle)
{
	FLogCapture Capture;
	float Offset = 0.0f;
	const bool Expected[] = {false, true, false, true};
	const float Offsets[] = {0.6f, 0.0f, 0.6f, 0.0f};
	for (int32 I = 0; I < 4; ++I)
	{
		EXPECT_EQ(UKelDM_BpFuncLib::GreaterOrEqual_Cycling(0.6f, 1.0f, Offset), Expected[I]) << "call " << I + 1;
		EXPECT_EQ(Offset, Offsets[I]) << "call " << I + 1;
	}
	EXPECT_EQ(Capture.Texts(TEXT("KelDM")), (TArray<FString>{TEXT("cycle true"), TEXT("cycle true")}));

	for (const float Cycle : {0.0f, -1.0f, NAN})
	{
		float Untouched = 0.3f;
		EXPECT_FALSE(UKelDM_BpFuncLib::GreaterOrEqual_Cycling(5.0f, Cycle, Untouched));
		EXPECT_EQ(Untouched, 0.3f);
	}
	float Exact = 0.5f;
	EXPECT_TRUE(UKelDM_BpFuncLib::GreaterOrEqual_Cycling(0.5f, 1.0f, Exact)) << "reaching the cycle counts";
}

TEST(KelTimeThreads, ThreadQueriesAnswerForTheCallingThread)
{
	const int32 MainId = int32(::gettid());
	EXPECT_EQ(UKelDM_BpFuncLib::GetThreadId(), MainId);
	int32 Id = 0;
	FString Name, Info;
	UKelDM_BpFuncLib::GetCurThreadInfo(Id, Name, Info);
	EXPECT_EQ(Id, MainId);
	EXPECT_EQ(Name, FString(TEXT("GameThread")));
	EXPECT_EQ(Info, FString::Printf(TEXT("GameThread(%d)"), MainId));
	EXPECT_TRUE(UKelDM_BpFuncLib::CurThreadIsInGameThread());
	EXPECT_FALSE(UKelDM_BpFuncLib::CurThreadIsInRenderingThread());
	EXPECT_FALSE(UKelDM_BpFuncLib::CurThreadIsInRhiThread());

	int32 WorkerId = 0, WorkerInfoId = 0, NamedInfoId = 0;
	FString WorkerName = TEXT("stale"), WorkerInfo, NamedName, NamedInfo;
	bool bWorkerInGame = true;
	std::thread(
	    [&]
	    {
		    WorkerId = UKelDM_BpFuncLib::GetThreadId();
		    bWorkerInGame = UKelDM_BpFuncLib::CurThreadIsInGameThread();
		    UKelDM_BpFuncLib::GetCurThreadInfo(WorkerInfoId, WorkerName, WorkerInfo);
		    FThreadManager::SetThreadName(uint32(WorkerId), TEXT("Worker"));
		    UKelDM_BpFuncLib::GetCurThreadInfo(NamedInfoId, NamedName, NamedInfo);
		    FThreadManager::RemoveThreadName(uint32(WorkerId));
	    })
	    .join();
	EXPECT_NE(WorkerId, MainId);
	EXPECT_FALSE(bWorkerInGame);
	EXPECT_EQ(WorkerInfoId, WorkerId);
	EXPECT_EQ(WorkerName, FString());
	EXPECT_EQ(WorkerInfo, FString::Printf(TEXT("(%d)"), WorkerId));
	EXPECT_EQ(NamedInfo, FString::Printf(TEXT("Worker(%d)"), WorkerId));
}

TEST(KelTimeThreads, IsInEditorFollowsTheEditorFlag)
{
	GIsEditor = true;
	EXPECT_TRUE(UKelDM_BpFuncLib::IsInEditor());
	GIsEditor = false;
	EXPECT_FALSE(UKelDM_BpFuncLib::IsInEditor());
}

int32 CountOf(const FString& Text, const FString& Part)
{
	int32 Count = 0;
	for (int32 At = Text.Find(Part, ESearchCase::CaseSensitive); At != INDEX_NONE;
	     At = Text.Find(Part, ESearchCase::CaseSensitive, ESearchDir::FromStart, At + Part.Len()))
		++Count;
	return Count;
}

TEST(KelTimeStack, PrintTraceStackWritesOneTempLineOfDepthFramesFromTheCaller)
{
	FLogCapture Capture;
	UKelDM_BpFuncLib::PrintTraceStack(0);
	UKelDM_BpFuncLib::PrintTraceStack(-2);
	EXPECT_TRUE(Capture.Lines().IsEmpty()) << "no frame, no line";

	UKelDM_BpFuncLib::PrintTraceStack(3);
	const TArray<FCapturedLogLine> Lines = Capture.Lines();
	ASSERT_EQ(Lines.Num(), 1);
	EXPECT_EQ(Lines[0].Category, FString(TEXT("LogTemp")));
	EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Display);
	const FString& Text = Lines[0].Text;
	EXPECT_TRUE(Text.StartsWith(TEXT("Stack Info:\r\n\t"), ESearchCase::CaseSensitive)) << Text;
	EXPECT_EQ(CountOf(Text, TEXT("\r\n\t")), 3) << Text;
	// Each frame reads "function (file Line:n", the parenthesis left open.
	TArray<FString> Frames;
	for (int32 Start = 14; Start <= Text.Len();)
	{
		int32 End = Text.Find(TEXT("\r\n\t"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start);
		if (End == INDEX_NONE)
			End = Text.Len();
		Frames.Add(Text.Mid(Start, End - Start));
		Start = End + 3;
	}
	ASSERT_EQ(Frames.Num(), 3) << Text;
	for (const FString& Frame : Frames)
	{
		const int32 LineAt = Frame.Find(TEXT(" Line:"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		ASSERT_NE(LineAt, INDEX_NONE) << Frame;
		const FString Number = Frame.Mid(LineAt + 6);
		EXPECT_FALSE(Number.IsEmpty()) << Frame;
		EXPECT_EQ(Number, FString::FromInt(std::stoll(Number.ToUtf8()))) << Frame;
		EXPECT_TRUE(Frame.Contains(TEXT(" ("))) << Frame;
	}
	// The innermost frame is this test's body, at its own source file.
	const FString& First = Frames[0];
	EXPECT_TRUE(First.Contains(TEXT("PrintTraceStackWritesOneTempLineOfDepthFramesFromTheCaller"))) << First;
	// File and line come from debug information, which the optimised build lacks.
#if !defined(NDEBUG)
	EXPECT_TRUE(First.Contains(TEXT("TimeTests.cpp Line:"))) << First;
#endif
}

TEST(KelTimeStack, PrintTraceStackIsSilentBelowDisplay)
{
	const ELogVerbosity::Type Saved = LogTemp.GetVerbosity();
	LogTemp.SetVerbosity(ELogVerbosity::Warning);
	FLogCapture Capture;
	UKelDM_BpFuncLib::PrintTraceStack(3);
	LogTemp.SetVerbosity(Saved);
	EXPECT_TRUE(Capture.Lines().IsEmpty());
}
} // namespace

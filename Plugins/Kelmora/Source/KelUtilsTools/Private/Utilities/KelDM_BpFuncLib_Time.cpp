// Time, ticking and threads of the function library: date strings from the
// local clock, timestamps, the tick counters that script graphs call every
// frame, thread and editor queries, and a native stack dump.
//
// The tick counters work in single precision and compare exactly as written
// below, so a NaN input never counts as having crossed a threshold.

#include "Engine/Engine.h"
#include "HAL/PlatformStackWalk.h"
#include "HAL/PlatformTime.h"
#include "HAL/ThreadManager.h"
#include "KelDM_BpFuncLib.h"
#include "KelDM_Log.h"
#include "Misc/DateTime.h"

FString UKelDM_BpFuncLib::GetCurSystemDateTime(KelDM_DateTimePurpose purpose)
{
	switch (purpose)
	{
	case KelDM_DateTimePurpose::LogHeader:
		return FDateTime::Now().ToString(TEXT("%Y-%m-%d %H:%M:%S.%s"));
	case KelDM_DateTimePurpose::FileName:
		return FDateTime::Now().ToString(TEXT("%Y_%m_%d_%H_%M_%S_%s"));
	}
	return TEXT("no content");
}

FString UKelDM_BpFuncLib::GetTodayDateInChinaFormat()
{
	// Monday first, as EDayOfWeek counts.
	static const TCHAR* const WeekDays[] = {
	    TEXT("星期一"), TEXT("星期二"), TEXT("星期三"), TEXT("星期四"), TEXT("星期五"), TEXT("星期六"), TEXT("星期日"),
	};
	const FDateTime Today = FDateTime::Now();
	int32 Year = 0;
	int32 Month = 0;
	int32 Day = 0;
	Today.GetDate(Year, Month, Day);
	return FString::Printf(TEXT("%d年%d月%d日%s"), Year, Month, Day, WeekDays[int32(Today.GetDayOfWeek())]);
}

// Local wall-clock ticks since 1970-01-01 00:00 local time, so the value is
// offset from Unix time by the zone's offset from UTC; it is not corrected.
int64 UKelDM_BpFuncLib::GetCurTimestampInMicroSecond()
{
	static const FDateTime Epoch(1970, 1, 1);
	return (FDateTime::Now() - Epoch).GetTicks() / ETimespan::TicksPerMicrosecond;
}

// The 64-bit counter, so the value never wraps while the process runs.
double UKelDM_BpFuncLib::getWorldTime()
{
	return double(FPlatformTime::Cycles64()) * FPlatformTime::GetSecondsPerCycle64() + 16777216.0;
}

bool UKelDM_BpFuncLib::TickAdd(float& val, float deltaTime, float threhold)
{
	if (val >= threhold)
		return false;
	val = val + deltaTime;
	return val >= threhold;
}

bool UKelDM_BpFuncLib::TickSubtract(float& val, float deltaTime, float threhold)
{
	if (!(val > threhold))
		return false;
	val = val - deltaTime;
	return threhold >= val;
}

void UKelDM_BpFuncLib::TickRemainTime(float& remainTime, float deltaTime)
{
	if (remainTime > 0.0f)
	{
		remainTime = remainTime - deltaTime;
		if (!(remainTime >= 0.0f))
			remainTime = 0.0f;
	}
}

// The overshoot past cycleTime is dropped, not carried into the next cycle.
bool UKelDM_BpFuncLib::GreaterOrEqual_Cycling(float deltaTime, float cycleTime, float& offsetTime)
{
	if (!(cycleTime > 0.0f))
		return false;
	offsetTime = offsetTime + deltaTime;
	if (offsetTime >= cycleTime)
	{
		offsetTime = 0.0f;
		KelDM_Log::printString(TEXT("cycle true"));
		return true;
	}
	return false;
}

int32 UKelDM_BpFuncLib::GetThreadId()
{
	return int32(FPlatformTLS::GetCurrentThreadId());
}

void UKelDM_BpFuncLib::GetCurThreadInfo(int32& curThreadId, FString& curThreadName, FString& curThreadInfo)
{
	const uint32 Id = FPlatformTLS::GetCurrentThreadId();
	curThreadId = int32(Id);
	curThreadName = FThreadManager::GetThreadName(Id);
	curThreadInfo = curThreadName + TEXT("(") + FString::FromInt(curThreadId) + TEXT(")");
}

bool UKelDM_BpFuncLib::CurThreadIsInGameThread()
{
	return IsInGameThread();
}

bool UKelDM_BpFuncLib::CurThreadIsInRenderingThread()
{
	return IsInRenderingThread();
}

bool UKelDM_BpFuncLib::CurThreadIsInRhiThread()
{
	return IsInRHIThread();
}

bool UKelDM_BpFuncLib::IsInEditor()
{
	return GIsEditor;
}

// One LogTemp Display line: "Stack Info:", then per frame "\r\n\t" and
// "function (file Line:n" (the parenthesis stays open), innermost first,
// starting at the caller. No line at all when no frame was captured.
void UKelDM_BpFuncLib::PrintTraceStack(int32 Depth)
{
	const TArray<FProgramCounterSymbolInfo> Frames = FPlatformStackWalk::GetStack(1, Depth);
	if (Frames.IsEmpty())
		return;
	FString Text = TEXT("Stack Info:");
	for (const FProgramCounterSymbolInfo& Frame : Frames)
	{
		Text += TEXT("\r\n\t");
		Text += FString::Printf(TEXT("%s (%s Line:%d"), UTF8_TO_TCHAR(Frame.FunctionName),
		                        UTF8_TO_TCHAR(Frame.Filename), Frame.LineNumber);
	}
	UE_LOG(LogTemp, Display, TEXT("%s"), *Text);
}

void UKelDM_BpFuncLib::TestUParamRef(FString& str, FString& otherStr)
{
	str = TEXT("hello UPARAM(ref)");
	otherStr = TEXT("other msg");
}

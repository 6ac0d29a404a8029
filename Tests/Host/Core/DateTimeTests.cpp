#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/DateTime.h"
#include "Support/TestSupport.h"

#include <cmath>

namespace
{
// 2023-08-24 09:04:42.075 local, a Thursday, day 236 of the year.
const FDateTime FrozenLocal(2023, 8, 24, 9, 4, 42, 75);
const FDateTime FrozenUtc(2023, 8, 24, 1, 4, 42, 75);

struct FFormatCase
{
	const TCHAR* Format;
	const TCHAR* Expected;
};

TEST(DateTime, FormatsTheFrozenLocalClock)
{
	const FFormatCase Cases[] = {
	    {TEXT("%Y-%m-%d %H:%M:%S.%s"), TEXT("2023-08-24 09:04:42.075")},
	    {TEXT("%Y_%m_%d_%H_%M_%S_%s"), TEXT("2023_08_24_09_04_42_075")},
	    {TEXT("%y|%e|%l|%I|%p|%P|%j"), TEXT("23|24|9|09|AM|am|236")},
	    {TEXT("%a %A %b %h %B %w"), TEXT("Thu Thursday Aug Aug August 4")},
	    {TEXT("100%% %q%"), TEXT("100% q%")},
	    {TEXT(""), TEXT("")},
	};
	FScopedHostClockFreeze Freeze(FrozenLocal, FrozenUtc);
	const FDateTime Now = FDateTime::Now();
	for (const auto& C : Cases)
		EXPECT_EQ(Now.ToString(C.Format), FString(C.Expected)) << FString(C.Format);
	EXPECT_EQ(Now.ToString(), FString(TEXT("2023.08.24-09.04.42")));
	EXPECT_EQ(FDateTime::UtcNow(), FrozenUtc);
}

TEST(DateTime, TwelveHourClockAndSmallFields)
{
	EXPECT_EQ(FDateTime(2024, 1, 1).ToString(TEXT("%H %I %l %p")), FString(TEXT("00 12 12 AM")));
	EXPECT_EQ(FDateTime(2024, 1, 1, 12).ToString(TEXT("%I %p")), FString(TEXT("12 PM")));
	EXPECT_EQ(FDateTime(2024, 1, 1, 21, 5, 7, 3).ToString(TEXT("%l %P %M:%S.%s %j %e")),
	          FString(TEXT("9 pm 05:07.003 001 1")));
	EXPECT_EQ(FDateTime(7, 12, 31).ToString(TEXT("%Y %y %j")), FString(TEXT("0007 07 365")));
	EXPECT_EQ(FDateTime(2024, 1, 7).ToString(TEXT("%w %a")), FString(TEXT("0 Sun")));
}

TEST(DateTime, ReleaseReturnsToTheSystemClock)
{
	FHostClock::Freeze(FrozenLocal, FrozenUtc);
	EXPECT_TRUE(FHostClock::IsFrozen());
	EXPECT_EQ(FDateTime::Now(), FrozenLocal);
	FHostClock::Release();
	EXPECT_FALSE(FHostClock::IsFrozen());
	EXPECT_GE(FDateTime::UtcNow().GetYear(), 2024);
	// Local and UTC differ by the zone's offset, at most 14 hours either way.
	const double OffsetHours = (FDateTime::Now() - FDateTime::UtcNow()).GetTotalHours();
	EXPECT_LE(std::abs(OffsetHours), 14.01);
}

TEST(DateTime, TicksOfKnownDates)
{
	const struct
	{
		FDateTime Date;
		int64 Ticks;
	} Cases[] = {
	    {FDateTime(1, 1, 1), 0},
	    {FDateTime(1970, 1, 1), 621355968000000000},
	    {FDateTime(2000, 1, 1), 630822816000000000},
	    {FDateTime(2000, 3, 1), 630822816000000000 + 60 * ETimespan::TicksPerDay},
	    {FDateTime(1970, 1, 1, 0, 0, 1, 500), 621355968000000000 + 15000000},
	    {FDateTime(9999, 12, 31, 23, 59, 59, 999), FDateTime::MaxValue().GetTicks() - 9999},
	};
	for (const auto& C : Cases)
		EXPECT_EQ(C.Date.GetTicks(), C.Ticks) << C.Date.ToString();
}

TEST(DateTime, FieldsRoundTripThroughTicks)
{
	const struct
	{
		int32 Y, M, D, H, Mi, S, Ms, DayOfYear;
	} Cases[] = {
	    {1, 1, 1, 0, 0, 0, 0, 1},
	    {1600, 12, 31, 23, 59, 59, 999, 366},
	    {1900, 3, 1, 1, 2, 3, 4, 60},
	    {2024, 2, 29, 12, 30, 0, 500, 60},
	    {2024, 12, 31, 6, 7, 8, 9, 366},
	    {2023, 12, 31, 0, 0, 0, 1, 365},
	    {9999, 12, 31, 23, 59, 59, 999, 365},
	};
	for (const auto& C : Cases)
	{
		const FDateTime T(C.Y, C.M, C.D, C.H, C.Mi, C.S, C.Ms);
		EXPECT_EQ(T.GetYear(), C.Y);
		EXPECT_EQ(T.GetMonth(), C.M);
		EXPECT_EQ(T.GetDay(), C.D);
		EXPECT_EQ(T.GetHour(), C.H);
		EXPECT_EQ(T.GetMinute(), C.Mi);
		EXPECT_EQ(T.GetSecond(), C.S);
		EXPECT_EQ(T.GetMillisecond(), C.Ms);
		EXPECT_EQ(T.GetDayOfYear(), C.DayOfYear) << T.ToString();
	}
}

TEST(DateTime, DayOfWeek)
{
	const struct
	{
		FDateTime Date;
		EDayOfWeek Day;
	} Cases[] = {
	    {FDateTime(2024, 1, 1), EDayOfWeek::Monday},   {FDateTime(2023, 8, 24, 23, 59), EDayOfWeek::Thursday},
	    {FDateTime(1970, 1, 1), EDayOfWeek::Thursday}, {FDateTime(2000, 2, 29), EDayOfWeek::Tuesday},
	    {FDateTime(2023, 8, 27), EDayOfWeek::Sunday},  {FDateTime(1, 1, 1), EDayOfWeek::Monday},
	    {FDateTime(9999, 12, 31), EDayOfWeek::Friday},
	};
	for (const auto& C : Cases)
		EXPECT_EQ(C.Date.GetDayOfWeek(), C.Day) << C.Date.ToString();
}

TEST(DateTime, UnixTimestamps)
{
	EXPECT_EQ(FDateTime::FromUnixTimestamp(0), FDateTime(1970, 1, 1));
	EXPECT_EQ(FDateTime::FromUnixTimestamp(1692867882), FDateTime(2023, 8, 24, 9, 4, 42));
	for (const int64 Seconds : {int64(0), int64(1692867882), int64(-1), int64(-86401), int64(253402300799)})
		EXPECT_EQ(FDateTime::FromUnixTimestamp(Seconds).ToUnixTimestamp(), Seconds);
	// Fractions round toward the past, on both sides of 1970.
	EXPECT_EQ(FDateTime(1969, 12, 31, 23, 59, 59, 500).ToUnixTimestamp(), -1);
	EXPECT_EQ(FDateTime(1970, 1, 1, 0, 0, 0, 999).ToUnixTimestamp(), 0);
}

TEST(DateTime, ArithmeticAndComparison)
{
	const FDateTime Leap(2024, 2, 28, 23, 0);
	EXPECT_EQ(Leap + FTimespan::FromHours(1), FDateTime(2024, 2, 29));
	EXPECT_EQ(FDateTime(2024, 3, 1) - FTimespan::FromDays(1), FDateTime(2024, 2, 29));
	EXPECT_EQ(FDateTime(2024, 3, 1) - FDateTime(2024, 2, 28), FTimespan::FromDays(2));
	EXPECT_DOUBLE_EQ((FDateTime(2024, 1, 1, 0, 0, 1, 250) - FDateTime(2024, 1, 1)).GetTotalMilliseconds(), 1250.0);
	EXPECT_LT(FDateTime(2023, 12, 31, 23, 59, 59, 999), FDateTime(2024, 1, 1));
	EXPECT_EQ(FTimespan(1, 2, 3).GetTicks(), 3723 * ETimespan::TicksPerSecond);
	EXPECT_EQ(Leap.GetDate(), FDateTime(2024, 2, 28));
	EXPECT_EQ(Leap.GetTimeOfDay(), FTimespan::FromHours(23));
}

TEST(DateTime, Validation)
{
	EXPECT_TRUE(FDateTime::Validate(2024, 2, 29, 0, 0, 0, 0));
	EXPECT_TRUE(FDateTime::Validate(2000, 2, 29, 23, 59, 59, 999));
	EXPECT_FALSE(FDateTime::Validate(2023, 2, 29, 0, 0, 0, 0));
	EXPECT_FALSE(FDateTime::Validate(1900, 2, 29, 0, 0, 0, 0));
	EXPECT_FALSE(FDateTime::Validate(2024, 13, 1, 0, 0, 0, 0));
	EXPECT_FALSE(FDateTime::Validate(0, 1, 1, 0, 0, 0, 0));
	EXPECT_FALSE(FDateTime::Validate(2024, 1, 1, 24, 0, 0, 0));
	EXPECT_FALSE(FDateTime::Validate(2024, 1, 1, 0, 0, 0, 1000));
	EXPECT_DEATH(FDateTime(2023, 2, 29), "field out of range");
}

TEST(PlatformTime, CountersRunWhileTheClockIsFrozen)
{
	FScopedHostClockFreeze Freeze(FrozenLocal, FrozenUtc);
	const uint64 C0 = FPlatformTime::Cycles64();
	const double S0 = FPlatformTime::Seconds();
	FPlatformProcess::Sleep(0.02f);
	const uint64 C1 = FPlatformTime::Cycles64();
	const double S1 = FPlatformTime::Seconds();
	EXPECT_GE(double(C1 - C0) * FPlatformTime::GetSecondsPerCycle64(), 0.02);
	EXPECT_GE(S1 - S0, 0.02);
	// Cycles() is the low half of Cycles64().
	EXPECT_LT(uint32(FPlatformTime::Cycles() - uint32(C1)), 60000000u);
	EXPECT_EQ(FDateTime::Now(), FrozenLocal);
}
} // namespace

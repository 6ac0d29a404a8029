// Calendar dates and times of day (FDateTime) and the host clock that tests
// can freeze (FHostClock). Durations (FTimespan) are in Misc/Timespan.h.
//
// FDateTime is a count of 100-nanosecond ticks since 0001-01-01 00:00:00.000
// in the proleptic Gregorian calendar, with no time zone attached: Now() gives
// the local wall-clock time of the system zone, UtcNow() the UTC time, and the
// two differ by the zone's offset. Valid dates run from 0001-01-01 to
// 9999-12-31 23:59:59.9999999 (ticks 0 to MaxValue().GetTicks()); arithmetic
// that leaves the range is not checked and gives dates whose getters are
// meaningless. Constructing from fields outside their ranges (Validate) is a
// checked error.
//
// Getters: GetYear 1..9999, GetMonth 1..12, GetDay 1..31, GetHour 0..23,
// GetHour12 1..12, GetMinute/GetSecond 0..59, GetMillisecond 0..999,
// GetDayOfYear 1..366, GetDayOfWeek Monday (0) .. Sunday (6).
//
// ToString(Format) copies Format, replacing these conversions:
//   %Y four-digit year        %y two-digit year        %m month 01-12
//   %d day 01-31              %e day 1-31              %j day of year 001-366
//   %H hour 00-23             %I hour 01-12            %l hour 1-12
//   %M minute 00-59           %S second 00-59          %s millisecond 000-999
//   %p AM/PM                  %P am/pm                 %w weekday 0-6, Sunday 0
//   %a Mon..Sun               %A Monday..Sunday        %b, %h Jan..Dec
//   %B January..December      %% a single %
// Any other character after '%' is copied without the '%' (as the engine
// does); a '%' at the very end is copied. ToString() uses "%Y.%m.%d-%H.%M.%S".
//
// Unix timestamps are whole seconds since 1970-01-01 00:00:00; ToUnixTimestamp
// rounds toward negative infinity, so dates before 1970 give negative values.
//
// FHostClock: Freeze(Local, Utc) makes Now() return Local and UtcNow() return
// Utc until Release(); nothing else reads the frozen values (FPlatformTime
// keeps running). FScopedHostClockFreeze freezes for its lifetime. Freezing
// and releasing are thread-safe; a frozen clock stands still.
#pragma once

#include "Containers/UnrealString.h"
#include "Misc/Timespan.h"

#include <compare>

enum class EDayOfWeek : uint8
{
	Monday = 0,
	Tuesday,
	Wednesday,
	Thursday,
	Friday,
	Saturday,
	Sunday,
};

struct HOST_API FDateTime
{
public:
	constexpr FDateTime() = default;
	constexpr explicit FDateTime(int64 InTicks) : Ticks(InTicks) {}
	// Checked: the fields must pass Validate.
	FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour = 0, int32 Minute = 0, int32 Second = 0,
	          int32 Millisecond = 0);

	// Local wall-clock time of the system zone (or the frozen local time).
	static FDateTime Now();
	// UTC time (or the frozen UTC time).
	static FDateTime UtcNow();
	static FDateTime FromUnixTimestamp(int64 UnixTime);
	static constexpr FDateTime MinValue() { return FDateTime(int64(0)); }
	static constexpr FDateTime MaxValue() { return FDateTime(int64(3652059) * ETimespan::TicksPerDay - 1); }

	static bool Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond);
	static bool IsLeapYear(int32 Year);
	// 0 for a month outside 1..12.
	static int32 DaysInMonth(int32 Year, int32 Month);

	constexpr int64 GetTicks() const { return Ticks; }
	int64 ToUnixTimestamp() const;

	void GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const;
	int32 GetYear() const;
	int32 GetMonth() const;
	int32 GetDay() const;
	int32 GetDayOfYear() const;
	EDayOfWeek GetDayOfWeek() const;
	int32 GetHour() const { return int32((Ticks / ETimespan::TicksPerHour) % 24); }
	int32 GetHour12() const;
	int32 GetMinute() const { return int32((Ticks / ETimespan::TicksPerMinute) % 60); }
	int32 GetSecond() const { return int32((Ticks / ETimespan::TicksPerSecond) % 60); }
	int32 GetMillisecond() const { return int32((Ticks / ETimespan::TicksPerMillisecond) % 1000); }
	bool IsMorning() const { return GetHour() < 12; }
	// Midnight of the same day.
	FDateTime GetDate() const { return FDateTime(Ticks - Ticks % ETimespan::TicksPerDay); }
	FTimespan GetTimeOfDay() const { return FTimespan(Ticks % ETimespan::TicksPerDay); }

	FString ToString() const;
	FString ToString(const TCHAR* Format) const;

	constexpr FDateTime operator+(FTimespan Span) const { return FDateTime(Ticks + Span.GetTicks()); }
	constexpr FDateTime operator-(FTimespan Span) const { return FDateTime(Ticks - Span.GetTicks()); }
	constexpr FTimespan operator-(FDateTime Other) const { return FTimespan(Ticks - Other.Ticks); }
	constexpr FDateTime& operator+=(FTimespan Span)
	{
		Ticks += Span.GetTicks();
		return *this;
	}
	constexpr FDateTime& operator-=(FTimespan Span)
	{
		Ticks -= Span.GetTicks();
		return *this;
	}
	constexpr bool operator==(const FDateTime& Other) const { return Ticks == Other.Ticks; }
	constexpr bool operator!=(const FDateTime& Other) const { return Ticks != Other.Ticks; }
	constexpr bool operator<(const FDateTime& Other) const { return Ticks < Other.Ticks; }
	constexpr bool operator<=(const FDateTime& Other) const { return Ticks <= Other.Ticks; }
	constexpr bool operator>(const FDateTime& Other) const { return Ticks > Other.Ticks; }
	constexpr bool operator>=(const FDateTime& Other) const { return Ticks >= Other.Ticks; }

private:
	int64 Ticks = 0;
};

// The host's wall clock, which tests and tools can stop at chosen times.
class HOST_API FHostClock
{
public:
	static void Freeze(FDateTime Local, FDateTime Utc);
	static void Release();
	static bool IsFrozen();
};

// Freezes the host clock while it lives; releases it when it goes.
class HOST_API FScopedHostClockFreeze
{
public:
	FScopedHostClockFreeze(FDateTime Local, FDateTime Utc) { FHostClock::Freeze(Local, Utc); }
	~FScopedHostClockFreeze() { FHostClock::Release(); }
	FScopedHostClockFreeze(const FScopedHostClockFreeze&) = delete;
	FScopedHostClockFreeze& operator=(const FScopedHostClockFreeze&) = delete;
};

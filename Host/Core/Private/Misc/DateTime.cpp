#include "Misc/DateTime.h"

#include <atomic>
#include <ctime>

namespace
{
// Days from 1970-01-01 to 0001-01-01 and back (proleptic Gregorian).
constexpr int64 DaysFrom0001To1970 = 719162;
constexpr int64 UnixEpochTicks = DaysFrom0001To1970 * ETimespan::TicksPerDay;

// Days since 1970-01-01 of a civil date.
constexpr int64 DaysFromCivil(int64 Y, int64 M, int64 D)
{
	Y -= M <= 2 ? 1 : 0;
	const int64 Era = (Y >= 0 ? Y : Y - 399) / 400;
	const int64 YearOfEra = Y - Era * 400;
	const int64 DayOfYear = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
	const int64 DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
	return Era * 146097 + DayOfEra - 719468;
}

constexpr void CivilFromDays(int64 Z, int32& OutY, int32& OutM, int32& OutD)
{
	Z += 719468;
	const int64 Era = (Z >= 0 ? Z : Z - 146096) / 146097;
	const int64 DayOfEra = Z - Era * 146097;
	const int64 YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
	const int64 DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
	const int64 Mp = (5 * DayOfYear + 2) / 153;
	const int64 D = DayOfYear - (153 * Mp + 2) / 5 + 1;
	const int64 M = Mp < 10 ? Mp + 3 : Mp - 9;
	OutY = int32(YearOfEra + Era * 400 + (M <= 2 ? 1 : 0));
	OutM = int32(M);
	OutD = int32(D);
}

static_assert(DaysFromCivil(1, 1, 1) == -DaysFrom0001To1970);

std::atomic<bool> GFrozen{false};
std::atomic<int64> GFrozenLocal{0};
std::atomic<int64> GFrozenUtc{0};

const TCHAR* const DayNames[] = {TEXT("Monday"), TEXT("Tuesday"),  TEXT("Wednesday"), TEXT("Thursday"),
                                 TEXT("Friday"), TEXT("Saturday"), TEXT("Sunday")};
const TCHAR* const MonthNames[] = {TEXT("January"),   TEXT("February"), TEXT("March"),    TEXT("April"),
                                   TEXT("May"),       TEXT("June"),     TEXT("July"),     TEXT("August"),
                                   TEXT("September"), TEXT("October"),  TEXT("November"), TEXT("December")};

void AppendPadded(FString& Out, int64 Value, int32 Width)
{
	TCHAR Digits[24];
	int32 N = 0;
	do
	{
		Digits[N++] = TCHAR(u'0' + Value % 10);
		Value /= 10;
	} while (Value > 0);
	for (int32 I = N; I < Width; ++I)
		Out.AppendChar(u'0');
	while (N > 0)
		Out.AppendChar(Digits[--N]);
}
} // namespace

bool FDateTime::IsLeapYear(int32 Year)
{
	return (Year % 4 == 0) && (Year % 100 != 0 || Year % 400 == 0);
}

int32 FDateTime::DaysInMonth(int32 Year, int32 Month)
{
	static constexpr int32 Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	if (Month < 1 || Month > 12)
		return 0;
	return (Month == 2 && IsLeapYear(Year)) ? 29 : Days[Month - 1];
}

bool FDateTime::Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInMonth(Year, Month) &&
	       Hour >= 0 && Hour <= 23 && Minute >= 0 && Minute <= 59 && Second >= 0 && Second <= 59 && Millisecond >= 0 &&
	       Millisecond <= 999;
}

FDateTime::FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	checkf(Validate(Year, Month, Day, Hour, Minute, Second, Millisecond), "FDateTime: field out of range");
	const int64 Days = DaysFromCivil(Year, Month, Day) + DaysFrom0001To1970;
	Ticks = Days * ETimespan::TicksPerDay + Hour * ETimespan::TicksPerHour + Minute * ETimespan::TicksPerMinute +
	        Second * ETimespan::TicksPerSecond + Millisecond * ETimespan::TicksPerMillisecond;
}

FDateTime FDateTime::UtcNow()
{
	if (GFrozen.load(std::memory_order_acquire))
		return FDateTime(GFrozenUtc.load(std::memory_order_relaxed));
	timespec Ts{};
	clock_gettime(CLOCK_REALTIME, &Ts);
	return FDateTime(UnixEpochTicks + int64(Ts.tv_sec) * ETimespan::TicksPerSecond + Ts.tv_nsec / 100);
}

FDateTime FDateTime::Now()
{
	if (GFrozen.load(std::memory_order_acquire))
		return FDateTime(GFrozenLocal.load(std::memory_order_relaxed));
	timespec Ts{};
	clock_gettime(CLOCK_REALTIME, &Ts);
	const time_t Seconds = Ts.tv_sec;
	tm Local{};
	if (!localtime_r(&Seconds, &Local))
		return FDateTime(UnixEpochTicks + int64(Ts.tv_sec) * ETimespan::TicksPerSecond + Ts.tv_nsec / 100);
	const int32 Second = Local.tm_sec > 59 ? 59 : Local.tm_sec; // a leap second shows as :59
	const FDateTime Whole(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour, Local.tm_min, Second);
	return FDateTime(Whole.Ticks + Ts.tv_nsec / 100);
}

FDateTime FDateTime::FromUnixTimestamp(int64 UnixTime)
{
	return FDateTime(UnixEpochTicks + UnixTime * ETimespan::TicksPerSecond);
}

int64 FDateTime::ToUnixTimestamp() const
{
	const int64 Delta = Ticks - UnixEpochTicks;
	int64 Seconds = Delta / ETimespan::TicksPerSecond;
	if (Delta % ETimespan::TicksPerSecond < 0)
		--Seconds;
	return Seconds;
}

void FDateTime::GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const
{
	CivilFromDays(Ticks / ETimespan::TicksPerDay - DaysFrom0001To1970, OutYear, OutMonth, OutDay);
}

int32 FDateTime::GetYear() const
{
	int32 Y, M, D;
	GetDate(Y, M, D);
	return Y;
}

int32 FDateTime::GetMonth() const
{
	int32 Y, M, D;
	GetDate(Y, M, D);
	return M;
}

int32 FDateTime::GetDay() const
{
	int32 Y, M, D;
	GetDate(Y, M, D);
	return D;
}

int32 FDateTime::GetDayOfYear() const
{
	int32 Y, M, D;
	GetDate(Y, M, D);
	return int32(DaysFromCivil(Y, M, D) - DaysFromCivil(Y, 1, 1)) + 1;
}

EDayOfWeek FDateTime::GetDayOfWeek() const
{
	// 0001-01-01 was a Monday.
	return EDayOfWeek((Ticks / ETimespan::TicksPerDay) % 7);
}

int32 FDateTime::GetHour12() const
{
	const int32 H = GetHour() % 12;
	return H == 0 ? 12 : H;
}

FString FDateTime::ToString() const
{
	return ToString(TEXT("%Y.%m.%d-%H.%M.%S"));
}

FString FDateTime::ToString(const TCHAR* Format) const
{
	FString Out;
	if (!Format)
		return Out;
	int32 Y, M, D;
	GetDate(Y, M, D);
	const int32 Dow = int32(GetDayOfWeek());
	for (const TCHAR* P = Format; *P; ++P)
	{
		if (*P != u'%')
		{
			Out.AppendChar(*P);
			continue;
		}
		if (P[1] == 0)
		{
			Out.AppendChar(u'%');
			break;
		}
		switch (*++P)
		{
		case u'Y':
			AppendPadded(Out, Y, 4);
			break;
		case u'y':
			AppendPadded(Out, Y % 100, 2);
			break;
		case u'm':
			AppendPadded(Out, M, 2);
			break;
		case u'd':
			AppendPadded(Out, D, 2);
			break;
		case u'e':
			AppendPadded(Out, D, 1);
			break;
		case u'j':
			AppendPadded(Out, GetDayOfYear(), 3);
			break;
		case u'H':
			AppendPadded(Out, GetHour(), 2);
			break;
		case u'I':
			AppendPadded(Out, GetHour12(), 2);
			break;
		case u'l':
			AppendPadded(Out, GetHour12(), 1);
			break;
		case u'M':
			AppendPadded(Out, GetMinute(), 2);
			break;
		case u'S':
			AppendPadded(Out, GetSecond(), 2);
			break;
		case u's':
			AppendPadded(Out, GetMillisecond(), 3);
			break;
		case u'p':
			Out += IsMorning() ? TEXT("AM") : TEXT("PM");
			break;
		case u'P':
			Out += IsMorning() ? TEXT("am") : TEXT("pm");
			break;
		case u'w':
			AppendPadded(Out, (Dow + 1) % 7, 1);
			break;
		case u'a':
			Out.Append(DayNames[Dow], 3);
			break;
		case u'A':
			Out += DayNames[Dow];
			break;
		case u'b':
		case u'h':
			Out.Append(MonthNames[M - 1], 3);
			break;
		case u'B':
			Out += MonthNames[M - 1];
			break;
		default:
			Out.AppendChar(*P);
			break; // also "%%"
		}
	}
	return Out;
}

void FHostClock::Freeze(FDateTime Local, FDateTime Utc)
{
	GFrozenLocal.store(Local.GetTicks(), std::memory_order_relaxed);
	GFrozenUtc.store(Utc.GetTicks(), std::memory_order_relaxed);
	GFrozen.store(true, std::memory_order_release);
}

void FHostClock::Release()
{
	GFrozen.store(false, std::memory_order_release);
}

bool FHostClock::IsFrozen()
{
	return GFrozen.load(std::memory_order_acquire);
}

// FTimespan: a signed duration in 100-nanosecond ticks, and ETimespan, the
// tick counts of the common units. The difference of two FDateTime values
// is an FTimespan; FromDays and FromHours truncate toward zero.
// Plain values, any thread.
#pragma once

#include "CoreTypes.h"

#include <compare>

namespace ETimespan
{
inline constexpr int64 TicksPerMicrosecond = 10;
inline constexpr int64 TicksPerMillisecond = 10000;
inline constexpr int64 TicksPerSecond = 10000000;
inline constexpr int64 TicksPerMinute = 600000000;
inline constexpr int64 TicksPerHour = 36000000000;
inline constexpr int64 TicksPerDay = 864000000000;
} // namespace ETimespan

// A signed duration in 100-nanosecond ticks.
struct FTimespan
{
public:
	constexpr FTimespan() = default;
	constexpr explicit FTimespan(int64 InTicks) : Ticks(InTicks) {}
	constexpr FTimespan(int32 Hours, int32 Minutes, int32 Seconds)
	    : Ticks(Hours * ETimespan::TicksPerHour + Minutes * ETimespan::TicksPerMinute +
	            Seconds * ETimespan::TicksPerSecond)
	{
	}

	static constexpr FTimespan FromDays(double Days) { return FTimespan(int64(Days * ETimespan::TicksPerDay)); }
	static constexpr FTimespan FromHours(double Hours) { return FTimespan(int64(Hours * ETimespan::TicksPerHour)); }

	constexpr int64 GetTicks() const { return Ticks; }
	constexpr double GetTotalHours() const { return double(Ticks) / ETimespan::TicksPerHour; }
	constexpr double GetTotalMilliseconds() const { return double(Ticks) / ETimespan::TicksPerMillisecond; }

	constexpr FTimespan operator+(FTimespan Other) const { return FTimespan(Ticks + Other.Ticks); }
	constexpr FTimespan operator-(FTimespan Other) const { return FTimespan(Ticks - Other.Ticks); }
	constexpr FTimespan operator-() const { return FTimespan(-Ticks); }
	constexpr FTimespan& operator+=(FTimespan Other)
	{
		Ticks += Other.Ticks;
		return *this;
	}
	constexpr FTimespan& operator-=(FTimespan Other)
	{
		Ticks -= Other.Ticks;
		return *this;
	}
	constexpr bool operator==(const FTimespan& Other) const { return Ticks == Other.Ticks; }
	constexpr bool operator!=(const FTimespan& Other) const { return Ticks != Other.Ticks; }
	constexpr bool operator<(const FTimespan& Other) const { return Ticks < Other.Ticks; }
	constexpr bool operator<=(const FTimespan& Other) const { return Ticks <= Other.Ticks; }
	constexpr bool operator>(const FTimespan& Other) const { return Ticks > Other.Ticks; }
	constexpr bool operator>=(const FTimespan& Other) const { return Ticks >= Other.Ticks; }

private:
	int64 Ticks = 0;
};

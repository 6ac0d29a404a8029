#include "KelBodyData.h"

#include "KelMotionStamp.h"

#include <chrono>
#include <ctime>
#include <utility>

int64 KelMotion::CurrentLocalTicks()
{
	using namespace std::chrono;
	// Ticks from 0001-01-01 to 1970-01-01.
	constexpr int64 UnixEpochTicks = 621355968000000000LL;
	const int64 UtcTicks = duration_cast<duration<int64, std::ratio<1, 10000000>>>(system_clock::now().time_since_epoch()).count();
	const time_t Seconds = time_t(UtcTicks / 10000000);
	tm Local{};
	localtime_r(&Seconds, &Local);
	return UnixEpochTicks + UtcTicks + int64(Local.tm_gmtoff) * 10000000;
}

FKelBodyData::FKelBodyData() : id(KelMotion::CurrentLocalTicks()) {}

FKelBodyData::FKelBodyData(const FKelBodyData& Other) = default;

FKelBodyData::FKelBodyData(FKelBodyData&& Other) noexcept
    : id(Other.id), totalTime(Other.totalTime), names(std::move(Other.names)),
      frameRotations(std::move(Other.frameRotations)), curves(std::move(Other.curves)),
      hipsPosCurve(std::move(Other.hipsPosCurve)), hipsInitPos(Other.hipsInitPos)
{
}

FKelBodyData& FKelBodyData::operator=(const FKelBodyData& Other)
{
	if (this != &Other)
	{
		id = Other.id;
		totalTime = Other.totalTime;
		names = Other.names;
		frameRotations = Other.frameRotations;
		curves = Other.curves;
		hipsPosCurve = Other.hipsPosCurve;
		hipsInitPos = Other.hipsInitPos;
	}
	return *this;
}

FKelBodyData& FKelBodyData::operator=(FKelBodyData&& Other) noexcept
{
	if (this != &Other)
	{
		id = Other.id;
		totalTime = Other.totalTime;
		names = std::move(Other.names);
		frameRotations = std::move(Other.frameRotations);
		curves = std::move(Other.curves);
		hipsPosCurve = std::move(Other.hipsPosCurve);
		hipsInitPos = Other.hipsInitPos;
	}
	return *this;
}

FKelBodyData::~FKelBodyData() = default;

FString FKelBodyData::GetNamesStr() const
{
	FString Out;
	for (const FString& Name : names)
	{
		Out += Name;
		Out += TEXT(",");
	}
	return Out;
}

/*
 * Gives the body animation record its creation, copying, moving and name listing. A default-made
 * record takes its id from the local clock, while copies and moves carry over the source's id, so
 * an id does not tell a record from its copies.
 */
#include "KelBodyData.h"

#include "Misc/DateTime.h"

#include <utility>

FKelBodyData::FKelBodyData() : id(FDateTime::Now().GetTicks()) {}

FKelBodyData::FKelBodyData(const FKelBodyData& Other) = default;

// Only names, frameRotations, curves and hipsPosCurve are moved out; the other members are copied
// and keep their values in Other.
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

// Every name is followed by a comma, the last included: A and B give "A,B,", and no names give an
// empty string.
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

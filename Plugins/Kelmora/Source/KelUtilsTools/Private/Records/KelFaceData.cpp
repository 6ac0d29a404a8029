/*
 * Defines how a face animation record is created, copied and moved: only default construction
 * draws an id from the clock, and the other routes keep the source's.
 */
#include "KelFaceData.h"

#include "Misc/DateTime.h"

#include <utility>

// Two records made at the same clock reading share an id, so it is not guaranteed unique.
FKelFaceData::FKelFaceData() : id(FDateTime::Now().GetTicks()) {}

FKelFaceData::FKelFaceData(const FKelFaceData& Other) = default;

FKelFaceData::FKelFaceData(FKelFaceData&& Other) noexcept
    : id(Other.id), totalTime(Other.totalTime), names(std::move(Other.names)),
      frameValues(std::move(Other.frameValues)), curves(std::move(Other.curves))
{
}

FKelFaceData& FKelFaceData::operator=(const FKelFaceData& Other)
{
	if (this != &Other)
	{
		id = Other.id;
		totalTime = Other.totalTime;
		names = Other.names;
		frameValues = Other.frameValues;
		curves = Other.curves;
	}
	return *this;
}

// Other gives up its names, frameValues and curves but keeps its id and totalTime.
FKelFaceData& FKelFaceData::operator=(FKelFaceData&& Other) noexcept
{
	if (this != &Other)
	{
		id = Other.id;
		totalTime = Other.totalTime;
		names = std::move(Other.names);
		frameValues = std::move(Other.frameValues);
		curves = std::move(Other.curves);
	}
	return *this;
}

FKelFaceData::~FKelFaceData() = default;

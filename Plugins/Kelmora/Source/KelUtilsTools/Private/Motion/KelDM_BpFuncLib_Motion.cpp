// The thirteen motion parsers of the function library. They run on the
// vectorised reader in KelMotionParse (which also offers them on UTF-8
// bytes); see KelMotionParse.h for what they accept and the choices made
// where a document breaks the expected shape.
#include "KelBodyData.h"
#include "KelDM_BpFuncLib.h"
#include "KelFaceData.h"
#include "KelMotionParse.h"

void UKelDM_BpFuncLib::ParseJsonToBodydata(const FString& jsonStr, FKelBodyData& bodyData)
{
	KelMotion::ParseJsonToBodydata(jsonStr, bodyData);
}

void UKelDM_BpFuncLib::ParseJsonToBodydataRecommend(const FString& jsonStr, FKelBodyData& bodyData, float& totalTime)
{
	KelMotion::ParseJsonToBodydataRecommend(jsonStr, bodyData, totalTime);
}

void UKelDM_BpFuncLib::BeginParseJsonToBodydataV2()
{
	KelMotion::BeginParseJsonToBodydataV2();
}

void UKelDM_BpFuncLib::ParseJsonToBodydataV2(const FString& jsonStr, TArray<FString> SkeletonNoHand)
{
	KelMotion::ParseJsonToBodydataV2(jsonStr, SkeletonNoHand);
}

void UKelDM_BpFuncLib::EndParseJsonToBodydataV2(FKelBodyData& outBodyData, float& outTotalTime)
{
	KelMotion::EndParseJsonToBodydataV2(outBodyData, outTotalTime);
}

void UKelDM_BpFuncLib::ParseJsonToBodydataV2Response(const FString& jsonStr, TArray<FString> SkeletonNoHand,
                                                     FKelBodyData& outBodyData, float& outTotalTime)
{
	KelMotion::ParseJsonToBodydataV2Response(jsonStr, SkeletonNoHand, outBodyData, outTotalTime);
}

void UKelDM_BpFuncLib::ParseJsonToFacedata(const FString& jsonStr, FKelFaceData& faceData)
{
	KelMotion::ParseJsonToFacedata(jsonStr, faceData);
}

void UKelDM_BpFuncLib::ParseJsonToFacedataRecommend(const FString& jsonStr, FKelFaceData& faceData, float& totalTime)
{
	KelMotion::ParseJsonToFacedataRecommend(jsonStr, faceData, totalTime);
}

void UKelDM_BpFuncLib::BeginParseJsonToFacedataV2()
{
	KelMotion::BeginParseJsonToFacedataV2();
}

void UKelDM_BpFuncLib::ParseJsonToFacedataV2(const FString& jsonStr)
{
	KelMotion::ParseJsonToFacedataV2(jsonStr);
}

void UKelDM_BpFuncLib::EndParseJsonToFacedataV2(FKelFaceData& outBodyData, float& outTotalTime)
{
	KelMotion::EndParseJsonToFacedataV2(outBodyData, outTotalTime);
}

void UKelDM_BpFuncLib::ParseJsonToFacedataV2Response(const FString& jsonStr, FKelFaceData& outBodyData,
                                                     float& outTotalTime)
{
	KelMotion::ParseJsonToFacedataV2Response(jsonStr, outBodyData, outTotalTime);
}

void UKelDM_BpFuncLib::ParseJsonToFaceControlRigData(const FString& jsonStr, FKelFaceData& faceData)
{
	KelMotion::ParseJsonToFaceControlRigData(jsonStr, faceData);
}

#include "KelDM_AsyncParse.h"

#include "KelMotionAsync.h"

#include <utility>

UKelDM_AsyncParse* UKelDM_AsyncParse::CreateAsyncParse()
{
	UKelDM_AsyncParse* Object = NewObject<UKelDM_AsyncParse>(GetTransientPackage());
	Object->AddToRoot();
	Object->mPinned = true;
	return Object;
}

void UKelDM_AsyncParse::BeginCall()
{
	++mNumInFlight;
}

void UKelDM_AsyncParse::EndCall()
{
	if (mNumInFlight > 0)
		--mNumInFlight;
	if (mNumInFlight == 0 && mPinned)
	{
		mPinned = false;
		RemoveFromRoot();
	}
}

void UKelDM_AsyncParse::CompleteBody(const TCHAR* Form, bool bResult, const FKelBodyData& Record, float TotalTime,
                                     const FString& Error)
{
	EndCall();
	if (!bResult)
		UE_LOG(KelDM, Warning, TEXT("uniqueId:0x%02X, %s: %s"), GetUniqueID(), Form, *Error);
	OnBodyCompleted.Broadcast(bResult, Record, TotalTime, Error);
}

void UKelDM_AsyncParse::CompleteFace(const TCHAR* Form, bool bResult, const FKelFaceData& Record, float TotalTime,
                                     const FString& Error)
{
	EndCall();
	if (!bResult)
		UE_LOG(KelDM, Warning, TEXT("uniqueId:0x%02X, %s: %s"), GetUniqueID(), Form, *Error);
	OnFaceCompleted.Broadcast(bResult, Record, TotalTime, Error);
}

// The completions of the calls, bound to the object (which exists whenever
// they run).
struct FKelDM_AsyncParseCompletion
{
	static KelMotion::FOnBodyParsed Body(UKelDM_AsyncParse* Object, const TCHAR* Form)
	{
		Object->BeginCall();
		return [Object, Form](KelMotion::FBodyParseResult&& R)
		{ Object->CompleteBody(Form, R.bParsed, R.Record, R.TotalTime, R.Error); };
	}
	static KelMotion::FOnFaceParsed Face(UKelDM_AsyncParse* Object, const TCHAR* Form)
	{
		Object->BeginCall();
		return [Object, Form](KelMotion::FFaceParseResult&& R)
		{ Object->CompleteFace(Form, R.bParsed, R.Record, R.TotalTime, R.Error); };
	}
	static KelMotion::FOnFrameApplied BodyFrame(UKelDM_AsyncParse* Object, const TCHAR* Form)
	{
		Object->BeginCall();
		return [Object, Form](const KelMotion::FFrameResult& R)
		{ Object->CompleteBody(Form, R.bApplied, FKelBodyData(), R.TotalTime, R.Error); };
	}
	static KelMotion::FOnFrameApplied FaceFrame(UKelDM_AsyncParse* Object, const TCHAR* Form)
	{
		Object->BeginCall();
		return [Object, Form](const KelMotion::FFrameResult& R)
		{ Object->CompleteFace(Form, R.bApplied, FKelFaceData(), R.TotalTime, R.Error); };
	}
};

using FCompletion = FKelDM_AsyncParseCompletion;

// ---- Body ----

void UKelDM_AsyncParse::ParseJsonToBodydataAsync(FString jsonStr)
{
	KelMotion::ParseJsonToBodydataAsync(this, std::move(jsonStr),
	                                    FCompletion::Body(this, TEXT("ParseJsonToBodydataAsync")));
}

void UKelDM_AsyncParse::ParseJsonToBodydataRecommendAsync(FString jsonStr)
{
	KelMotion::ParseJsonToBodydataRecommendAsync(this, std::move(jsonStr),
	                                             FCompletion::Body(this, TEXT("ParseJsonToBodydataRecommendAsync")));
}

void UKelDM_AsyncParse::ParseJsonToBodydataV2Async(FString jsonStr, TArray<FString> SkeletonNoHand)
{
	KelMotion::ParseJsonToBodydataV2Async(this, std::move(jsonStr), std::move(SkeletonNoHand),
	                                      FCompletion::BodyFrame(this, TEXT("ParseJsonToBodydataV2Async")));
}

void UKelDM_AsyncParse::ParseJsonToBodydataV2ResponseAsync(FString jsonStr, TArray<FString> SkeletonNoHand)
{
	KelMotion::ParseJsonToBodydataV2ResponseAsync(this, std::move(jsonStr), std::move(SkeletonNoHand),
	                                              FCompletion::Body(this, TEXT("ParseJsonToBodydataV2ResponseAsync")));
}

// ---- Face ----

void UKelDM_AsyncParse::ParseJsonToFacedataAsync(FString jsonStr)
{
	KelMotion::ParseJsonToFacedataAsync(this, std::move(jsonStr),
	                                    FCompletion::Face(this, TEXT("ParseJsonToFacedataAsync")));
}

void UKelDM_AsyncParse::ParseJsonToFacedataRecommendAsync(FString jsonStr)
{
	KelMotion::ParseJsonToFacedataRecommendAsync(this, std::move(jsonStr),
	                                             FCompletion::Face(this, TEXT("ParseJsonToFacedataRecommendAsync")));
}

void UKelDM_AsyncParse::ParseJsonToFacedataV2Async(FString jsonStr)
{
	KelMotion::ParseJsonToFacedataV2Async(this, std::move(jsonStr),
	                                      FCompletion::FaceFrame(this, TEXT("ParseJsonToFacedataV2Async")));
}

void UKelDM_AsyncParse::ParseJsonToFacedataV2ResponseAsync(FString jsonStr)
{
	KelMotion::ParseJsonToFacedataV2ResponseAsync(this, std::move(jsonStr),
	                                              FCompletion::Face(this, TEXT("ParseJsonToFacedataV2ResponseAsync")));
}

void UKelDM_AsyncParse::ParseJsonToFaceControlRigDataAsync(FString jsonStr)
{
	KelMotion::ParseJsonToFaceControlRigDataAsync(this, std::move(jsonStr),
	                                              FCompletion::Face(this, TEXT("ParseJsonToFaceControlRigDataAsync")));
}

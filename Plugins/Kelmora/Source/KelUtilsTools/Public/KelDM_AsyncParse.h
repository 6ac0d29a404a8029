// UKelDM_AsyncParse: a script-facing object that parses motion documents
// off the game thread, so that a long motion does not stall a frame. It
// offers one call per document form, named after the library function of
// UKelDM_BpFuncLib that reads that form with "Async" appended (so a bare
// name still means one function to script tools) and taking its inputs, and
// reports through its events on the game thread, with the same record that
// library function would write.
//
// Use: create one with CreateAsyncParse, bind OnBodyCompleted or
// OnFaceCompleted, call a parse. Each call returns at once; its document is
// read on a worker thread and the outcome is broadcast during a later frame:
//  - result true: the text parsed; bodyData/faceData is the record and
//    totalTime the total time the library function writes (the record's
//    own totalTime for the forms without that output); errorText is empty.
//  - result false: the text was empty or did not parse; errorText says why
//    and the record is empty (for the frame-array forms, exactly the empty
//    record their library functions write in that case).
// The record is moved into the broadcast, never copied on the game thread;
// listeners get it by reference, valid during the broadcast.
//
// Streamed frames. ParseJsonToBodydataV2Async and ParseJsonToFacedataV2Async
// add one frame document to the module-wide accumulation of the stream that
// UKelDM_BpFuncLib's Begin and End functions clear and read. The frame is
// read on a worker and applied on the game thread, frames of a stream in
// the order of their calls; its event reports result true with an empty
// record and the stream's total time so far, or false with errorText when
// the frame did not parse or Begin was called after it (it is then not
// applied). End sees only frames whose events have been broadcast.
//
// Lifetime. The factory makes the object in the transient package and pins
// it (AddToRoot); the completion that leaves none of its calls in flight
// releases the pin (RemoveFromRoot) before broadcasting. From then on the
// object lives as long as script references it, and a call made after that
// relies on those references. A completion whose object has been collected
// is dropped.
//
// Calls, completions and broadcasts happen on the game thread.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "KelUtilsTools.h"
#include "UObject/Object.h"

#include "KelDM_AsyncParse.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(FOnBodyParseCompleted, bool, result, const FKelBodyData&, bodyData, float,
                                              totalTime, const FString&, errorText);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(FOnFaceParseCompleted, bool, result, const FKelFaceData&, faceData, float,
                                              totalTime, const FString&, errorText);

UCLASS(BlueprintType, Category = "KelDM_Functions|UtilsTools")
class KELUTILSTOOLS_API UKelDM_AsyncParse : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable, Category = "KelDM_Functions|UtilsTools")
	FOnBodyParseCompleted OnBodyCompleted;
	UPROPERTY(BlueprintAssignable, Category = "KelDM_Functions|UtilsTools")
	FOnFaceParseCompleted OnFaceCompleted;

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static UKelDM_AsyncParse* CreateAsyncParse();

	// ---- Body: completions on OnBodyCompleted ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void ParseJsonToBodydataAsync(FString jsonStr);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void ParseJsonToBodydataRecommendAsync(FString jsonStr);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void ParseJsonToBodydataV2Async(FString jsonStr, TArray<FString> SkeletonNoHand);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void ParseJsonToBodydataV2ResponseAsync(FString jsonStr, TArray<FString> SkeletonNoHand);

	// ---- Face: completions on OnFaceCompleted ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void ParseJsonToFacedataAsync(FString jsonStr);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void ParseJsonToFacedataRecommendAsync(FString jsonStr);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void ParseJsonToFacedataV2Async(FString jsonStr);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void ParseJsonToFacedataV2ResponseAsync(FString jsonStr);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void ParseJsonToFaceControlRigDataAsync(FString jsonStr);

	// Calls whose completion has not run yet.
	int32 GetNumInFlight() const { return mNumInFlight; }

private:
	friend struct FKelDM_AsyncParseCompletion;

	// Counts a call in flight.
	void BeginCall();
	// Counts the completion and releases the pin when none is left.
	void EndCall();
	void CompleteBody(const TCHAR* Form, bool bResult, const FKelBodyData& Record, float TotalTime,
	                  const FString& Error);
	void CompleteFace(const TCHAR* Form, bool bResult, const FKelFaceData& Record, float TotalTime,
	                  const FString& Error);

	int32 mNumInFlight = 0;
	// Set by the factory, cleared with the pin.
	bool mPinned = false;
};

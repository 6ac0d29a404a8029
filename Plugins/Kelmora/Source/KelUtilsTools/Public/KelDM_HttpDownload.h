// UKelDM_HttpDownload: fetches one file by URL (an audio file, a face or body
// motion document), optionally stores it on disk, and hands the body to
// script as text and as bytes.
//
// Use: CreateHttpDownload, bind OnCompleted, call DoDownload(inURL,
// inNeedSave, inSavePath). DoDownload stores NeedSave and SavePath, then
// sends "GET inURL" with no header, no body and no time-out of its own (the
// HTTP layer's default applies) and returns. Game thread only.
//
// Ownership and lifetime are those of UKelDM_HttpRequest: pinned by the
// factory until the first completion, which unpins before it broadcasts;
// the completion is bound weakly, so a download whose object has been
// collected completes silently. No handle of the engine request is kept.
// A second DoDownload before the first completes overwrites NeedSave and
// SavePath, so the first completion saves according to the second call.
//
// Outcomes, OnCompleted(requestRet, responseStr, responseBytes):
//  - status 200..206 and complete, NeedSave false: true, the body decoded
//    from UTF-8, the body bytes; SavePath is never touched;
//  - the same, NeedSave true, file written: true, text, bytes;
//  - the directory of SavePath is missing and cannot be made (with every
//    missing parent): false, "error, cannot create directory:" + directory;
//  - the file cannot be written: false, "error, cannot write file:" +
//    SavePath;
//  - no response, transport failure, or another status (a completed 404 or
//    500 included): false, "error, response code:" + the status in decimal,
//    0 when there is no response.
// Failures always carry an empty byte array.
//
// Saving: the directory is SavePath up to its last "/" or "\" (FPaths::Split);
// a SavePath without a separator is saved in the working directory, with no
// directory made. The body is then saved with FFileHelper::SaveArrayToFile,
// the engine's whole-file save, so the file on disk is what that save makes
// of it: with the host's save, a temporary file beside the target renamed
// over it once data is on the disk, a link at SavePath kept and its target
// replaced, the replaced file's permission bits kept, and a file that could
// not have been written in place refused. A save that fails is reported as
// "cannot write file"; SavePath then holds whatever it held before. The
// file is written on the game
// thread, before the broadcast.
//
// The object writes no diagnostic lines.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "KelUtilsTools.h"
#include "UObject/Object.h"

#include "KelDM_HttpDownload.generated.h"

namespace KelDM_Wire
{
struct FOutcome;
} // namespace KelDM_Wire

DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(FOnDownloadCompleted, bool, requestRet, FString, responseStr,
                                               const TArray<uint8>&, responseBytes);

UCLASS(BlueprintType, Category = "KelDM_Functions|UtilsTools")
class KELUTILSTOOLS_API UKelDM_HttpDownload : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable, Category = "KelDM_Functions|UtilsTools")
	FOnDownloadCompleted OnCompleted;
	// Whether the body is written to SavePath; set by each DoDownload.
	UPROPERTY(BlueprintReadOnly, Category = "KelDM_Functions|UtilsTools")
	bool NeedSave = false;
	// Full path of the file to write; set by each DoDownload.
	UPROPERTY(BlueprintReadOnly, Category = "KelDM_Functions|UtilsTools")
	FString SavePath;

	// A new object in the transient package, pinned until its first completion.
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static UKelDM_HttpDownload* CreateHttpDownload();

	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	void DoDownload(const FString inURL, bool inNeedSave, FString inSavePath);

private:
	void OnRequestCompleted(const KelDM_Wire::FOutcome& Outcome);

	// Writes Bytes to SavePath (directories first); the failure text, or
	// empty on success.
	FString SaveBody(const TArray<uint8>& Bytes) const;
};

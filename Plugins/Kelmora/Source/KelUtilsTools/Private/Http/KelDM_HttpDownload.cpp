#include "KelDM_HttpDownload.h"

#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Http/KelDM_Wire.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/StrongObjectPtr.h"
#include "Utilities/KelDM_FileReplace.h"

UKelDM_HttpDownload* UKelDM_HttpDownload::CreateHttpDownload()
{
	UKelDM_HttpDownload* Object = NewObject<UKelDM_HttpDownload>(GetTransientPackage());
	Object->AddToRoot();
	return Object;
}

void UKelDM_HttpDownload::DoDownload(const FString inURL, bool inNeedSave, FString inSavePath)
{
	NeedSave = inNeedSave;
	SavePath = std::move(inSavePath);
	KelDM_Wire::FRequest Request;
	Request.Url = inURL;
	KelDM_Wire::Send(Request,
	                 [Weak = TWeakObjectPtr<UKelDM_HttpDownload>(this)](KelDM_Wire::FOutcome&& Outcome)
	                 {
		                 if (UKelDM_HttpDownload* Self = Weak.Get())
			                 Self->OnRequestCompleted(Outcome);
	                 });
}

void UKelDM_HttpDownload::OnRequestCompleted(const KelDM_Wire::FOutcome& Outcome)
{
	const TStrongObjectPtr<UKelDM_HttpDownload> KeepAlive(this);
	RemoveFromRoot();

	static const TArray<uint8> NoBytes;
	if (Outcome.Result != KelDM_Wire::EResult::Ok)
	{
		OnCompleted.Broadcast(false, FString::Printf(TEXT("error, response code:%d"), Outcome.Status), NoBytes);
		return;
	}

	const TArray<uint8>& Bytes = Outcome.Body();
	if (NeedSave)
	{
		const FString Failure = SaveBody(Bytes);
		if (!Failure.IsEmpty())
		{
			OnCompleted.Broadcast(false, Failure, NoBytes);
			return;
		}
	}
	OnCompleted.Broadcast(true, Outcome.BodyText(), Bytes);
}

FString UKelDM_HttpDownload::SaveBody(const TArray<uint8>& Bytes) const
{
	IPlatformFile& PlatformFile = FPlatformFileManager::Get().GetPlatformFile();

	FString Directory, BaseName, Extension;
	FPaths::Split(SavePath, Directory, BaseName, Extension);
	// Without a directory part the file goes to the working directory.
	if (!Directory.IsEmpty() && !PlatformFile.DirectoryExists(*Directory) &&
	    !PlatformFile.CreateDirectoryTree(*Directory))
	{
		return FString(TEXT("error, cannot create directory:")) + Directory;
	}

	// Written beside the target and moved over it, so a failed save keeps the
	// old file whole.
	if (!KelDM_File::SaveArrayReplacing(Bytes, SavePath))
		return FString(TEXT("error, cannot write file:")) + SavePath;
	return FString();
}

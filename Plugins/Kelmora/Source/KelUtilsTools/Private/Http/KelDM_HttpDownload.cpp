#include "KelDM_HttpDownload.h"

#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Http/KelDM_HttpCommon.h"
#include "HttpModule.h"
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
	const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetVerb(TEXT("GET"));
	Request->SetURL(inURL);
	Request->OnProcessRequestComplete().BindUObject(this, &UKelDM_HttpDownload::OnRequestCompleted);
	Request->ProcessRequest();
}

void UKelDM_HttpDownload::OnRequestCompleted(FHttpRequestPtr Request, FHttpResponsePtr Response,
                                             bool bConnectedSuccessfully)
{
	const TStrongObjectPtr<UKelDM_HttpDownload> KeepAlive(this);
	RemoveFromRoot();
	if (Request)
		Request->OnProcessRequestComplete().Unbind();

	static const TArray<uint8> NoBytes;
	if (!KelDM_Http::IsOkCompletion(Response, bConnectedSuccessfully))
	{
		OnCompleted.Broadcast(
		    false, FString::Printf(TEXT("error, response code:%d"), KelDM_Http::ResponseCode(Response)), NoBytes);
		return;
	}

	const TArray<uint8>& Bytes = Response->GetContent();
	if (NeedSave)
	{
		const FString Failure = SaveBody(Bytes);
		if (!Failure.IsEmpty())
		{
			OnCompleted.Broadcast(false, Failure, NoBytes);
			return;
		}
	}
	OnCompleted.Broadcast(true, Response->GetContentAsString(), Bytes);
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

#include "KelDM_HttpDownload.h"

#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "HttpModule.h"
#include "KelDM_HttpCommon.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "UObject/StrongObjectPtr.h"

#include <memory>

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

	const FString CannotWrite = FString(TEXT("error, cannot write file:")) + SavePath;
	// Beside the target, so that the rename stays on one file system, under
	// a name nobody can guess: a link planted at a predictable name would
	// have the write land in another file. Two objects saving to one path
	// do not meet either.
	const FString TempPath =
	    FString::Printf(TEXT("%s.%s.part"), *SavePath, *FGuid::NewGuid().ToString(EGuidFormats::Digits));
	std::unique_ptr<IFileHandle> File(PlatformFile.OpenWrite(*TempPath));
	if (!File)
		return CannotWrite;
	const bool bWritten = File->Write(Bytes.GetData(), Bytes.Num());
	File.reset();
	if (!bWritten || !PlatformFile.MoveFile(*SavePath, *TempPath))
	{
		PlatformFile.DeleteFile(*TempPath);
		return CannotWrite;
	}
	return FString();
}

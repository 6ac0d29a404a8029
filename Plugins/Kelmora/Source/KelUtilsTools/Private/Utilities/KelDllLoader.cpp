/*
 * Loads the named libraries in order and holds their handles until the loader is destroyed, so
 * code using them must not outlive it.
 */
#include "KelDllLoader.h"

#include "HAL/PlatformProcess.h"
#include "Internationalization/Text.h"
#include "Misc/MessageDialog.h"

KelDllLoader::KelDllLoader(TArray<FString> libraryNames, bool showMessage)
{
	const FText Title = FText::FromString(TEXT("ThirdPartyLibrary"));
	mHandles.Reserve(libraryNames.Num());
	for (const FString& Name : libraryNames)
	{
		void* Handle = Name.IsEmpty() ? nullptr : FPlatformProcess::GetDllHandle(*Name);
		// A failed or empty name still adds null, keeping mHandles in step with libraryNames by
		// index.
		mHandles.Add(Handle);
		if (showMessage)
		{
			const FString Text =
			    (Handle ? TEXT("Succeed to load third party library:") : TEXT("Failed to load third party library:")) +
			    Name;
			FMessageDialog::Open(EAppMsgType::Ok, FText::FromString(Text), &Title);
		}
	}
}

KelDllLoader::~KelDllLoader()
{
	for (void* Handle : mHandles)
		FPlatformProcess::FreeDllHandle(Handle);
	mHandles.Empty();
}

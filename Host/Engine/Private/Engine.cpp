#include "Engine/Engine.h"

#include "Engine/World.h"
#include "Misc/App.h"
#include "Misc/MessageDialog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace
{
UEngine* CreateEngine()
{
	UEngine* Engine = NewObject<UEngine>();
	Engine->AddToRoot();
	return Engine;
}

bool IsBlank(TCHAR C)
{
	return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n';
}

// Splits off the first blank-separated word of Text.
FString NextWord(const FString& Text, FString& OutRest)
{
	int32 Start = 0;
	while (Start < Text.Len() && IsBlank(Text[Start]))
		++Start;
	int32 End = Start;
	while (End < Text.Len() && !IsBlank(Text[End]))
		++End;
	OutRest = Text.Mid(End).TrimStartAndEnd();
	return Text.Mid(Start, End - Start);
}

float ParseFloat(const FString& Text)
{
	return std::strtof(Text.ToUtf8().c_str(), nullptr);
}

int32 ParseInt(const FString& Text)
{
	return int32(std::strtol(Text.ToUtf8().c_str(), nullptr, 10));
}

void Write(FOutputDevice& Ar, const FString& Text)
{
	Ar.Serialize(Text, ELogVerbosity::Log, LogHost.GetCategoryName());
}
} // namespace

UEngine* GEngine = CreateEngine();

UEngine::UEngine()
{
	UWorld* World = NewObject<UWorld>(this);
	CurrentWorld.Reset(World);
}

UEngine::~UEngine() = default;

UWorld* UEngine::GetWorld() const
{
	return CurrentWorld.Get();
}

void UEngine::SetWorld(UWorld* World)
{
	CurrentWorld.Reset(World);
}

bool UEngine::Exec(UWorld* InWorld, const TCHAR* Cmd, FOutputDevice& Ar)
{
	(void)InWorld;
	const FString Command = FString(Cmd).TrimStartAndEnd();
	ExecutedCommands.Add(Command);

	FString Rest;
	const FString Name = NextWord(Command, Rest);
	if (Name.Equals(TEXT("t.maxFPS"), ESearchCase::IgnoreCase))
	{
		if (Rest.IsEmpty())
			Write(Ar, FString::Printf(TEXT("t.maxFPS = \"%s\""), *FString::SanitizeFloat(MaxFPS)));
		else
			MaxFPS = ParseFloat(Rest);
		return true;
	}
	if (Name.Equals(TEXT("stats.MaxPerGroup"), ESearchCase::IgnoreCase))
	{
		if (Rest.IsEmpty())
			Write(Ar, FString::Printf(TEXT("stats.MaxPerGroup = \"%d\""), StatsMaxPerGroup));
		else
			StatsMaxPerGroup = ParseInt(Rest);
		return true;
	}
	if (Name.Equals(TEXT("stat"), ESearchCase::IgnoreCase))
	{
		FString Unused;
		const FString Page = NextWord(Rest, Unused);
		if (Page.IsEmpty())
			return true;
		for (FStatPage& Known : StatPages)
		{
			if (Known.Name.Equals(Page, ESearchCase::IgnoreCase))
			{
				Known.bVisible = !Known.bVisible;
				return true;
			}
		}
		StatPages.Add({Page, true});
		return true;
	}
	Write(Ar, FString(TEXT("Command not recognized: ")) + Command);
	return false;
}

bool UEngine::IsStatPageVisible(const FString& Page) const
{
	for (const FStatPage& Known : StatPages)
		if (Known.Name.Equals(Page, ESearchCase::IgnoreCase))
			return Known.bVisible;
	return false;
}

TArray<FString> UEngine::GetVisibleStatPages() const
{
	TArray<FString> Out;
	for (const FStatPage& Known : StatPages)
		if (Known.bVisible)
			Out.Add(Known.Name);
	return Out;
}

void UEngine::ResetConsoleState()
{
	ExecutedCommands.Empty();
	MaxFPS = 0.0f;
	StatsMaxPerGroup = 25;
	StatPages.Empty();
}

void UEngine::AddOnScreenDebugMessage(int32 Key, float TimeToDisplay, FColor DisplayColor, const FString& DebugMessage,
                                      bool bNewerOnTop, const FVector2D& TextScale)
{
	FOnScreenMessage Message{Key, TimeToDisplay, DisplayColor, DebugMessage, bNewerOnTop, TextScale};
	if (Key != -1)
	{
		for (FOnScreenMessage& Existing : OnScreenMessages)
		{
			if (Existing.Key == Key)
			{
				Existing = std::move(Message);
				return;
			}
		}
	}
	if (OnScreenMessages.Num() >= MaxOnScreenMessages)
		OnScreenMessages.RemoveAt(0);
	OnScreenMessages.Add(std::move(Message));
}

// ---- FApp ----

namespace
{
std::atomic<float> GUnfocusedVolumeMultiplier{0.0f};
}

void FApp::SetUnfocusedVolumeMultiplier(float InVolumeMultiplier)
{
	GUnfocusedVolumeMultiplier.store(InVolumeMultiplier, std::memory_order_relaxed);
}

float FApp::GetUnfocusedVolumeMultiplier()
{
	return GUnfocusedVolumeMultiplier.load(std::memory_order_relaxed);
}

// ---- FMessageDialog ----

namespace
{
std::mutex& DialogMutex()
{
	static std::mutex M;
	return M;
}
// Empty means the default handler.
FMessageDialogHandler& DialogHandler()
{
	static FMessageDialogHandler Handler;
	return Handler;
}

EAppReturnType::Type DefaultHandler(EAppMsgType::Type MessageType, const FText& Message, const FText& Title)
{
	const std::string Line = Title.ToString().ToUtf8() + ": " + Message.ToString().ToUtf8() + "\n";
	std::fwrite(Line.data(), 1, Line.size(), stderr);
	std::fflush(stderr);
	return FMessageDialog::DefaultAnswer(MessageType);
}
} // namespace

EAppReturnType::Type FMessageDialog::DefaultAnswer(EAppMsgType::Type MessageType)
{
	switch (MessageType)
	{
	case EAppMsgType::Ok:
	case EAppMsgType::OkCancel:
		return EAppReturnType::Ok;
	case EAppMsgType::CancelRetryContinue:
		return EAppReturnType::Continue;
	default:
		return EAppReturnType::Yes;
	}
}

EAppReturnType::Type FMessageDialog::Open(EAppMsgType::Type MessageType, const FText& Message, const FText* OptTitle)
{
	const FText Title = (OptTitle && !OptTitle->IsEmpty()) ? *OptTitle : FText::FromString(TEXT("Message"));
	FMessageDialogHandler Handler;
	{
		std::lock_guard Lock(DialogMutex());
		Handler = DialogHandler();
	}
	return Handler ? Handler(MessageType, Message, Title) : DefaultHandler(MessageType, Message, Title);
}

FMessageDialogHandler FMessageDialog::SetHandler(FMessageDialogHandler Handler)
{
	std::lock_guard Lock(DialogMutex());
	return std::exchange(DialogHandler(), std::move(Handler));
}

void FMessageDialog::ResetHandler()
{
	SetHandler(nullptr);
}

#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Misc/App.h"
#include "Misc/MessageDialog.h"
#include "Support/TestSupport.h"

namespace
{
// Records what Exec writes to its output device.
class FRecordingDevice : public FOutputDevice
{
public:
	void Serialize(const FString& Text, ELogVerbosity::Type, const FName&) override { Lines.Add(Text); }
	TArray<FString> Lines;
};

// Tests share the engine when the binary runs them in one process.
class EngineTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		GEngine->ResetConsoleState();
		GEngine->ClearOnScreenDebugMessages();
	}
};
} // namespace

TEST_F(EngineTest, EngineExistsWithAWorldAndOutlivesCollection)
{
	ASSERT_NE(GEngine, nullptr);
	UWorld* World = GEngine->GetWorld();
	ASSERT_NE(World, nullptr);
	CollectGarbage();
	EXPECT_TRUE(TWeakObjectPtr<UEngine>(GEngine).IsValid());
	EXPECT_TRUE(TWeakObjectPtr<UWorld>(World).IsValid());
	EXPECT_FALSE(GIsEditor);
}

TEST_F(EngineTest, ExecRecordsCommandsInOrderAndAppliesKnownOnes)
{
	FRecordingDevice Ar;
	EXPECT_TRUE(GEngine->Exec(GEngine->GetWorld(), TEXT("t.maxFPS 60"), Ar));
	EXPECT_FLOAT_EQ(GEngine->GetMaxFPS(), 60.0f);
	EXPECT_TRUE(GEngine->Exec(nullptr, TEXT("stats.MaxPerGroup 100"), Ar));
	EXPECT_EQ(GEngine->GetStatsMaxPerGroup(), 100);
	EXPECT_TRUE(GEngine->Exec(nullptr, TEXT("T.MAXFPS 0"), Ar));
	EXPECT_FLOAT_EQ(GEngine->GetMaxFPS(), 0.0f);
	EXPECT_TRUE(GEngine->Exec(nullptr, TEXT("t.maxFPS -5"), Ar));
	EXPECT_FLOAT_EQ(GEngine->GetMaxFPS(), -5.0f);
	EXPECT_TRUE(Ar.Lines.IsEmpty());

	EXPECT_FALSE(GEngine->Exec(nullptr, TEXT("  no.such.command 1 "), Ar));
	ASSERT_EQ(Ar.Lines.Num(), 1);
	EXPECT_EQ(Ar.Lines[0], FString(TEXT("Command not recognized: no.such.command 1")));

	const TArray<FString> Expected = {TEXT("t.maxFPS 60"), TEXT("stats.MaxPerGroup 100"), TEXT("T.MAXFPS 0"),
	                                  TEXT("t.maxFPS -5"), TEXT("no.such.command 1")};
	EXPECT_EQ(GEngine->GetExecutedCommands(), Expected);
	GEngine->ClearExecutedCommands();
	EXPECT_TRUE(GEngine->GetExecutedCommands().IsEmpty());
}

TEST_F(EngineTest, ExecWithTheGlobalLogAsDevice)
{
	FLogCapture Capture;
	GLog->SetConsoleEnabled(false);
	EXPECT_TRUE(GEngine->Exec(nullptr, TEXT("t.maxFPS 30")));
	EXPECT_TRUE(GEngine->Exec(nullptr, TEXT("t.maxFPS"), *GLog));
	GLog->SetConsoleEnabled(true);
	const TArray<FString> Lines = Capture.Texts(TEXT("LogHost"));
	ASSERT_EQ(Lines.Num(), 1);
	EXPECT_TRUE(Lines[0].Contains(TEXT("30.0"))) << Lines[0];
}

TEST_F(EngineTest, StatCommandsTogglePagesIgnoringCase)
{
	EXPECT_FALSE(GEngine->IsStatPageVisible(TEXT("gpu")));
	GEngine->Exec(nullptr, TEXT("stat gpu"));
	EXPECT_TRUE(GEngine->IsStatPageVisible(TEXT("GPU")));
	GEngine->Exec(nullptr, TEXT("stat fps"));
	GEngine->Exec(nullptr, TEXT("stat GPU"));
	EXPECT_FALSE(GEngine->IsStatPageVisible(TEXT("gpu")));
	EXPECT_EQ(GEngine->GetVisibleStatPages(), TArray<FString>{TEXT("fps")});
	GEngine->Exec(nullptr, TEXT("stat gpu"));
	EXPECT_TRUE(GEngine->IsStatPageVisible(TEXT("gpu")));
	EXPECT_EQ(GEngine->GetExecutedCommands().Num(), 4);

	GEngine->ResetConsoleState();
	EXPECT_TRUE(GEngine->GetVisibleStatPages().IsEmpty());
	EXPECT_EQ(GEngine->GetStatsMaxPerGroup(), 25);
}

TEST_F(EngineTest, OnScreenMessagesAreListedAndKeyedOnesReplaced)
{
	GEngine->AddOnScreenDebugMessage(-1, 1.0f, FColor::Green, TEXT("first"));
	GEngine->AddOnScreenDebugMessage(7, 2.5f, FColor::Red, TEXT("keyed"), false, FVector2D(2.0, 3.0));
	GEngine->AddOnScreenDebugMessage(-1, 1.0f, FColor::Cyan, TEXT("second"));
	GEngine->AddOnScreenDebugMessage(7, 4.0f, FColor::Yellow, TEXT("keyed again"));

	const TArray<FOnScreenMessage>& List = GEngine->GetOnScreenMessages();
	ASSERT_EQ(List.Num(), 3);
	EXPECT_EQ(List[0].Key, -1);
	EXPECT_EQ(List[0].Text, FString(TEXT("first")));
	EXPECT_EQ(List[0].DisplayColor, FColor::Green);
	EXPECT_TRUE(List[0].bNewerOnTop);
	EXPECT_EQ(List[0].TextScale, FVector2D::UnitVector);
	EXPECT_EQ(List[1].Key, 7);
	EXPECT_EQ(List[1].Text, FString(TEXT("keyed again")));
	EXPECT_FLOAT_EQ(List[1].TimeToDisplay, 4.0f);
	EXPECT_EQ(List[1].DisplayColor, FColor::Yellow);
	EXPECT_EQ(List[2].Text, FString(TEXT("second")));

	GEngine->ClearOnScreenDebugMessages();
	EXPECT_TRUE(GEngine->GetOnScreenMessages().IsEmpty());
}

TEST_F(EngineTest, OnScreenListKeepsTheNewestMessages)
{
	for (int32 I = 0; I < UEngine::MaxOnScreenMessages + 10; ++I)
		GEngine->AddOnScreenDebugMessage(-1, 1.0f, FColor::White, FString::FromInt(I));
	const TArray<FOnScreenMessage>& List = GEngine->GetOnScreenMessages();
	ASSERT_EQ(List.Num(), UEngine::MaxOnScreenMessages);
	EXPECT_EQ(List[0].Text, FString::FromInt(10));
	EXPECT_EQ(List.Last().Text, FString::FromInt(UEngine::MaxOnScreenMessages + 9));
}

TEST_F(EngineTest, MessageDialogGoesThroughTheInstalledHandler)
{
	struct FBox
	{
		EAppMsgType::Type Type;
		FString Message;
		FString Title;
	};
	TArray<FBox> Boxes;
	FMessageDialog::SetHandler(
	    [&](EAppMsgType::Type Type, const FText& Message, const FText& Title)
	    {
		    Boxes.Add({Type, Message.ToString(), Title.ToString()});
		    return EAppReturnType::Cancel;
	    });
	const FText Title = FText::FromString(TEXT("ThirdPartyLibrary"));
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::Ok, FText::FromString(TEXT("text one")), &Title),
	          EAppReturnType::Cancel);
	FMessageDialog::Open(EAppMsgType::YesNo, FText::FromString(TEXT("text two")));
	FMessageDialog::Open(EAppMsgType::Ok, FText::FromString(TEXT("text three")), Title);
	FMessageDialog::ResetHandler();

	ASSERT_EQ(Boxes.Num(), 3);
	EXPECT_EQ(Boxes[0].Type, EAppMsgType::Ok);
	EXPECT_EQ(Boxes[0].Message, FString(TEXT("text one")));
	EXPECT_EQ(Boxes[0].Title, FString(TEXT("ThirdPartyLibrary")));
	EXPECT_EQ(Boxes[1].Type, EAppMsgType::YesNo);
	EXPECT_EQ(Boxes[1].Title, FString(TEXT("Message")));
	EXPECT_EQ(Boxes[2].Message, FString(TEXT("text three")));

	// The default handler is back: it prints and answers at once.
	testing::internal::CaptureStderr();
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::Ok, FText::FromString(TEXT("hello")), &Title), EAppReturnType::Ok);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "ThirdPartyLibrary: hello\n");
	EXPECT_EQ(Boxes.Num(), 3);
}

TEST_F(EngineTest, UnfocusedVolumeIsStoredAsGiven)
{
	FApp::SetUnfocusedVolumeMultiplier(0.25f);
	EXPECT_FLOAT_EQ(FApp::GetUnfocusedVolumeMultiplier(), 0.25f);
}

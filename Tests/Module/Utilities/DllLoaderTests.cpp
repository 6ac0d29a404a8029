#include "Support/TestSupport.h"

#include "HAL/PlatformProcess.h"
#include "KelDllLoader.h"
#include "Misc/MessageDialog.h"

#include <memory>

#include <dlfcn.h>

struct FKelDllLoaderTestAccess
{
	static const TArray<void*>& Handles(const KelDllLoader& Loader) { return Loader.mHandles; }
};

namespace
{
const FString FixturePath = TEXT(KEL_BIN_DIR "/libKelLoaderFixture.so");

struct FShownBox
{
	EAppMsgType::Type Type;
	FString Message;
	FString Title;
};

// Records every message box instead of showing it, answering OK.
class KelDllLoaderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		FMessageDialog::SetHandler(
		    [this](EAppMsgType::Type Type, const FText& Message, const FText& Title)
		    {
			    Boxes.push_back({Type, Message.ToString(), Title.ToString()});
			    return EAppReturnType::Ok;
		    });
	}
	void TearDown() override { FMessageDialog::ResetHandler(); }

	std::vector<FString> Messages() const
	{
		std::vector<FString> Out;
		for (const FShownBox& Box : Boxes)
		{
			EXPECT_EQ(Box.Type, EAppMsgType::Ok);
			EXPECT_EQ(Box.Title, FString(TEXT("ThirdPartyLibrary")));
			Out.push_back(Box.Message);
		}
		return Out;
	}

	std::vector<FShownBox> Boxes;
};

// Whether the fixture library is loaded in the process right now.
bool FixtureIsLoaded()
{
	void* Probe = ::dlopen(FixturePath.ToUtf8().c_str(), RTLD_LAZY | RTLD_NOLOAD);
	if (Probe)
		::dlclose(Probe);
	return Probe != nullptr;
}

TEST_F(KelDllLoaderTest, AnEmptyListLoadsAndShowsNothing)
{
	auto Loader = std::make_unique<KelDllLoader>(TArray<FString>{}, true);
	EXPECT_TRUE(FKelDllLoaderTestAccess::Handles(*Loader).IsEmpty());
	Loader.reset();
	EXPECT_TRUE(Boxes.empty());
}

TEST_F(KelDllLoaderTest, AFailedNameLeavesANullEntryAndTheNextStillLoads)
{
	const TArray<FString> Names = {TEXT("libm.so.6"), TEXT("libkel-no-such-library.so"), FixturePath};
	KelDllLoader Loader(Names, true);
	const TArray<void*>& Handles = FKelDllLoaderTestAccess::Handles(Loader);
	ASSERT_EQ(Handles.Num(), 3);
	EXPECT_NE(FPlatformProcess::GetDllExport(Handles[0], TEXT("cos")), nullptr);
	EXPECT_EQ(Handles[1], nullptr);
	EXPECT_NE(FPlatformProcess::GetDllExport(Handles[2], TEXT("KelLoaderFixtureAnswer")), nullptr);
	EXPECT_EQ(Messages(), (std::vector<FString>{
	                          TEXT("Succeed to load third party library:libm.so.6"),
	                          TEXT("Failed to load third party library:libkel-no-such-library.so"),
	                          TEXT("Succeed to load third party library:") + FixturePath,
	                      }));
}

TEST_F(KelDllLoaderTest, EmptyNamesAreNotLoadedAndMessagesAreOptional)
{
	{
		KelDllLoader Loader({TEXT(""), TEXT("libkel-no-such-library.so")}, false);
		EXPECT_EQ(FKelDllLoaderTestAccess::Handles(Loader), (TArray<void*>{nullptr, nullptr}));
	}
	EXPECT_TRUE(Boxes.empty()) << "without messages failures are silent";
	KelDllLoader Loader({TEXT("")}, true);
	EXPECT_EQ(FKelDllLoaderTestAccess::Handles(Loader), TArray<void*>{nullptr});
	EXPECT_EQ(Messages(), std::vector<FString>{FString(TEXT("Failed to load third party library:"))});
}

TEST_F(KelDllLoaderTest, TheLibrariesLiveAsLongAsTheLoader)
{
	ASSERT_FALSE(FixtureIsLoaded());
	{
		KelDllLoader Loader({FixturePath, TEXT("libkel-no-such-library.so")}, false);
		EXPECT_TRUE(FixtureIsLoaded());
	}
	EXPECT_FALSE(FixtureIsLoaded()) << "released with the loader";
}
} // namespace

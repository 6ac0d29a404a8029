// The hand-made motion corpus: Tests/Data/Motion/<form>/ok_*.json are read
// (the whole forms write their outputs, the frame and array forms gain
// data), bad_*.json are refused (outputs untouched, nothing added, or the
// empty record of the array forms). Every file also goes through the
// differential check. The same files seed the fuzz targets.
#include "MotionTestUtil.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace KelMotionTest;

namespace
{
struct FFolder
{
	const char* Name;
	EForm Form;
};

const FFolder Folders[] = {
    {"body-whole", EForm::BodyWhole},
    {"body-frame", EForm::BodyFrame},
    {"body-frame-array", EForm::BodyFrameArray},
    {"face-whole", EForm::FaceWhole},
    {"face-frame", EForm::FaceFrame},
    {"face-frame-array", EForm::FaceFrameArray},
    {"face-control-rig", EForm::FaceControlRig},
};

void PrintTo(const FFolder& Folder, std::ostream* Out)
{
	*Out << Folder.Name;
}

// Whether the document was read, by the form's kind of outcome.
bool WasRead(EForm Form, const FOutcome& Out)
{
	switch (Form)
	{
	case EForm::BodyFrame:
	case EForm::BodyFrameArray:
		return !Out.Body.names.IsEmpty() || Out.Body.hipsPosCurve.GetNumKeys() > 0;
	case EForm::FaceFrame:
	case EForm::FaceFrameArray:
		for (const TArray<float>& Values : Out.Face.frameValues)
			if (!Values.IsEmpty())
				return true;
		return Out.TotalTime > 0.0f;
	default:
		return Out.Changed();
	}
}

class MotionCorpus : public ::testing::TestWithParam<FFolder>
{
protected:
	void SetUp() override { QuietJsonLog(); }
};
} // namespace

TEST_P(MotionCorpus, FileNamesGiveTheVerdict)
{
	const FFolder& Folder = GetParam();
	const std::filesystem::path Path = std::filesystem::path(KEL_TEST_DATA_DIR) / "Motion" / Folder.Name;
	const TArray<FString> Bones = {TEXT("Hips"), TEXT("Spine")};
	int32 Ok = 0, Bad = 0;
	for (const auto& Entry : std::filesystem::directory_iterator(Path))
	{
		const std::string Name = Entry.path().filename().string();
		const bool bOk = Name.starts_with("ok_");
		ASSERT_TRUE(bOk || Name.starts_with("bad_")) << Name;
		const std::string Text = KelTest::ReadFileBytes(Entry.path().string());
		for (EEntry Entry2 : {EEntry::Text, EEntry::Utf8})
			EXPECT_EQ(WasRead(Folder.Form, RunForm(Folder.Form, Entry2, Text, Bones)), bOk) << Name;
		EXPECT_TRUE(AllEntriesAgree(Folder.Form, Text, Bones)) << Name;
		(bOk ? Ok : Bad) += 1;
	}
	EXPECT_GE(Ok, 3);
	EXPECT_GE(Bad, 3);
}

INSTANTIATE_TEST_SUITE_P(Forms, MotionCorpus, ::testing::ValuesIn(Folders),
                         [](const ::testing::TestParamInfo<FFolder>& Info)
                         {
	                         std::string Name = Info.param.Name;
	                         for (char& C : Name)
		                         if (C == '-')
			                         C = '_';
	                         return Name;
                         });

// The asynchronous motion parse entry points against the library functions:
// the same records for every form and every kind of text, completions once
// and on the game thread, reasons for refused text, dropped completions of
// collected owners, and the streamed frames applied in call order.
#include "AsyncTestUtil.h"

#include "HAL/ThreadManager.h"
#include "KelMotionAsync.h"

#include <gtest/gtest.h>

#include <deque>

using namespace KelMotionTest;
using namespace KelAsyncTest;

namespace
{
// What one asynchronous call delivered.
struct FSlot
{
	int32 Completions = 0;
	bool bOnGameThread = true;
	bool bOk = false;
	FKelBodyData Body;
	FKelFaceData Face;
	float TotalTime = 0.0f;
	FString Error;
};

// The text as engine text, UTF-8 string or UTF-8 byte array.
enum class EText
{
	Engine,
	String,
	Bytes
};

KelMotion::FMotionDocument MakeDocument(const std::string& Utf8, EText Kind)
{
	switch (Kind)
	{
	case EText::Engine:
		return FString::FromUtf8(Utf8);
	case EText::String:
		return Utf8;
	case EText::Bytes:
		break;
	}
	TArray<uint8> Bytes;
	for (const char C : Utf8)
		Bytes.Add(uint8(C));
	return Bytes;
}

KelMotion::FOnBodyParsed BodyInto(FSlot& Slot)
{
	return [&Slot](KelMotion::FBodyParseResult&& R)
	{
		++Slot.Completions;
		Slot.bOnGameThread = Slot.bOnGameThread && IsInGameThread();
		Slot.bOk = R.bParsed;
		Slot.Body = std::move(R.Record);
		Slot.TotalTime = R.TotalTime;
		Slot.Error = R.Error;
	};
}

KelMotion::FOnFaceParsed FaceInto(FSlot& Slot)
{
	return [&Slot](KelMotion::FFaceParseResult&& R)
	{
		++Slot.Completions;
		Slot.bOnGameThread = Slot.bOnGameThread && IsInGameThread();
		Slot.bOk = R.bParsed;
		Slot.Face = std::move(R.Record);
		Slot.TotalTime = R.TotalTime;
		Slot.Error = R.Error;
	};
}

KelMotion::FOnFrameApplied FrameInto(FSlot& Slot)
{
	return [&Slot](const KelMotion::FFrameResult& R)
	{
		++Slot.Completions;
		Slot.bOnGameThread = Slot.bOnGameThread && IsInGameThread();
		Slot.bOk = R.bApplied;
		Slot.TotalTime = R.TotalTime;
		Slot.Error = R.Error;
	};
}

// Starts the asynchronous form of a whole-document or frame-array form, or
// of one frame of a stream.
void Launch(EForm Form, const UObject* Owner, KelMotion::FMotionDocument Document, const TArray<FString>& Bones,
            FSlot& Slot)
{
	using namespace KelMotion;
	switch (Form)
	{
	case EForm::BodyWhole:
		return ParseJsonToBodydataAsync(Owner, std::move(Document), BodyInto(Slot));
	case EForm::BodyWholeRecommend:
		return ParseJsonToBodydataRecommendAsync(Owner, std::move(Document), BodyInto(Slot));
	case EForm::BodyFrame:
		return ParseJsonToBodydataV2Async(Owner, std::move(Document), Bones, FrameInto(Slot));
	case EForm::BodyFrameArray:
		return ParseJsonToBodydataV2ResponseAsync(Owner, std::move(Document), Bones, BodyInto(Slot));
	case EForm::FaceWhole:
		return ParseJsonToFacedataAsync(Owner, std::move(Document), FaceInto(Slot));
	case EForm::FaceWholeRecommend:
		return ParseJsonToFacedataRecommendAsync(Owner, std::move(Document), FaceInto(Slot));
	case EForm::FaceFrame:
		return ParseJsonToFacedataV2Async(Owner, std::move(Document), FrameInto(Slot));
	case EForm::FaceFrameArray:
		return ParseJsonToFacedataV2ResponseAsync(Owner, std::move(Document), FaceInto(Slot));
	case EForm::FaceControlRig:
		return ParseJsonToFaceControlRigDataAsync(Owner, std::move(Document), FaceInto(Slot));
	}
}

constexpr EForm DocumentForms[] = {EForm::BodyWhole,     EForm::BodyWholeRecommend, EForm::BodyFrameArray,
                                   EForm::FaceWhole,     EForm::FaceWholeRecommend, EForm::FaceFrameArray,
                                   EForm::FaceControlRig};

std::string Generate(EForm Form, const KelMotionGen::FOptions& O)
{
	switch (Form)
	{
	case EForm::BodyWhole:
	case EForm::BodyWholeRecommend:
		return KelMotionGen::BodyWhole(O);
	case EForm::BodyFrameArray:
		return KelMotionGen::BodyFrameArray(O);
	case EForm::FaceWhole:
	case EForm::FaceWholeRecommend:
		return KelMotionGen::FaceWhole(O);
	case EForm::FaceFrameArray:
		return KelMotionGen::FaceFrameArray(O);
	case EForm::FaceControlRig:
		return KelMotionGen::FaceControlRig(O);
	default:
		return "";
	}
}

// The stream's record after Begin, the library's V2 of every frame, End.
FOutcome SyncStream(bool bBody, const std::vector<std::string>& Frames, const TArray<FString>& Bones)
{
	FOutcome Out;
	Out.bBody = bBody;
	if (bBody)
	{
		UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
		for (const std::string& F : Frames)
			UKelDM_BpFuncLib::ParseJsonToBodydataV2(FString::FromUtf8(F), Bones);
		UKelDM_BpFuncLib::EndParseJsonToBodydataV2(Out.Body, Out.TotalTime);
	}
	else
	{
		UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
		for (const std::string& F : Frames)
			UKelDM_BpFuncLib::ParseJsonToFacedataV2(FString::FromUtf8(F));
		UKelDM_BpFuncLib::EndParseJsonToFacedataV2(Out.Face, Out.TotalTime);
	}
	return Out;
}

FOutcome EndStream(bool bBody)
{
	FOutcome Out;
	Out.bBody = bBody;
	if (bBody)
		UKelDM_BpFuncLib::EndParseJsonToBodydataV2(Out.Body, Out.TotalTime);
	else
		UKelDM_BpFuncLib::EndParseJsonToFacedataV2(Out.Face, Out.TotalTime);
	return Out;
}

class AsyncParse : public ::testing::Test
{
protected:
	void SetUp() override
	{
		QuietJsonLog();
		Owner = NewObject<UAsyncTestOwner>();
		Owner->AddToRoot();
	}
	void TearDown() override
	{
		Settle();
		Owner->RemoveFromRoot();
	}

	UAsyncTestOwner* Owner = nullptr;
	const TArray<FString> Bones = ToNames(KelMotionGen::BodyBoneNames());
};

struct FCase
{
	uint64 Seed;
	double Irregularity;
	// The test thread's parser reads whole-body documents from this size on
	// piece by piece; the workers' parsers keep their default, so a low
	// threshold compares the piecewise reading with the whole one.
	size_t PieceThreshold = size_t(1) << 20;
};

class AsyncParseRecords : public AsyncParse, public ::testing::WithParamInterface<FCase>
{
};

// Every form and every kind of text at once, the two streams fed frame by
// frame alongside: each completion once, on the game thread, with the
// library function's record.
TEST_P(AsyncParseRecords, EqualTheLibraryFunctionsWithAllInFlightAtOnce)
{
	KelMotionGen::FOptions O;
	O.Seed = GetParam().Seed;
	O.Irregularity = GetParam().Irregularity;
	O.Frames = 90;
	KelMotion::SetPieceThreshold(GetParam().PieceThreshold);

	struct FRun
	{
		EForm Form;
		EText Text;
		FOutcome Sync;
		FSlot Slot;
	};
	std::deque<FRun> Runs;
	std::vector<std::pair<EForm, std::string>> Documents;
	for (EForm Form : DocumentForms)
		Documents.emplace_back(Form, Generate(Form, O));
	for (const auto& [Form, Doc] : Documents)
		for (EText Text : {EText::Engine, EText::String, EText::Bytes})
			Runs.push_back(FRun{Form, Text, KelMotionTest::RunForm(Form, EEntry::Text, Doc, Bones), {}});

	const std::vector<std::string> BodyFrames = KelMotionGen::BodyFrames(O);
	const std::vector<std::string> FaceFrames = KelMotionGen::FaceFrames(O);
	const FOutcome SyncBody = SyncStream(true, BodyFrames, Bones);
	const FOutcome SyncFace = SyncStream(false, FaceFrames, Bones);

	UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
	UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
	for (FRun& R : Runs)
	{
		const std::string& Doc =
		    std::find_if(Documents.begin(), Documents.end(), [&](const auto& D) { return D.first == R.Form; })->second;
		Launch(R.Form, Owner, MakeDocument(Doc, R.Text), Bones, R.Slot);
	}
	std::deque<FSlot> FrameSlots;
	for (size_t I = 0; I < std::max(BodyFrames.size(), FaceFrames.size()); ++I)
	{
		const EText Text = EText(I % 3);
		if (I < BodyFrames.size())
			Launch(EForm::BodyFrame, Owner, MakeDocument(BodyFrames[I], Text), Bones, FrameSlots.emplace_back());
		if (I < FaceFrames.size())
			Launch(EForm::FaceFrame, Owner, MakeDocument(FaceFrames[I], Text), Bones, FrameSlots.emplace_back());
	}

	auto AllDone = [&]
	{
		for (const FRun& R : Runs)
			if (R.Slot.Completions == 0)
				return false;
		for (const FSlot& S : FrameSlots)
			if (S.Completions == 0)
				return false;
		return true;
	};
	ASSERT_TRUE(TickUntil(AllDone));
	Settle();
	for (int32 I = 0; I < 3; ++I)
		FEngineLoop::Get().Tick(0.0f);

	for (const FRun& R : Runs)
	{
		SCOPED_TRACE(std::string(FormName(R.Form)) + " text kind " + std::to_string(int(R.Text)));
		EXPECT_EQ(R.Slot.Completions, 1);
		EXPECT_TRUE(R.Slot.bOnGameThread);
		EXPECT_TRUE(R.Slot.bOk) << R.Slot.Error;
		EXPECT_EQ(CompareWithSync(R.Form, R.Sync, IsBody(R.Form) ? &R.Slot.Body : nullptr,
		                          IsBody(R.Form) ? nullptr : &R.Slot.Face, R.Slot.TotalTime),
		          "");
	}
	for (const FSlot& S : FrameSlots)
	{
		EXPECT_EQ(S.Completions, 1);
		EXPECT_TRUE(S.bOnGameThread);
		EXPECT_TRUE(S.bOk) << S.Error;
	}
	EXPECT_EQ(Compare(EndStream(true), SyncBody), "");
	EXPECT_EQ(Compare(EndStream(false), SyncFace), "");
	KelMotion::SetPieceThreshold(size_t(1) << 20);
}

INSTANTIATE_TEST_SUITE_P(Generated, AsyncParseRecords,
                         ::testing::Values(FCase{1, 0.0}, FCase{2, 0.05}, FCase{3, 0.2}, FCase{4, 0.0, 512},
                                           FCase{5, 0.05, 512}),
                         [](const ::testing::TestParamInfo<FCase>& Info)
                         { return "Seed" + std::to_string(Info.param.Seed); });

bool ArrayRoot(EForm Form)
{
	return Form == EForm::BodyFrameArray || Form == EForm::FaceWhole || Form == EForm::FaceWholeRecommend ||
	       Form == EForm::FaceFrameArray;
}

TEST_F(AsyncParse, RefusedTextReportsFalseWithAReasonAndTheLibraryOutcome)
{
	const char* const Refused[] = {"", "{", "[1,", "nul", "{} x", "{\"a\" 1}", "\"text\"", "[]", "{}"};
	struct FRun
	{
		EForm Form;
		std::string Text;
		FOutcome Sync;
		FSlot Slot;
	};
	std::deque<FRun> Runs;
	for (EForm Form : DocumentForms)
		for (const std::string Text : Refused)
			if (Text != (ArrayRoot(Form) ? "[]" : "{}"))
				Runs.push_back(FRun{Form, Text, KelMotionTest::RunForm(Form, EEntry::Text, Text, Bones), {}});
	for (FRun& R : Runs)
		Launch(R.Form, Owner, MakeDocument(R.Text, EText::Engine), Bones, R.Slot);

	// A refused frame leaves the streams as they were.
	KelMotionGen::FOptions O;
	O.Frames = 3;
	const FOutcome BodyBefore = SyncStream(true, KelMotionGen::BodyFrames(O), Bones);
	const FOutcome FaceBefore = SyncStream(false, KelMotionGen::FaceFrames(O), Bones);
	std::deque<FSlot> FrameSlots;
	for (const std::string Text : Refused)
		if (Text != "{}")
		{
			Launch(EForm::BodyFrame, Owner, MakeDocument(Text, EText::String), Bones, FrameSlots.emplace_back());
			Launch(EForm::FaceFrame, Owner, MakeDocument(Text, EText::Bytes), Bones, FrameSlots.emplace_back());
		}
	Settle();

	const FKelBodyData FreshBody;
	const FKelFaceData FreshFace;
	for (const FRun& R : Runs)
	{
		SCOPED_TRACE(std::string(FormName(R.Form)) + " on '" + R.Text + "'");
		ASSERT_EQ(R.Slot.Completions, 1);
		EXPECT_FALSE(R.Slot.bOk);
		const TCHAR* Reason = R.Text.empty()      ? TEXT("the text is empty")
		                      : ArrayRoot(R.Form) ? TEXT("the text does not parse as a JSON array")
		                                          : TEXT("the text does not parse as a JSON object");
		EXPECT_EQ(R.Slot.Error, FString(Reason));
		// The frame-array forms write their empty record for text that does
		// not parse; the others write nothing, and the result holds a fresh
		// record.
		if (R.Sync.Changed())
			EXPECT_EQ(CompareWithSync(R.Form, R.Sync, IsBody(R.Form) ? &R.Slot.Body : nullptr,
			                          IsBody(R.Form) ? nullptr : &R.Slot.Face, R.Slot.TotalTime),
			          "");
		else if (IsBody(R.Form))
			EXPECT_EQ(KelMotionReference::DescribeDifference(FreshBody, R.Slot.Body), "");
		else
			EXPECT_EQ(KelMotionReference::DescribeDifference(FreshFace, R.Slot.Face), "");
	}
	for (const FSlot& S : FrameSlots)
	{
		EXPECT_EQ(S.Completions, 1);
		EXPECT_FALSE(S.bOk);
		EXPECT_FALSE(S.Error.IsEmpty());
	}
	EXPECT_EQ(Compare(EndStream(true), BodyBefore), "");
	EXPECT_EQ(Compare(EndStream(false), FaceBefore), "");
}

TEST_F(AsyncParse, CompletionsOfACollectedOwnerAreDroppedAndLaterFramesStillApply)
{
	KelMotionGen::FOptions O;
	O.Frames = 30;
	UAsyncTestOwner* Gone = NewObject<UAsyncTestOwner>();
	std::deque<FSlot> GoneSlots;
	for (EForm Form : DocumentForms)
		Launch(Form, Gone, MakeDocument(Generate(Form, O), EText::Engine), Bones, GoneSlots.emplace_back());

	const std::vector<std::string> BodyFrames = KelMotionGen::BodyFrames(O);
	const std::vector<std::string> FaceFrames = KelMotionGen::FaceFrames(O);
	UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
	UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
	// The first frame of each stream belongs to the owner that goes, the rest
	// to the one that stays.
	Launch(EForm::BodyFrame, Gone, MakeDocument(BodyFrames[0], EText::Engine), Bones, GoneSlots.emplace_back());
	Launch(EForm::FaceFrame, Gone, MakeDocument(FaceFrames[0], EText::Engine), Bones, GoneSlots.emplace_back());
	std::deque<FSlot> Slots;
	for (size_t I = 1; I < BodyFrames.size(); ++I)
		Launch(EForm::BodyFrame, Owner, MakeDocument(BodyFrames[I], EText::Engine), Bones, Slots.emplace_back());
	for (size_t I = 1; I < FaceFrames.size(); ++I)
		Launch(EForm::FaceFrame, Owner, MakeDocument(FaceFrames[I], EText::Engine), Bones, Slots.emplace_back());

	const TWeakObjectPtr<UAsyncTestOwner> WeakGone(Gone);
	CollectGarbage();
	ASSERT_FALSE(WeakGone.IsValid());
	Settle();
	for (int32 I = 0; I < 3; ++I)
		FEngineLoop::Get().Tick(0.0f);

	for (const FSlot& S : GoneSlots)
		EXPECT_EQ(S.Completions, 0);
	for (const FSlot& S : Slots)
	{
		EXPECT_EQ(S.Completions, 1);
		EXPECT_TRUE(S.bOk) << S.Error;
	}
	const std::vector<std::string> BodyRest(BodyFrames.begin() + 1, BodyFrames.end());
	const std::vector<std::string> FaceRest(FaceFrames.begin() + 1, FaceFrames.end());
	const FOutcome Body = EndStream(true);
	const FOutcome Face = EndStream(false);
	EXPECT_EQ(Compare(Body, SyncStream(true, BodyRest, Bones)), "");
	EXPECT_EQ(Compare(Face, SyncStream(false, FaceRest, Bones)), "");
}

// A frame document padded with whitespace: slow to read, same content.
std::string Padded(const std::string& Frame, size_t Blanks)
{
	return Frame.substr(0, Frame.size() - 1) + std::string(Blanks, ' ') + "}";
}

TEST_F(AsyncParse, StreamFramesApplyInCallOrderWhateverOrderTheirReadsFinish)
{
	const TArray<FString> Hips = {TEXT("Hips")};
	// The first frame takes the longest to read; each later one less.
	const std::vector<std::string> Body = {
	    Padded(R"({"frameIndex": 5, "pos": {"Hips": [1, 2, 3]}, "rot": {"Hips": [1, 0, 0, 0]}})", 8 << 20),
	    Padded(R"({"frameIndex": 2, "pos": {"Hips": [4, 5, 6]}, "rot": {"Hips": [0, 1, 0, 0]}})", 1 << 20),
	    R"({"frameIndex": 5, "pos": {"Hips": [7, 8, 9]}, "rot": {"Hips": [0, 0, 1, 0]}})"};
	const std::vector<std::string> Face = {Padded(R"({"frameIndex": 3, "bs": [10, 20]})", 8 << 20),
	                                       Padded(R"({"frameIndex": 1, "bs": [30]})", 1 << 20),
	                                       R"({"frameIndex": 3, "bs": [40, 50, 60]})"};
	const FOutcome SyncBody = SyncStream(true, Body, Hips);
	const FOutcome SyncFace = SyncStream(false, Face, Hips);

	UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
	UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
	std::vector<int32> Order;
	for (int32 I = 0; I < 3; ++I)
	{
		KelMotion::ParseJsonToBodydataV2Async(Owner, Body[size_t(I)], Hips,
		                                      [&Order, I](const KelMotion::FFrameResult&) { Order.push_back(I); });
		KelMotion::ParseJsonToFacedataV2Async(Owner, Face[size_t(I)],
		                                      [&Order, I](const KelMotion::FFrameResult&) { Order.push_back(10 + I); });
	}
	Settle();

	// Per stream, completions in call order (the two streams interleave
	// freely).
	std::vector<int32> BodyOrder, FaceOrder;
	for (int32 I : Order)
		(I < 10 ? BodyOrder : FaceOrder).push_back(I);
	EXPECT_EQ(BodyOrder, (std::vector<int32>{0, 1, 2}));
	EXPECT_EQ(FaceOrder, (std::vector<int32>{10, 11, 12}));
	EXPECT_EQ(Compare(EndStream(true), SyncBody), "");
	EXPECT_EQ(Compare(EndStream(false), SyncFace), "");
}

TEST_F(AsyncParse, BeginAfterAFrameCallDropsThatFrame)
{
	const TArray<FString> Hips = {TEXT("Hips")};
	const std::string BodyFrame = R"({"frameIndex": 4, "pos": {"Hips": [1, 2, 3]}, "rot": {"Hips": [0, 0, 0, 1]}})";
	const std::string FaceFrame = R"({"frameIndex": 4, "bs": [50]})";
	FSlot BodyOld, FaceOld, BodyNew, FaceNew;
	UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
	UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
	Launch(EForm::BodyFrame, Owner, BodyFrame, Hips, BodyOld);
	Launch(EForm::FaceFrame, Owner, FaceFrame, Hips, FaceOld);
	// A new stream before those frames were applied: they belong to the old one.
	UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
	UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
	Launch(EForm::BodyFrame, Owner, BodyFrame, Hips, BodyNew);
	Launch(EForm::FaceFrame, Owner, FaceFrame, Hips, FaceNew);
	Settle();

	for (const FSlot* S : {&BodyOld, &FaceOld})
	{
		EXPECT_EQ(S->Completions, 1);
		EXPECT_FALSE(S->bOk);
		EXPECT_EQ(S->Error, FString(TEXT("the stream was restarted (Begin) before the frame was applied")));
	}
	for (const FSlot* S : {&BodyNew, &FaceNew})
	{
		EXPECT_EQ(S->Completions, 1);
		EXPECT_TRUE(S->bOk);
		EXPECT_FLOAT_EQ(S->TotalTime, float(3 * 0.03333333333333333));
	}
	EXPECT_EQ(Compare(EndStream(true), SyncStream(true, {BodyFrame}, Hips)), "");
	EXPECT_EQ(Compare(EndStream(false), SyncStream(false, {FaceFrame}, Hips)), "");
}
} // namespace

// The module's motion parsers against the reference object-model path on
// generated documents (clean and irregular: missing members, other kinds,
// letter-case variants, repeated keys, frames out of order and repeated),
// on every document of the JSON conformance suite, on every prefix of small
// documents and on deep nesting. Records must agree apart from id, numbers
// bit for bit.
#include "MotionTestUtil.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace KelMotionTest;

namespace
{
struct FGenerated
{
	EForm Form;
	std::string Text;
};

// One generated document of Form.
std::string Generate(EForm Form, const KelMotionGen::FOptions& O)
{
	switch (Form)
	{
	// The two Recommend forms parse the same kind of document as the plain whole forms, so they
	// share a generator.
	case EForm::BodyWhole:
	case EForm::BodyWholeRecommend:
		return KelMotionGen::BodyWhole(O);
	case EForm::BodyFrame:
	{
		// A frame form takes one frame, so the middle one is used: with 5 frames that is index 2.
		// Without frames an object with no members is given, since there is nothing to index.
		const std::vector<std::string> Frames = KelMotionGen::BodyFrames(O);
		return Frames.empty() ? std::string("{}") : Frames[Frames.size() / 2];
	}
	case EForm::BodyFrameArray:
		return KelMotionGen::BodyFrameArray(O);
	case EForm::FaceWhole:
	case EForm::FaceWholeRecommend:
		return KelMotionGen::FaceWhole(O);
	case EForm::FaceFrame:
	{
		const std::vector<std::string> Frames = KelMotionGen::FaceFrames(O);
		return Frames.empty() ? std::string("{}") : Frames[Frames.size() / 2];
	}
	case EForm::FaceFrameArray:
		return KelMotionGen::FaceFrameArray(O);
	case EForm::FaceControlRig:
		return KelMotionGen::FaceControlRig(O);
	}
	return "";
}

// The bones to read: some of the service names, some in another letter
// case, with a repeat, and a name no document has.
TArray<FString> BonesFor(uint64 Seed)
{
	// One engine makes all the choices below, so the list depends on Seed alone and a reported
	// seed can be run again.
	std::mt19937_64 Random(Seed);
	TArray<FString> Bones;
	const std::vector<std::string>& All = KelMotionGen::BoneNames();
	const size_t Count = Random() % 30;
	for (size_t I = 0; I < Count; ++I)
	{
		std::string Name = All[Random() % All.size()];
		// One name in four is respelled. Flipping bit 0x20 switches the case of an ASCII letter,
		// such as H (0x48) to h (0x68); the letter test leaves other characters alone, which the
		// same flip would turn into something else.
		if (Random() % 4 == 0)
			for (char& C : Name)
				if (Random() % 2 && ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z')))
					C = char(C ^ 0x20);
		Bones.Add(FString::FromUtf8(Name));
	}
	if (Random() % 3 == 0)
		Bones.Add(TEXT("NoSuchBone"));
	return Bones;
}

class MotionDifferential : public ::testing::Test
{
protected:
	void SetUp() override { QuietJsonLog(); }
};
} // namespace

TEST_F(MotionDifferential, GeneratedDocumentsGiveTheSameRecords)
{
	int32 Accepted = 0, Runs = 0;
	for (uint64 Seed = 1; Seed <= 60; ++Seed)
	{
		std::mt19937_64 Random(Seed);
		KelMotionGen::FOptions O;
		O.Seed = Seed;
		O.Frames = int32(Random() % 40);
		O.Bones = int32(Random() % 53);
		// Taking the index from Seed % 5 gives each level 12 of the 60 seeds. Seed 5 picks index 0
		// and a clean document, seed 4 picks 0.6.
		const double Irregularity[] = {0.0, 0.02, 0.1, 0.3, 0.6};
		O.Irregularity = Irregularity[Seed % 5];
		O.bPretty = Seed % 7 == 0;
		O.MinDigits = 1 + int32(Random() % 9);
		const TArray<FString> Bones = BonesFor(Seed);
		for (EForm Form : AllForms)
		{
			const std::string Text = Generate(Form, O);
			ASSERT_TRUE(AllEntriesAgree(Form, Text, Bones)) << "seed " << Seed;
			// Agreement would also hold if both sides refused every text, so the runs that change
			// the outputs are counted, and more than nine tenths of them must do so.
			Accepted += RunForm(Form, EEntry::Engine, Text, Bones).Changed() ? 1 : 0;
			++Runs;
		}
	}
	// The documents are read, not refused wholesale.
	EXPECT_GT(Accepted, Runs * 9 / 10);
}

// The same motions in every spelling the generator has (indented with LF
// and CR LF, exponent notation, few digits, members reversed, escapes and
// raw non-ASCII text in keys and strings), whole and in pieces: the straight-from-text readers take blanks and any
// member order and must still read exactly what the reference reads.
TEST_F(MotionDifferential, EverySpellingGivesTheSameRecords)
{
	const KelMotionGen::ESpelling Spellings[] = {
	    KelMotionGen::ESpelling::Generator, KelMotionGen::ESpelling::Indented,    KelMotionGen::ESpelling::IndentedCrlf,
	    KelMotionGen::ESpelling::Exponent,  KelMotionGen::ESpelling::FewDigits,   KelMotionGen::ESpelling::Reordered,
	    KelMotionGen::ESpelling::Blanks2,   KelMotionGen::ESpelling::Blanks4Crlf, KelMotionGen::ESpelling::NonAscii};
	for (const KelMotionGen::ESpelling Spelling : Spellings)
		for (uint64 Seed = 1; Seed <= 6; ++Seed)
		{
			KelMotionGen::FOptions O;
			O.Seed = Seed + 900;
			O.Frames = int32(Seed * 5);
			O.Bones = int32(Seed * 4);
			O.Irregularity = Seed % 3 == 0 ? 0.05 : 0.0;
			O.MinDigits = 1 + int32(Seed % 9);
			O.Spelling = Spelling;
			const TArray<FString> Bones = BonesFor(Seed);
			for (const size_t Threshold : {size_t(1) << 20, size_t(0)})
			{
				KelMotion::SetPieceThreshold(Threshold);
				for (EForm Form : AllForms)
					ASSERT_TRUE(AllEntriesAgree(Form, Generate(Form, O), Bones))
					    << KelMotionGen::SpellingName(Spelling) << ", seed " << Seed << ", threshold " << Threshold;
			}
			KelMotion::SetPieceThreshold(size_t(1) << 20);
		}
}

namespace
{
// Whole-body documents and texts near the spelling read in place, with all
// their prefixes, through every entry.
void ExpectPiecesAgree()
{
	for (uint64 Seed = 1; Seed <= 60; ++Seed)
	{
		KelMotionGen::FOptions O;
		O.Seed = Seed + 500;
		O.Frames = int32(Seed % 13);
		O.Bones = int32(Seed % 9);
		O.Irregularity = (Seed % 4) * 0.1;
		O.bPretty = Seed % 3 == 0;
		ASSERT_TRUE(AllEntriesAgree(EForm::BodyWhole, Generate(EForm::BodyWhole, O), {})) << "seed " << Seed;
		ASSERT_TRUE(AllEntriesAgree(EForm::BodyWholeRecommend, Generate(EForm::BodyWhole, O), {})) << "seed " << Seed;
	}
	const char* const Texts[] = {
	    "{}", " { } ", "{\"curves\":[]}", "{\"curves\":[{}] , \"curves\" : [ {\"name\":\"a\"} ] }",
	    "{\"curves\":[{\"name\":\"]}\\\"[{\",\"rotas\":[{\"x\":1}]}]}", "{\"curves\":[1]}", "{\"cur\\u0076es\":[]}",
	    "{\"curves\":[{}],}", "{\"curves\":[{}]", "{\"curves\":[{}]}}", "{\"totalTime\":1 2}",
	    "{\"Hips\":{\"pos\":[{\"x\":1}]}}x", "{\"curves\":[{\"rotas\":[{\"x\":1]}]}", "{\"a\":\"\\q\"}",
	    "{\"totalTime\":\"1\",\"TOTALTIME\":3}",
	    // Bones at the edges of the spelling read straight from the text.
	    "{\"curves\":[{\"NAME\":\"a\",\"Rotas\":[{\"X\":1,\"w\":0.5}],\"path\":\"r/a\"}]}",
	    "{\"curves\":[{\"name\":\"a\",\"rotas\":[{\"x\":1}],\"rotas\":[],\"name\":\"b\"}]}",
	    "{\"curves\":[{\"name\":\"\\u0041\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"n\\u0061me\":\"a\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\xC3\xA9\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\xF0\x9F\x98\x80\",\"rotas\":[{\"x\":1}]}],\"x\":\"\xF0\x9F\x98\x80\"}",
	    "{\"curves\":[{\"name\":\"a\",\"rotas\":[{\"x\":1e400}]}]}",
	    "{\"curves\":[{\"name\":\"a\",\"rotas\":[{\"x\":1.5e-3,\"y\":2}]}]}",
	    "{\"curves\":[{\"name\":\"a\",\"rotas\":[{\"x\":1} ]}]}",
	    "{\"curves\":[{\"name\":\"a\",\"size\":3,\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":7,\"rotas\":[{\"x\":1}]}]}", "{\"curves\":[{\"name\":\"a\",\"rotas\":[{\"x\":1}]},]}",
	    "{\"curves\":[{\"name\":\"a\",\"rotas\":[{\"x\":1}]}{}]}",
	    "{\"curves\":[{\"name\":\"a\",\"rotas\":[{\"x\":1}}]}",
	    // Escapes and raw UTF-8 in keys and strings, well-formed or not.
	    "{\"\\u0063urves\":[{\"\\u006eame\":\"\\u00e9\\ud83d\\ude00\\\"\\\\\\/"
	    "\\b\\f\\n\\r\\t\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\\ud83d\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\\ude00\\ud83d\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\\ud83d\\u0041\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\\u00G0\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\\u0000\",\"path\":\"\\x\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\xC0\xAF\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\xED\xA0\x80\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\xF4\x90\x80\x80\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"\xE9\xAA\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"a\tb\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"name\":\"a\x7F"
	    "b\",\"path\":\"\x7F\",\"rotas\":[{\"x\":1}]}]}",
	    "{\"curves\":[{\"path\":\"\xE9\xAA\xA8\xF0\x9F\xA6\xB4\xC3\xBC\",\"rotas\":[{\"x\":1}]}]}"};
	for (const char* Text : Texts)
	{
		EXPECT_TRUE(AllEntriesAgree(EForm::BodyWhole, Text, {})) << Text;
		std::string Prefixes = Text;
		for (size_t Length = 0; Length < Prefixes.size(); ++Length)
			EXPECT_TRUE(AllEntriesAgree(EForm::BodyWhole, Prefixes.substr(0, Length), {})) << Text;
	}
}
} // namespace

// Large whole-body documents are read bone by bone; with the threshold at 0
// every document takes that path. Engine text is then transcoded a window
// at a time: windows of a few characters put a window's end everywhere.
TEST_F(MotionDifferential, WholeBodyDocumentsReadInPiecesGiveTheSameRecords)
{
	KelMotion::SetPieceThreshold(0);
	for (const size_t Window : {size_t(1), size_t(7), size_t(1) << 20})
	{
		KelMotion::FKelMotionParser::ForThisThread().WindowUnits = Window;
		SCOPED_TRACE(testing::Message() << "window " << Window);
		ExpectPiecesAgree();
	}
	KelMotion::SetPieceThreshold(size_t(1) << 20);
}

// Whole face documents in the spelling read straight from the text, and
// texts that differ from it by a little, with all their prefixes.
TEST_F(MotionDifferential, WholeFaceDocumentsNearTheCommonSpellingGiveTheSameRecords)
{
	const char* const Texts[] = {"[]",
	                             " [ ] ",
	                             "[[]]",
	                             "[[1,2],[3]]",
	                             "\n[[150,-2.5],[0.000000000000000000012345]]\n",
	                             "[[1,2] ,[3]]",
	                             "[[1, 2],[3]]",
	                             "[[1,2],3]",
	                             "[[1,2],[3]]x",
	                             "[[1,2],[3]],",
	                             "[[1,2],]",
	                             "[,[1]]",
	                             "[[1,2],[\"a\"]]",
	                             "[[1,2],[[3]]]",
	                             "[[1,2],[3]",
	                             "[[1e2,2E-1],[1e400]]",
	                             "[[01]]"};
	// UTF-8 bytes are read in place until shortly before their end and the
	// rest from a padded copy: longer texts, whose every prefix puts that
	// switch at another byte, and the same with a break between two frames
	// before that byte and after it.
	std::string Long = "[";
	for (int32 Frame = 0; Frame < 6; ++Frame)
	{
		Long += Frame ? ",[" : "[";
		for (int32 Value = 0; Value < 9; ++Value)
			Long += (Value ? "," : "") + std::to_string(Frame * 9 + Value) + ".125";
		Long += "]";
	}
	Long += "]";
	std::string BrokenEarly = Long, BrokenLate = Long;
	BrokenEarly.erase(BrokenEarly.find(",["), 1);
	BrokenLate.erase(BrokenLate.rfind(",["), 1);
	std::vector<std::string> All(std::begin(Texts), std::end(Texts));
	All.insert(All.end(), {Long, BrokenEarly, BrokenLate});
	// Engine text goes through a moving window of its UTF-8: windows of a
	// few characters put a window's end everywhere.
	for (const size_t Window : {size_t(1), size_t(5), size_t(1) << 20})
	{
		KelMotion::FKelMotionParser::ForThisThread().WindowUnits = Window;
		for (const std::string& Whole : All)
			for (size_t Length = 0; Length <= Whole.size(); ++Length)
				for (EForm Form : {EForm::FaceWhole, EForm::FaceWholeRecommend})
					EXPECT_TRUE(AllEntriesAgree(Form, Whole.substr(0, Length), {}))
					    << Whole << " at " << Length << ", window " << Window;
	}
}

// Body frame documents in the usual spelling are read straight from the
// text and anything else through the parser: texts on both sides of that
// line (blanks, escaped and non-ASCII keys, repeated members, short arrays,
// members of other kinds, malformed text), and every prefix of each.
TEST_F(MotionDifferential, BodyFrameDocumentsNearTheUsualSpellingGiveTheSameRecords)
{
	const char* const Texts[] = {
	    "{}",
	    " { } ",
	    "{\"frameIndex\":3,\"pos\":{\"Hips\":[1,2,3]},\"rot\":{\"Hips\":[0,0,0,1],\"Spine\":[0.5,0.5,0.5,0.5]}}",
	    "\r\n{ \"frameIndex\" : 3 , \"pos\" : { \"Hips\" : [ 1 , 2 , 3 ] } ,\n\t\"rot\" : { \"hips\" : [ 0 , 0 , 0 , 1 "
	    "] } }\n",
	    "{\"frame\\u0049ndex\":3,\"rot\":{\"H\\u0069ps\":[0,0,0,1],\"Sp\\\"ine\":[1,0,0,1]}}",
	    "{\"frameIndex\":2,\"rot\":{\"H\xC3\xBC\x66te\":[0,0,0,1],\"SPINE\":[1,2,3,4]}}",
	    "{\"frameIndex\":3,\"frameIndex\":-1,\"rot\":{\"Hips\":[0,0,0,1]},\"rot\":{\"Spine\":[0,0,0,1]}}",
	    "{\"frameIndex\":3,\"pos\":{\"Hips\":[1,2,3]},\"pos\":{},\"rot\":{\"Hips\":[0,0,1],\"Spine\":[]}}",
	    "{\"frameIndex\":4,\"pos\":{\"Hips\":[1,2]},\"rot\":{\"Neck\":[1,2,3,4,5],\"Hips\":[0,1,0,1,7]}}",
	    "{\"frameIndex\":1.9,\"rot\":{\"Hips\":[0,1,0,1],\"Hips\":[1,0,0,1],\"hips\":[1]}}",
	    "{\"frameIndex\":\"3\",\"extra\":null,\"rot\":{\"Hips\":{\"x\":1}}}",
	    "{\"frameIndex\":2,\"pos\":{\"Hips\":[1,\"2\",3],\"Other\":[1,2,3]},\"rot\":{\"Neck\":true,\"Hips\":[0,0,0,1]}"
	    "}",
	    "{\"frameIndex\":0,\"rot\":{\"Hips\":[0,0,0,1]}}",
	    "{\"frameIndex\":1e400,\"rot\":{\"Hips\":[0,0,0,1]}}",
	    "{\"frameIndex\":3}x",
	    "{\"frameIndex\":3},",
	    "{\"frameIndex\":3,}",
	    "{,\"frameIndex\":3}",
	    "{\"frameIndex\" 3}",
	    "{\"frameIndex\":3 \"rot\":{}}",
	    "{\"frameIndex\":3,\"rot\":{\"Hips\":[0,0,0,1],}}",
	    "{\"frameIndex\":3,\"rot\":{\"Hips\":[0,0,0,1,]}}",
	    "{\"frameIndex\":3,\"rot\":{\"\xC3\x28\":[0,0,0,1]}}",
	    "{\"frameIndex\":3,\"rot\":{\"Hi\x01ps\":[0,0,0,1]}}",
	    "{\"frameIndex\":3,\"rot\":{\"Hips\\x\":[0,0,0,1]}}",
	    "{\"frameIndex\":3,\"rot\":{\"Hips\":[0,0,0,01]}}",
	    "[{\"frameIndex\":3}]"};
	const TArray<FString> Bones = {TEXT("Hips"), TEXT("Spine"), TEXT("Sp\"ine"), TEXT("hips"),
	                               FString::FromUtf8("H\xC3\xBC\x66te")};
	std::vector<std::string> All(std::begin(Texts), std::end(Texts));
	All.push_back(std::string("{\"frameIndex\":3,\"rot\":{\"Hips\":[0,0,0,1]}}") + std::string(1, '\0'));
	for (const std::string& Whole : All)
		for (size_t Length = 0; Length <= Whole.size(); ++Length)
			EXPECT_TRUE(AllEntriesAgree(EForm::BodyFrame, Whole.substr(0, Length), Bones)) << Whole << " at " << Length;
}

// Feeds the same frames in the same order to the module's streams and to a reference object, then
// compares what the End calls return. The module's functions share one stream across calls, while
// the reference object is made anew for each seed.
TEST_F(MotionDifferential, StreamedFramesGiveTheSameRecords)
{
	for (uint64 Seed = 1; Seed <= 30; ++Seed)
	{
		KelMotionGen::FOptions O;
		O.Seed = Seed;
		O.Frames = int32(Seed % 25);
		O.Bones = int32(Seed * 7 % 53);
		O.Irregularity = (Seed % 3) * 0.15;
		const TArray<FString> Bones = BonesFor(Seed + 1000);

		KelMotionReference::FReferenceStreams Reference;
		// End leaves the frames in the stream, so without a fresh Begin those of the previous seed
		// would be carried into this record.
		UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
		Reference.BeginParseJsonToBodydataV2();
		int32 Index = 0;
		for (const std::string& Frame : KelMotionGen::BodyFrames(O))
		{
			// Alternate the entry points within one stream.
			if (Index++ % 2)
				UKelDM_BpFuncLib::ParseJsonToBodydataV2(FString::FromUtf8(Frame), Bones);
			else
				KelMotion::ParseJsonToBodydataV2(std::string_view(Frame), Bones);
			Reference.ParseJsonToBodydataV2(FString::FromUtf8(Frame), Bones);
		}
		FOutcome Fast, Slow;
		UKelDM_BpFuncLib::EndParseJsonToBodydataV2(Fast.Body, Fast.TotalTime);
		Reference.EndParseJsonToBodydataV2(Slow.Body, Slow.TotalTime);
		ASSERT_EQ(Compare(Fast, Slow), "") << "body, seed " << Seed;

		// Both outcomes are reused for the face stream. The flag says which record an outcome
		// holds, so it has to change on both sides before the next comparison.
		Fast.bBody = Slow.bBody = false;
		UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
		Reference.BeginParseJsonToFacedataV2();
		for (const std::string& Frame : KelMotionGen::FaceFrames(O))
		{
			KelMotion::ParseJsonToFacedataV2(std::string_view(Frame));
			Reference.ParseJsonToFacedataV2(FString::FromUtf8(Frame));
		}
		UKelDM_BpFuncLib::EndParseJsonToFacedataV2(Fast.Face, Fast.TotalTime);
		Reference.EndParseJsonToFacedataV2(Slow.Face, Slow.TotalTime);
		ASSERT_EQ(Compare(Fast, Slow), "") << "face, seed " << Seed;
	}
}

// Acceptance and refusal follow the engine's reader on every conformance
// document (valid, invalid and implementation-defined), in every form.
TEST_F(MotionDifferential, ConformanceSuiteDocumentsAreTreatedAsTheEngineTreatsThem)
{
	const std::filesystem::path Folder = std::filesystem::path(KEL_TEST_DATA_DIR) / "JSONTestSuite" / "test_parsing";
	if (!std::filesystem::exists(Folder))
		GTEST_SKIP() << "no conformance suite at " << Folder;
	const TArray<FString> Bones = {TEXT("a"), TEXT("Hips")};
	int32 Files = 0;
	for (const auto& Entry : std::filesystem::directory_iterator(Folder))
	{
		const std::string Text = KelTest::ReadFileBytes(Entry.path().string());
		for (EForm Form : AllForms)
			EXPECT_TRUE(AllEntriesAgree(Form, Text, Bones)) << Entry.path().filename();
		// And whole-body documents read in pieces.
		KelMotion::SetPieceThreshold(0);
		EXPECT_TRUE(AllEntriesAgree(EForm::BodyWhole, Text, Bones)) << Entry.path().filename() << " in pieces";
		KelMotion::SetPieceThreshold(size_t(1) << 20);
		++Files;
	}
	EXPECT_GT(Files, 300);
}

// Every prefix of a small document is malformed (apart from the whole) and
// must be refused as the engine refuses it.
TEST_F(MotionDifferential, EveryPrefixIsHandledLikeTheEngine)
{
	KelMotionGen::FOptions O;
	// Each prefix is parsed from its start, so the work grows with the square of the length; two
	// frames and two bones keep the text small. Pretty printing adds white space, so cuts also
	// fall between tokens.
	O.Frames = 2;
	O.Bones = 2;
	O.Irregularity = 0.1;
	O.bPretty = true;
	const TArray<FString> Bones = {TEXT("Hips"), TEXT("LeftUpLeg")};
	for (EForm Form : AllForms)
	{
		const std::string Text = Generate(Form, O);
		for (size_t Length = 0; Length <= Text.size(); ++Length)
			ASSERT_TRUE(AllEntriesAgree(Form, Text.substr(0, Length), Bones)) << "prefix of " << Length;
	}
}

TEST_F(MotionDifferential, DeepNestingIsRefusedWithoutACrash)
{
	const TArray<FString> Bones = {TEXT("Hips")};
	// The depths from 1022 to 1025 step across 1024 one level at a time, so a limit counted
	// differently by one shows up there. 100000 is deeper than recursion without a limit could be
	// relied on to survive.
	for (const size_t Depth : {size_t(1022), size_t(1023), size_t(1024), size_t(1025), size_t(100000)})
	{
		const std::string Arrays = std::string(Depth, '[') + std::string(Depth, ']');
		std::string Objects;
		for (size_t I = 0; I < Depth; ++I)
			Objects += "{\"rot\":";
		Objects += "1" + std::string(Depth, '}');
		std::string EmptyInnermost;
		// Starting at 1 leaves room for the innermost {}, so there are Depth objects with no value
		// at the bottom. Objects has as many but ends in the number 1: for depth 2 it is
		// {"rot":{"rot":1}}, and this is {"bs":{}}.
		for (size_t I = 1; I < Depth; ++I)
			EmptyInnermost += "{\"bs\":";
		EmptyInnermost += "{}" + std::string(Depth - 1, '}');
		const std::string InMember = "{\"curves\":" + Arrays + ",\"bs\":" + Arrays + "}";
		for (EForm Form : AllForms)
			for (const std::string& Text : {Arrays, Objects, EmptyInnermost, InMember})
				ASSERT_TRUE(AllEntriesAgree(Form, Text, Bones)) << "depth " << Depth;
		// The root, the curves array and the bone make three levels and the loop from 2 adds Depth
		// - 2 arrays, so Depth + 1 in all. When the bone is read as a piece, the levels around it
		// still have to count.
		std::string InBone = "{\"curves\":[{\"x\":";
		for (size_t I = 2; I < Depth; ++I)
			InBone += "[";
		InBone += "1" + std::string(Depth - 2, ']') + "}]}";
		KelMotion::SetPieceThreshold(0);
		ASSERT_TRUE(AllEntriesAgree(EForm::BodyWhole, InBone, Bones)) << "in pieces, depth " << Depth;
		ASSERT_TRUE(AllEntriesAgree(EForm::BodyWhole, InMember, Bones)) << "in pieces, depth " << Depth;
		KelMotion::SetPieceThreshold(size_t(1) << 20);
		ASSERT_TRUE(AllEntriesAgree(EForm::BodyWhole, InBone, Bones)) << "depth " << Depth;
	}
	// The deepest nesting of all is refused by both.
	const std::string Deep = std::string(100000, '[') + std::string(100000, ']');
	// A whole face document has an array at its root, so the refusal comes from the depth and not
	// from the kind of root.
	EXPECT_FALSE(RunForm(EForm::FaceWhole, EEntry::Utf8, Deep, Bones).Changed());
}

// Number tokens at the edges of the two number readers (integers and
// decimals, long exponents, long integers, out of range, malformed), in a
// quaternion, a position, a percent value, a control value and a frame
// index: read, or refused, exactly as the engine's reader does.
TEST_F(MotionDifferential, NumberTokensAreReadAsTheEngineReadsThem)
{
	const char* const Tokens[] = {"0",
	                              "-0",
	                              "-0.0",
	                              "0.0",
	                              "-0e0",
	                              "1",
	                              "-1",
	                              "0.5",
	                              "1e3",
	                              "1E+2",
	                              "2.5e-3",
	                              "1e400",
	                              "-1e400",
	                              "1e-400",
	                              "-1e-400",
	                              "2.4703282292062328e-324",
	                              "1E00000000000000000001",
	                              "1e-0000000000000000000000001",
	                              "1e100000000000000000",
	                              "1e-100000000000000000",
	                              "1e9999999999999999999",
	                              "-2.5E+99999999999999999999",
	                              "1e-9999999999999999999",
	                              "0.5e-12345678901234567890123",
	                              "0e9999999999999999999",
	                              "12345678901234567890123",
	                              "123456789012345678",
	                              "1234567890123456789",
	                              "9223372036854775807",
	                              "-9223372036854775808",
	                              "-9223372036854775809",
	                              "18446744073709551615",
	                              "18446744073709551616",
	                              "0.1234567890123456789",
	                              "0.12345678901234567890123",
	                              "1.7976931348623157e308",
	                              "1.8e308",
	                              "4.9e-324",
	                              "2.2250738585072011e-308",
	                              "3.4028235e38",
	                              "3.5e38",
	                              "0.000000000000000000001",
	                              "1234567",
	                              "-12345678",
	                              "1234567.25",
	                              "12345678.25",
	                              "0.12345678",
	                              "-0.1234567890123456",
	                              "0.12345678901234567",
	                              "1.234567890123456789",
	                              "12.34567890123456789",
	                              "0.00000001",
	                              "0.5e1",
	                              "-1234567E-2",
	                              "99.999999999999999",
	                              "-0.0073761849347264005",
	                              "0.00000000001234567890123456789",
	                              "0.000000000012345678901234567891",
	                              "10.000000000000000001",
	                              "1.0000000000000000001",
	                              "00",
	                              "01",
	                              "1.",
	                              ".5",
	                              "-",
	                              "+1",
	                              "1e",
	                              "1e+",
	                              "0x10",
	                              "1.5.2",
	                              "--1",
	                              "1ee2",
	                              "\"5\"",
	                              "true",
	                              "null",
	                              "[]",
	                              "{}"};
	const TArray<FString> Bones = {TEXT("Hips")};
	for (const char* Token : Tokens)
	{
		const std::string T = Token;
		const std::pair<EForm, std::string> Documents[] = {
		    {EForm::BodyWhole, "{\"curves\":[{\"name\":\"a\",\"rotas\":[{\"x\":" + T +
		                           ",\"y\":0.5,\"z\":0,\"w\":1}]}]," + "\"Hips\":{\"pos\":[{\"x\":" + T +
		                           ",\"y\":-0,\"z\":1}]},\"totalTime\":" + T + "}"},
		    {EForm::BodyFrame,
		     "{\"frameIndex\":" + T + ",\"pos\":{\"Hips\":[" + T + ",1,2]},\"rot\":{\"Hips\":[" + T + ",0,0,1]}}"},
		    {EForm::BodyFrame,
		     "{\"frameIndex\":2,\"pos\":{\"Hips\":[" + T + ",1,2]},\"rot\":{\"Hips\":[1," + T + ",0,1]}}"},
		    {EForm::FaceWhole, "[[" + T + ",50],[1," + T + "]]"},
		    {EForm::FaceFrameArray,
		     "[{\"frameIndex\":" + T + ",\"bs\":[" + T + "]},{\"frameIndex\":1,\"bs\":[" + T + "]}]"},
		    {EForm::FaceControlRig, "{\"curve_names\":[\"a\"],\"curve_data\":[[" + T + "]]}"},
		};
		for (const auto& [Form, Text] : Documents)
			EXPECT_TRUE(AllEntriesAgree(Form, Text, Bones)) << Token;
	}
}

// Document forms and the inspection report: clean documents of every form,
// a fixture per fault, the audio comparison and the two report formats.
#include "MotionInspect.h"
#include "ViewTestSupport.h"

#include <simdjson.h>

using namespace KelViewTest;

namespace
{
bool Has(const FInspectReport& R, const std::string& Check, ESeverity Severity)
{
	for (const FFinding& F : R.Findings)
		if (F.Check == Check && F.Severity == Severity)
			return true;
	return false;
}

std::string Findings(const FInspectReport& R)
{
	std::string Out;
	for (const FFinding& F : R.Findings)
		Out += std::string(SeverityToken(F.Severity)) + " " + F.Check + ": " + F.Message + "\n";
	return Out;
}

std::string Rota(double X, double Y, double Z, double W)
{
	return "{\"x\":" + std::to_string(X) + ",\"y\":" + std::to_string(Y) + ",\"z\":" + std::to_string(Z) +
	       ",\"w\":" + std::to_string(W) + "}";
}

// A whole body document of the given bones, Frames identity rotations each.
std::string Body(const std::vector<std::string>& Bones, int32 Frames, const std::string& Extra = "")
{
	std::string Doc = "{\"totalTime\":" + std::to_string(Frames / 30.0) + ",\"curves\":[";
	for (size_t B = 0; B < Bones.size(); ++B)
	{
		Doc += (B > 0 ? ",{\"name\":\"" : "{\"name\":\"") + Bones[B] + "\",\"rotas\":[";
		for (int32 F = 0; F < Frames; ++F)
			Doc += (F > 0 ? "," : "") + Rota(0, 0, 0, 1);
		Doc += "]}";
	}
	Doc += Extra + "],\"Hips\":{\"pos\":[";
	for (int32 F = 0; F < Frames; ++F)
		Doc += F > 0 ? ",{\"x\":0,\"y\":1,\"z\":0}" : "{\"x\":0,\"y\":1,\"z\":0}";
	return Doc + "]}}";
}

std::string Replace(std::string Text, const std::string& From, const std::string& To)
{
	const size_t At = Text.find(From);
	EXPECT_NE(At, std::string::npos) << From;
	return At == std::string::npos ? Text : Text.replace(At, From.size(), To);
}

std::vector<std::string> AllBones()
{
	return KelMotionGen::BoneNames();
}

std::string BodyFrame(int32 Index, const std::string& Rot = "\"Hips\":[0,0,0,1]")
{
	return "{\"frameIndex\":" + std::to_string(Index) + ",\"pos\":{\"Hips\":[0,1,0]},\"rot\":{" + Rot + "}}";
}

std::string FaceRow(int32 Count, double Value = 50.0)
{
	std::string Row = "[";
	for (int32 J = 0; J < Count; ++J)
		Row += (J > 0 ? "," : "") + std::to_string(Value);
	return Row + "]";
}
} // namespace

TEST(MotionDocument, DetectsEveryForm)
{
	const KelMotionGen::FOptions O = Gen(10);
	struct FCase
	{
		std::string Doc;
		EMotionForm Form;
		bool bSingle;
	};
	const FCase Cases[] = {
	    {KelMotionGen::BodyWhole(O), EMotionForm::BodyWhole, false},
	    {KelMotionGen::BodyFrameArray(O), EMotionForm::BodyFrames, false},
	    {KelMotionGen::BodyFrames(O)[3], EMotionForm::BodyFrames, true},
	    {KelMotionGen::FaceWhole(O), EMotionForm::FaceWhole, false},
	    {KelMotionGen::FaceFrameArray(O), EMotionForm::FaceFrames, false},
	    {KelMotionGen::FaceFrames(O)[2], EMotionForm::FaceFrames, true},
	    {KelMotionGen::FaceControlRig(O), EMotionForm::FaceControlRig, false},
	    // Letter case of member names does not matter; the first telling
	    // element of an array decides.
	    {"{\"CURVES\":[]}", EMotionForm::BodyWhole, false},
	    {"[1, \"x\", {\"frameIndex\":1,\"BS\":[1]}]", EMotionForm::FaceFrames, false},
	    {"[null, [], [3]]", EMotionForm::FaceWhole, false},
	    {"[]", EMotionForm::Unknown, false},
	    {"[1, 2]", EMotionForm::Unknown, false},
	    {"{\"name\":\"x\"}", EMotionForm::Unknown, false},
	    {"42", EMotionForm::Unknown, false},
	    {"{\"curves\":", EMotionForm::Unknown, false},
	};
	for (const FCase& C : Cases)
	{
		const FFormGuess G = DetectForm(C.Doc);
		EXPECT_EQ(G.Form, C.Form) << C.Doc.substr(0, 80);
		EXPECT_EQ(G.bSingleFrame, C.bSingle) << C.Doc.substr(0, 80);
		EXPECT_EQ(G.Error.empty(), C.Form != EMotionForm::Unknown) << G.Error;
	}
}

TEST(MotionDocument, ReadsWithTheModuleParsers)
{
	const KelMotionGen::FOptions O = Gen(30);
	// Frame documents read the bones their frames name, whatever they are.
	const FDocumentRecords Frames = ReadMotion(KelMotionGen::BodyFrameArray(Gen(30, 40)));
	ASSERT_EQ(Frames.Form, EMotionForm::BodyFrames);
	EXPECT_EQ(Frames.Body.names.Num(), 40);
	EXPECT_EQ(Frames.Body.curves[39].Keys.Num(), 30);
	const FDocumentRecords One = ReadMotion(KelMotionGen::BodyFrames(O)[4]);
	ASSERT_EQ(One.Body.names.Num(), 52);
	EXPECT_EQ(One.Body.curves[0].Keys.Num(), 1);
	EXPECT_FLOAT_EQ(One.Body.curves[0].Keys[0].Time, float(4 * 0.03333333333333333));

	const FDocumentRecords Face = ReadMotion(KelMotionGen::FaceWhole(O));
	EXPECT_EQ(Face.Face.names.Num(), 51);
	EXPECT_EQ(Face.Face.frameValues[50].Num(), 30);
	const FDocumentRecords Rig = ReadMotion(KelMotionGen::FaceControlRig(O));
	EXPECT_EQ(Rig.Face.names.Num(), 12);

	const FDocumentRecords Missing = ReadMotionFile("/nonexistent/body.json");
	EXPECT_EQ(Missing.Form, EMotionForm::Unknown);
	EXPECT_NE(Missing.Error.find("/nonexistent/body.json"), std::string::npos);
}

TEST(Inspect, CleanDocumentsOfEveryFormPass)
{
	const KelMotionGen::FOptions O = Gen(1800);
	const std::pair<std::string, EMotionForm> Cases[] = {
	    {KelMotionGen::BodyWhole(O), EMotionForm::BodyWhole},
	    {KelMotionGen::BodyFrameArray(O), EMotionForm::BodyFrames},
	    {KelMotionGen::FaceWhole(O), EMotionForm::FaceWhole},
	    {KelMotionGen::FaceFrameArray(O), EMotionForm::FaceFrames},
	    {KelMotionGen::FaceControlRig(O), EMotionForm::FaceControlRig},
	};
	for (const auto& [Doc, Form] : Cases)
	{
		const FInspectReport R = Inspect(Doc, FormToken(Form));
		SCOPED_TRACE(FormToken(Form));
		EXPECT_EQ(R.Form, Form);
		EXPECT_EQ(R.Errors(), 0) << Findings(R);
		EXPECT_EQ(R.Warnings(), 0) << Findings(R);
		EXPECT_EQ(R.ExitStatus(), 0);
		EXPECT_EQ(R.Frames, 1800);
		EXPECT_DOUBLE_EQ(R.Duration, 1800 * 0.03333333333333333);
		if (IsBodyForm(Form))
		{
			EXPECT_EQ(R.Bones.size(), 52u);
			EXPECT_TRUE(R.MissingBones.empty());
			EXPECT_EQ(R.Rotations, 52 * 1800);
			EXPECT_EQ(R.RecordTracks, 52);
		}
		else if (Form != EMotionForm::FaceControlRig)
		{
			EXPECT_EQ(R.Curves, 51);
			EXPECT_GE(R.MinValue, 0.0);
			EXPECT_LE(R.MaxValue, 100.0);
		}
		else
			EXPECT_EQ(R.Curves, 12);
	}
}

TEST(Inspect, EachFaultIsFoundAndNamed)
{
	std::vector<std::string> NoNeck = AllBones();
	NoNeck.erase(std::find(NoNeck.begin(), NoNeck.end(), "Neck"));
	NoNeck.push_back("Tail");
	std::vector<std::string> Short = AllBones();
	const std::string ShortBone = ",{\"name\":\"LeftForeArm1\",\"rotas\":[" + Rota(0, 0, 0, 1) + "]}";
	std::string FaceRange = "[" + FaceRow(51) + "," + FaceRow(51, 150) + "," + FaceRow(51, -20) + "]";
	std::vector<std::string> Fingers = KelMotionGen::BodyBoneNames();
	Fingers.push_back("LeftHandThumb1");
	struct FCase
	{
		const char* Name;
		std::string Doc;
		const char* Check;
		ESeverity Severity;
		const char* InMessage;
	};
	const FCase Cases[] = {
	    {"long quaternion", Replace(Body({"Hips"}, 1), Rota(0, 0, 0, 1), Rota(0, 0, 0, 2)), "quaternion-length",
	     ESeverity::Error, "the farthest, 2, at Hips, frame 0"},
	    {"zero quaternion", Replace(Body({"Hips"}, 2), Rota(0, 0, 0, 1), Rota(0, 0, 0, 0)), "quaternion-length",
	     ESeverity::Error, "1 of 2 rotations"},
	    {"missing body bone", Body(NoNeck, 2), "missing-bones", ESeverity::Error, "1 body bone missing: Neck"},
	    {"unknown bone", Body(NoNeck, 2), "unknown-bones", ESeverity::Error, "Tail"},
	    {"body only", Body(KelMotionGen::BodyBoneNames(), 2), "missing-bones", ESeverity::Note, "no finger bones"},
	    {"some fingers", Body(Fingers, 2), "missing-bones", ESeverity::Warning, "29 finger bones missing"},
	    {"bone with fewer rotations", Body(Short, 3, ShortBone), "bone-frames", ESeverity::Error, "LeftForeArm1 (1)"},
	    {"bone twice", Body({"Hips", "hips"}, 1), "duplicate-bones", ESeverity::Error, "Hips"},
	    {"totalTime off", Replace(Body(AllBones(), 3), "\"totalTime\":0.100000", "\"totalTime\":9.5"), "total-time",
	     ESeverity::Warning, "says 9.500 s, the 3 frames last 0.100 s"},
	    {"no hips track", "{\"curves\":[{\"name\":\"Hips\",\"rotas\":[" + Rota(0, 0, 0, 1) + "]}]}", "hips-position",
	     ESeverity::Error, "1 of 1 frames"},
	    {"rotation of the wrong kind", "{\"curves\":[{\"name\":\"Hips\",\"rotas\":[{\"x\":1}]}]}", "malformed",
	     ESeverity::Error, "Hips, frame 0"},
	    {"duplicated and missing frames",
	     "[" + BodyFrame(1) + "," + BodyFrame(2) + "," + BodyFrame(2) + "," + BodyFrame(5) + "]", "missing-frames",
	     ESeverity::Error, "2 frame numbers between 1 and 5 missing: 3-4"},
	    {"duplicated frame", "[" + BodyFrame(1) + "," + BodyFrame(2) + "," + BodyFrame(2) + "]", "duplicate-frames",
	     ESeverity::Error, "given more than once: 2"},
	    {"frame index 0", "[" + BodyFrame(1) + "," + BodyFrame(0) + "]", "frame-index", ESeverity::Error,
	     "1 frame without a usable"},
	    {"frame index not whole", "[{\"frameIndex\":1.5,\"bs\":" + FaceRow(51) + "}]", "frame-index", ESeverity::Error,
	     "not a whole number"},
	    {"bone absent from a frame",
	     "[" + BodyFrame(1, "\"Hips\":[0,0,0,1],\"Spine\":[0,0,0,1]") + "," + BodyFrame(2) + "]", "bone-frames",
	     ESeverity::Error, "Spine (absent from 1)"},
	    {"percent out of range", FaceRange, "value-range", ESeverity::Error, "102 of 153 values"},
	    {"short face frame", "[" + FaceRow(51) + "," + FaceRow(50) + "]", "missing-curves", ESeverity::Error,
	     "NoseSneerLeft"},
	    {"long face frame", "[" + FaceRow(60) + "]", "extra-values", ESeverity::Warning, "more than 51"},
	    {"short bs", "[{\"frameIndex\":1,\"bs\":" + FaceRow(49) + "}]", "missing-curves", ESeverity::Error,
	     "NoseSneerRight, NoseSneerLeft"},
	    {"control rig names twice", "{\"curve_names\":[\"a\",\"a\"],\"curve_data\":[[1,2]]}", "duplicate-curves",
	     ESeverity::Warning, "a"},
	    {"control rig names of its own", "{\"curve_names\":[\"a\",\"JawOpen\"],\"curve_data\":[[1,2]]}",
	     "unknown-curves", ESeverity::Note, "1 control curve not in the facial tables: a"},
	    {"control rig short row", "{\"curve_names\":[\"a\",\"b\"],\"curve_data\":[[1,2],[3]]}", "missing-curves",
	     ESeverity::Error, "b"},
	    {"no frames", "{\"curve_names\":[\"a\"],\"curve_data\":[]}", "frames", ESeverity::Error, "no frames"},
	    {"not json", "{\"curves\": [", "document", ESeverity::Error, "not JSON"},
	    {"no form", "[]", "document", ESeverity::Error, "empty array"},
	};
	for (const FCase& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		const FInspectReport R = Inspect(C.Doc, C.Name);
		bool bFound = false;
		for (const FFinding& F : R.Findings)
			bFound = bFound || (F.Check == C.Check && F.Severity == C.Severity &&
			                    F.Message.find(C.InMessage) != std::string::npos);
		EXPECT_TRUE(bFound) << Findings(R);
		EXPECT_EQ(R.ExitStatus(), C.Severity == ESeverity::Error ? 1 : 0) << Findings(R);
	}
}

// Irregular generator documents break the shape at random places: the
// report finds errors in every form and never trips over them.
TEST(Inspect, IrregularDocumentsGiveErrors)
{
	for (uint64 Seed = 1; Seed <= 4; ++Seed)
	{
		KelMotionGen::FOptions O = Gen(120, 52, Seed);
		O.Irregularity = 0.05;
		for (const std::string& Doc : {KelMotionGen::BodyWhole(O), KelMotionGen::BodyFrameArray(O),
		                               KelMotionGen::FaceWhole(O), KelMotionGen::FaceFrameArray(O)})
		{
			const FInspectReport R = Inspect(Doc, "irregular");
			EXPECT_GT(R.Errors(), 0) << Doc.substr(0, 100);
			EXPECT_FALSE(ReportText(R).empty());
			simdjson::dom::parser Parser;
			simdjson::dom::element Root;
			EXPECT_EQ(Parser.parse(ReportJson(R)).get(Root), simdjson::SUCCESS);
		}
	}
}

TEST(Inspect, AudioAgainstTheMotion)
{
	KelTest::FScopedTempDir Dir;
	const std::string Doc = KelMotionGen::FaceWhole(Gen(300)); // 10 s
	struct FCase
	{
		uint32 Samples; // at 1000 Hz
		int32 Errors;
		int32 Warnings;
	};
	const FCase Cases[] = {{10000, 0, 0}, {10090, 0, 0}, {10300, 0, 1}, {9700, 0, 1}, {10600, 1, 0}, {4000, 1, 0}};
	for (const FCase& C : Cases)
	{
		const std::string Path = Dir / ("a" + std::to_string(C.Samples) + ".wav");
		KelTest::WriteFileBytes(Path, MakeWav(C.Samples));
		FInspectOptions Options;
		Options.AudioPath = Path;
		const FInspectReport R = Inspect(Doc, "face", Options);
		SCOPED_TRACE(C.Samples);
		EXPECT_TRUE(R.Audio.bValid);
		EXPECT_DOUBLE_EQ(R.Audio.Duration, C.Samples / 1000.0);
		EXPECT_EQ(R.Errors(), C.Errors) << Findings(R);
		EXPECT_EQ(R.Warnings(), C.Warnings) << Findings(R);
	}
	FInspectOptions NotWav;
	NotWav.AudioPath = Dir / "speech.mp3";
	KelTest::WriteFileBytes(NotWav.AudioPath, "ID3\x04 not a wave file at all");
	const FInspectReport R = Inspect(Doc, "face", NotWav);
	EXPECT_TRUE(Has(R, "audio", ESeverity::Error)) << Findings(R);
	EXPECT_NE(ReportText(R).find("speech.mp3: unreadable"), std::string::npos);
}

TEST(Inspect, TextAndJsonReports)
{
	KelTest::FScopedTempDir Dir;
	const std::string Wav = Dir / "speech.wav";
	KelTest::WriteFileBytes(Wav, MakeWav(3000, 1000, 1, 16));
	std::string Doc = "[" + BodyFrame(1) + "," + BodyFrame(3) + "," + BodyFrame(3) + "]";
	FInspectOptions Options;
	Options.AudioPath = Wav;
	const FInspectReport R = Inspect(Doc, "frames.json", Options);

	const std::string Text = ReportText(R);
	for (const char* Line :
	     {"file       frames.json\n", "form       body motion, frame documents (body-frames)\n",
	      "frames     3 at 30 fps: 0.100 s\n", "numbers    1 duplicated, 1 missing, 0 frames without a usable index\n",
	      "audio      " /* path then duration */, "3.000 s (PCM 16-bit, 1 channel, 1000 Hz), motion 0.100 s\n",
	      "error      missing-bones: 21 body bones missing: LeftUpLeg,", "result     FAILED: "})
		EXPECT_NE(Text.find(Line), std::string::npos) << Line << "\n" << Text;

	simdjson::dom::parser Parser;
	simdjson::dom::element Root;
	ASSERT_EQ(Parser.parse(ReportJson(R)).get(Root), simdjson::SUCCESS);
	EXPECT_EQ(std::string_view(Root["form"].get_string().value()), "body-frames");
	EXPECT_EQ(int64_t(Root["frames"].get_int64().value()), 3);
	EXPECT_EQ(int64_t(Root.at_pointer("/frameNumbers/duplicated/0").get_int64().value()), 3);
	EXPECT_EQ(int64_t(Root.at_pointer("/frameNumbers/missing/0/0").get_int64().value()), 2);
	EXPECT_EQ(std::string_view(Root.at_pointer("/bones/found/0").get_string().value()), "Hips");
	EXPECT_DOUBLE_EQ(Root.at_pointer("/audio/duration").get_double().value(), 3.0);
	EXPECT_EQ(int64_t(Root["errors"].get_int64().value()), R.Errors());
	simdjson::dom::array Found = Root["findings"].get_array().value();
	EXPECT_EQ(Found.size(), R.Findings.size());
	EXPECT_EQ(std::string_view(Found.at(0)["severity"].get_string().value()), "error");
}

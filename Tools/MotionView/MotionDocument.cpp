#include "MotionDocument.h"

#include "JsonScan.h"
#include "KelMotionParse.h"

namespace KelMotionView
{
namespace
{
using namespace JsonScan;

// Which frame form an object is, if any.
EMotionForm FrameObjectForm(const dom::object& Object)
{
	if (HasMember(Object, "rot") || HasMember(Object, "pos"))
		return EMotionForm::BodyFrames;
	if (HasMember(Object, "bs"))
		return EMotionForm::FaceFrames;
	return EMotionForm::Unknown;
}

void AddFrameBones(const dom::object& Frame, std::vector<std::string>& Bones)
{
	dom::element Rot;
	dom::object RotObject;
	if (!Member(Frame, "rot", Rot) || Rot.get_object().get(RotObject) != simdjson::SUCCESS)
		return;
	for (const dom::key_value_pair Field : RotObject)
	{
		bool bKnown = false;
		for (const std::string& B : Bones)
			bKnown = bKnown || SameKey(B, Field.key);
		if (!bKnown)
			Bones.emplace_back(Field.key);
	}
}

TArray<FString> ToNames(const std::vector<std::string>& Names)
{
	TArray<FString> Out;
	for (const std::string& N : Names)
		Out.Add(FString::FromUtf8(N));
	return Out;
}
} // namespace

const char* FormToken(EMotionForm Form)
{
	switch (Form)
	{
	case EMotionForm::BodyWhole:
		return "body-whole";
	case EMotionForm::BodyFrames:
		return "body-frames";
	case EMotionForm::FaceWhole:
		return "face-whole";
	case EMotionForm::FaceFrames:
		return "face-frames";
	case EMotionForm::FaceControlRig:
		return "face-control-rig";
	default:
		return "unknown";
	}
}

const char* FormTitle(EMotionForm Form)
{
	switch (Form)
	{
	case EMotionForm::BodyWhole:
		return "body motion, whole document";
	case EMotionForm::BodyFrames:
		return "body motion, frame documents";
	case EMotionForm::FaceWhole:
		return "face motion, whole document";
	case EMotionForm::FaceFrames:
		return "face motion, frame documents";
	case EMotionForm::FaceControlRig:
		return "face motion, control rig";
	default:
		return "not a motion document";
	}
}

bool IsBodyForm(EMotionForm Form)
{
	return Form == EMotionForm::BodyWhole || Form == EMotionForm::BodyFrames;
}

bool IsFaceForm(EMotionForm Form)
{
	return Form == EMotionForm::FaceWhole || Form == EMotionForm::FaceFrames || Form == EMotionForm::FaceControlRig;
}

FFormGuess DetectForm(std::string_view Utf8)
{
	dom::parser Parser;
	dom::element Root;
	if (const auto Error = Parser.parse(Utf8.data(), Utf8.size()).get(Root))
	{
		FFormGuess Guess;
		Guess.Error = JsonScan::NotJsonReason(Utf8, Error);
		return Guess;
	}
	return JsonScan::DetectFormOf(Root);
}

FFormGuess JsonScan::DetectFormOf(const dom::element& Root)
{
	FFormGuess Guess;
	dom::object Object;
	dom::array Array;
	if (Root.get_object().get(Object) == simdjson::SUCCESS)
	{
		if (HasMember(Object, "curve_names") || HasMember(Object, "curve_data"))
			Guess.Form = EMotionForm::FaceControlRig;
		else if (HasMember(Object, "frameIndex") && FrameObjectForm(Object) != EMotionForm::Unknown)
		{
			Guess.Form = FrameObjectForm(Object);
			Guess.bSingleFrame = true;
			if (Guess.Form == EMotionForm::BodyFrames)
				AddFrameBones(Object, Guess.FrameBones);
		}
		else if (HasMember(Object, "curves") || HasMember(Object, "Hips"))
			Guess.Form = EMotionForm::BodyWhole;
		else
			Guess.Error = "an object with none of the members of a motion document "
			              "(\"curves\", \"frameIndex\", \"curve_names\")";
		return Guess;
	}
	if (Root.get_array().get(Array) != simdjson::SUCCESS)
	{
		Guess.Error = "neither an object nor an array at the root";
		return Guess;
	}
	for (const dom::element Item : Array)
	{
		dom::object Frame;
		if (Item.is_array())
		{
			Guess.Form = EMotionForm::FaceWhole;
			break;
		}
		if (Item.get_object().get(Frame) == simdjson::SUCCESS && FrameObjectForm(Frame) != EMotionForm::Unknown)
		{
			Guess.Form = FrameObjectForm(Frame);
			break;
		}
	}
	if (Guess.Form == EMotionForm::BodyFrames)
		for (const dom::element Item : Array)
		{
			dom::object Frame;
			if (Item.get_object().get(Frame) == simdjson::SUCCESS)
				AddFrameBones(Frame, Guess.FrameBones);
		}
	if (Guess.Form == EMotionForm::Unknown)
		Guess.Error = Array.size() == 0 ? "an empty array: no frame to tell the form by"
		                                : "an array holding neither frames of values nor frame objects";
	return Guess;
}

FDocumentRecords ReadMotion(std::string_view Utf8)
{
	return JsonScan::ReadMotionAs(Utf8, DetectForm(Utf8));
}

FDocumentRecords JsonScan::ReadMotionAs(std::string_view Utf8, const FFormGuess& Guess)
{
	FDocumentRecords Doc;
	Doc.Form = Guess.Form;
	Doc.Error = Guess.Error;
	std::string Wrapped;
	if (Guess.bSingleFrame)
	{
		Wrapped.reserve(Utf8.size() + 2);
		Wrapped += '[';
		Wrapped += Utf8;
		Wrapped += ']';
		Utf8 = Wrapped;
	}
	float TotalTime = 0.0f;
	switch (Guess.Form)
	{
	case EMotionForm::BodyWhole:
		KelMotion::ParseJsonToBodydata(Utf8, Doc.Body);
		break;
	case EMotionForm::BodyFrames:
		KelMotion::ParseJsonToBodydataV2Response(Utf8, ToNames(Guess.FrameBones), Doc.Body, TotalTime);
		break;
	case EMotionForm::FaceWhole:
		KelMotion::ParseJsonToFacedata(Utf8, Doc.Face);
		break;
	case EMotionForm::FaceFrames:
		KelMotion::ParseJsonToFacedataV2Response(Utf8, Doc.Face, TotalTime);
		break;
	case EMotionForm::FaceControlRig:
		KelMotion::ParseJsonToFaceControlRigData(Utf8, Doc.Face);
		break;
	default:
		break;
	}
	return Doc;
}

FDocumentRecords ReadMotionFile(const std::string& Path)
{
	std::string Bytes, Error;
	if (!ReadWholeFile(Path, Bytes, Error))
	{
		FDocumentRecords Doc;
		Doc.Error = Error;
		return Doc;
	}
	FDocumentRecords Doc = ReadMotion(Bytes);
	if (!Doc.Error.empty())
		Doc.Error = Path + ": " + Doc.Error;
	return Doc;
}
} // namespace KelMotionView

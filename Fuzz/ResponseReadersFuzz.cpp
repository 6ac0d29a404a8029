// Fuzz target of the module's readers of the service's answers:
// UKelDM_BpFuncLib::ParseJsonTmp (every KelJsonDataType, and a value past
// them), ParseJsonForm, ParseJsonToGetDigest and TTS_ParseResponseJson.
//
// The input is one answer (see KelFuzz::DecodeText). Each reader's results
// are held against a model of its rules that reads the same text with the
// host's JSON reader on its own: member names matched ignoring ASCII letter
// case, a member of another kind reading as missing. Outputs start as
// sentinels, so that "left as it was" is seen.
#include "FuzzSupport.h"

#include "KelDM_BpFuncLib.h"

#include <cmath>

namespace
{
using KelFuzz::FuzzFail;

constexpr const char* Target = "response-readers";

bool SameKey(const FString& A, const TCHAR* B)
{
	const std::u16string_view Key = A.View();
	const std::u16string_view Want(B);
	if (Key.size() != Want.size())
		return false;
	for (size_t I = 0; I < Key.size(); ++I)
		if (StringConv::ToLowerAscii(Key[I]) != StringConv::ToLowerAscii(Want[I]))
			return false;
	return true;
}

// The member Name of Object when it is of Kind, else null.
const FJsonValue* Member(const FJsonObject* Object, const TCHAR* Name, EJson Kind)
{
	if (!Object)
		return nullptr;
	for (const auto& Entry : Object->Values)
		if (SameKey(Entry.Key, Name))
			return Entry.Value.IsValid() && Entry.Value->Type == Kind ? Entry.Value.Get() : nullptr;
	return nullptr;
}

const FJsonObject* ObjectMember(const FJsonObject* Object, const TCHAR* Name)
{
	const FJsonValue* Value = Member(Object, Name, EJson::Object);
	return Value ? Value->AsObject().Get() : nullptr;
}

FString StringMember(const FJsonObject* Object, const TCHAR* Name)
{
	const FJsonValue* Value = Member(Object, Name, EJson::String);
	return Value ? Value->AsString() : FString();
}

// The number member Name, when present.
bool NumberMember(const FJsonObject* Object, const TCHAR* Name, double& Out)
{
	const FJsonValue* Value = Member(Object, Name, EJson::Number);
	if (Value)
		Out = Value->AsNumber();
	return Value != nullptr;
}

void ExpectEqual(const FString& Got, const FString& Want, const std::string& What)
{
	if (!(Got == Want))
		FuzzFail(Target, What + " differs from the model");
}

const FString Untouched = TEXT("\x01untouched");
const FString InAudio = TEXT("caller audio");

// The motion answers: success when "code" truncates to 0 within int32.
bool MotionSuccess(const FJsonObject* Root)
{
	double Code = 0.0;
	return Root && NumberMember(Root, TEXT("code"), Code) && std::trunc(Code) == 0.0;
}

void CheckParseJsonTmp(const FString& Text, const FJsonObject* Root, uint8 TypeValue)
{
	const KelJsonDataType Type = KelJsonDataType(TypeValue);
	FString Audio = Untouched, Face = Untouched, Body = Untouched, Said = Untouched;
	const bool bOk = UKelDM_BpFuncLib::ParseJsonTmp(Text, InAudio, Type, Audio, Face, Body, Said);

	FString WantAudio = Untouched, WantFace = Untouched, WantBody = Untouched, WantSaid = Untouched;
	const bool bWantOk = MotionSuccess(Root);
	if (const FJsonObject* Data = bWantOk ? ObjectMember(Root, TEXT("data")) : nullptr)
	{
		auto Into = [&](const TCHAR* Holder, const TCHAR* Field, FString& Out)
		{
			if (const FJsonObject* Object = ObjectMember(Data, Holder))
				Out = StringMember(Object, Field);
		};
		if (Type == KelJsonDataType::VoiceBroadcast)
			WantAudio = InAudio;
		else if (Type == KelJsonDataType::TextBroadcast)
			Into(TEXT("ttsSynthesizeData"), TEXT("audio_url"), WantAudio);
		else
		{
			Into(TEXT("answerDmeasyData"), TEXT("answer"), WantSaid);
			Into(TEXT("ttsSynthesizeData"), TEXT("audio_url"), WantAudio);
		}
		Into(TEXT("allfaceData"), TEXT("oss_url"), WantFace);
		Into(TEXT("motionFusionedData"), TEXT("oss_url"), WantBody);
	}
	const std::string Of = "ParseJsonTmp (type " + std::to_string(TypeValue) + ")";
	if (bOk != bWantOk)
		FuzzFail(Target, Of + ": the result differs from the model");
	ExpectEqual(Audio, WantAudio, Of + " audioUrl");
	ExpectEqual(Face, WantFace, Of + " faceUrl");
	ExpectEqual(Body, WantBody, Of + " bodyUrl");
	ExpectEqual(Said, WantSaid, Of + " text");
}

void CheckParseJsonForm(const FString& Text, const FJsonObject* Root)
{
	const FString Want = MotionSuccess(Root) ? StringMember(Root, TEXT("oss_url")) : FString();
	ExpectEqual(UKelDM_BpFuncLib::ParseJsonForm(Text), Want, "ParseJsonForm");
}

void CheckDigest(const FString& Text, const FJsonObject* Root)
{
	TArray<FString> Got;
	Got.Add(Untouched);
	const bool bOk = UKelDM_BpFuncLib::ParseJsonToGetDigest(Text, Got);

	TArray<FString> Want;
	Want.Add(Untouched);
	if (const FJsonValue* List = Member(Root, TEXT("T1348647853363"), EJson::Array))
		for (const TSharedPtr<FJsonValue>& Element : List->AsArray())
		{
			if (!Element.IsValid() || Element->Type != EJson::Object)
				continue;
			const FString Digest = StringMember(Element->AsObject().Get(), TEXT("digest"));
			if (!Digest.IsEmpty())
				Want.Add(Digest);
		}
	if (bOk != (Root != nullptr))
		FuzzFail(Target, "ParseJsonToGetDigest: the result differs from the model");
	if (Got.Num() != Want.Num())
		FuzzFail(Target, "ParseJsonToGetDigest: the list length differs from the model");
	for (int32 I = 0; I < Got.Num(); ++I)
		ExpectEqual(Got[I], Want[I], "ParseJsonToGetDigest digest " + std::to_string(I));
}

void CheckSpeech(const FString& Text, const FJsonObject* Root)
{
	FString Audio = Untouched, Body = Untouched, Face = Untouched;
	const bool bOk = UKelDM_BpFuncLib::TTS_ParseResponseJson(Text, Audio, Body, Face);

	double Code = 0.0;
	if (Root)
		NumberMember(Root, TEXT("code"), Code);
	const bool bWantOk = Root && std::trunc(Code) == 200.0;
	FString WantAudio = Untouched, WantBody = Untouched, WantFace = Untouched;
	if (bWantOk)
	{
		const FJsonObject* Data = ObjectMember(Root, TEXT("data"));
		WantAudio = StringMember(Data, TEXT("url"));
		WantFace = StringMember(Data, TEXT("faceUrl"));
		WantBody = StringMember(Data, TEXT("bodyUrl"));
	}
	if (bOk != bWantOk)
		FuzzFail(Target, "TTS_ParseResponseJson: the result differs from the model");
	ExpectEqual(Audio, WantAudio, "TTS_ParseResponseJson audioUrl");
	ExpectEqual(Face, WantFace, "TTS_ParseResponseJson faceUrl");
	ExpectEqual(Body, WantBody, "TTS_ParseResponseJson bodyUrl");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	KelFuzz::QuietLogs();
	if (Size > (size_t(1) << 20))
		return 0;
	const FString Text = KelFuzz::DecodeText(std::string_view(reinterpret_cast<const char*>(Data), Size));
	const TSharedPtr<FJsonValue> Parsed = KelFuzz::ReadJson(Text);
	const FJsonObject* Root = Parsed.IsValid() && Parsed->Type == EJson::Object ? Parsed->AsObject().Get() : nullptr;

	for (const uint8 Type : {uint8(0), uint8(1), uint8(2), uint8(7)})
		CheckParseJsonTmp(Text, Root, Type);
	CheckParseJsonForm(Text, Root);
	CheckDigest(Text, Root);
	CheckSpeech(Text, Root);
	return 0;
}

// The service's protocol documents: the endpoint record, the request
// documents sent to the motion and speech endpoints, and the readers of the
// service's answers.
//
// Every request document is written through the engine's pretty JSON writer
// with the module's print policy (KelDM_DocumentPrintPolicy.h) into a fresh
// string: tabs, CR LF line breaks on every platform, nested objects opening
// on their own line, no final line break. The readers go through the JSON object
// model; member lookup there ignores letter case.
#include "Documents/KelDM_DocumentPrintPolicy.h"
#include "Http/KelDM_SpeechAnswer.h"
#include "KelDM_BpFuncLib.h"
#include "KelDM_Documents.h"
#include "KelDM_Log.h"
#include "KelDM_TextLimits.h"

#include "Json.h"
#include "KelDM_ServiceSettings.h"
#include "Misc/ConfigCacheIni.h"

#include <cmath>
#include <initializer_list>

namespace
{
using FDocumentWriter = TJsonWriter<TCHAR, FKelDocumentPrintPolicy>;
using FDocumentWriterFactory = TJsonWriterFactory<TCHAR, FKelDocumentPrintPolicy>;

// Writes one root object whose members WriteMembers adds, and returns the
// text. Close hands the text over; its result is not needed, the callers
// always write one complete object.
template <typename FWriteMembers> FString WriteDocument(FWriteMembers&& WriteMembers)
{
	FString Result;
	const TSharedRef<FDocumentWriter> Writer = FDocumentWriterFactory::Create(&Result, 0);
	Writer->WriteObjectStart();
	WriteMembers(*Writer);
	Writer->WriteObjectEnd();
	Writer->Close();
	return Result;
}

// Room for a document's keys, numbers and layout around its texts.
constexpr size_t DocumentFrame = 4096;

// True when a document holding Texts stays within the engine's lengths;
// otherwise writes a Warning line naming Function and answers false (the
// writer then returns the empty string).
bool FitsDocument(const TCHAR* Function, std::initializer_list<const FString*> Texts)
{
	size_t Bound = DocumentFrame;
	for (const FString* Text : Texts)
	{
		// Six bytes per character at most; the text is read only when
		// that rough bound does not decide.
		const size_t Rough = Text->Len() < 0 ? SIZE_MAX : size_t(Text->Len()) * 6;
		const size_t One = Rough <= KelDM_Text::MaxUtf8Bytes ? Rough : KelDM_Text::JsonStringBound(*Text);
		if (One > KelDM_Text::MaxUtf8Bytes)
			Bound = SIZE_MAX;
		else if (Bound != SIZE_MAX)
			Bound += One;
	}
	if (Bound <= KelDM_Text::MaxUtf8Bytes)
		return true;
	KelDM_Log::printString(FString(Function) + TEXT(": the texts are too long for one document"));
	return false;
}

// The root object of Text, or null when Text is not JSON with an object root
// or is longer than the module reads (with a Warning line naming Function).
TSharedPtr<FJsonObject> ReadObject(const FString& Text, const TCHAR* Function)
{
	if (!KelDM_Text::FitsUtf8(Text))
	{
		KelDM_Log::printString(FString(Function) + TEXT(": the text is too long to read"));
		return nullptr;
	}
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root) || !Root.IsValid())
		return nullptr;
	return Root;
}

// True when the member "code" holds a number that truncates to 0.
bool HasMotionSuccessCode(const FJsonObject& Root)
{
	int32 Code = 0;
	return Root.TryGetNumberField(TEXT("code"), Code) && Code == 0;
}

// Stores Object's string member Field into Out when Object exists; a missing
// member stores the empty string.
void ReadStringInto(const TSharedPtr<FJsonObject>& Object, const TCHAR* Field, FString& Out)
{
	if (Object.IsValid())
		Out = Object->GetStringField(Field);
}

// A region's service host from the game configuration, or Default when the
// configuration has none (or an empty one).
FString ServiceHost(const TCHAR* Key, const TCHAR* Default)
{
	FString Host;
	if (GConfig && GConfig->GetString(KelDM_Settings::ServiceSection, Key, Host, GGameIni) && !Host.IsEmpty())
		return Host;
	return Default;
}

// The tail shared by the three forms of the combined request document.
void WriteLimits(FDocumentWriter& Writer, bool bFixedHips)
{
	Writer.WriteValue(TEXT("fixed_hips"), bFixedHips);
	Writer.WriteValue(TEXT("limit_degree"), int32(1));
	Writer.WriteValue(TEXT("limit_spine"), true);
}
} // namespace

// ---- Endpoint record ----

FKelAPIConfig::FKelAPIConfig()
{
	const FString HostEN =
	    TEXT("https://") + ServiceHost(KelDM_Settings::ServiceHostEnUsKey, TEXT("en-us.motion-service.example"));
	const FString HostCN =
	    TEXT("https://") + ServiceHost(KelDM_Settings::ServiceHostZhCnKey, TEXT("zh-cn.motion-service.example"));
	TokenAPI_EN_US = HostEN + TEXT("/users/getAppToken");
	TokenAPI_ZH_CN = HostCN + TEXT("/users/getAppToken");
	TextBroadcastMotionAPI_EN_US = HostEN + TEXT("/v3.0/api/textBroadcastMotion");
	TextBroadcastMotionAPI_ZH_CN = HostCN + TEXT("/v3.0/api/textBroadcastMotion");
	VoiceBroadcastMotionAPI_EN_US = HostEN + TEXT("/v3.1/api/voiceBroadcastMotion");
	VoiceBroadcastMotionAPI_ZH_CN = HostCN + TEXT("/v3.1/api/voiceBroadcastMotion");
	// The EN_US region has no answer-collection endpoint.
	AnswerCollectAPI_ZH_CN = HostCN + TEXT("/v3.0/api/AnswerCollectMotion");
}

FKelAPIConfig KelDM_Documents::MakeDefaultAPIConfig()
{
	return FKelAPIConfig();
}

FString UKelDM_BpFuncLib::SwitchUrl(const FString& audio, const FString& text, const FString& answer, int32 type)
{
	if (type == int32(KelJsonDataType::VoiceBroadcast))
		return audio;
	if (type == int32(KelJsonDataType::TextBroadcast))
		return text;
	return answer;
}

// ---- Motion request documents ----

// The speech settings object the text-broadcast and answer-collection
// documents share.
static void WriteTtsConfig(FDocumentWriter& Writer, const FString& VoiceName, int32 Speed, int32 Volume, int32 Fm)
{
	Writer.WriteObjectStart(TEXT("tts_config"));
	Writer.WriteValue(TEXT("tts_voice_name"), VoiceName);
	Writer.WriteValue(TEXT("tts_speed"), Speed);
	Writer.WriteValue(TEXT("tts_volume"), Volume);
	Writer.WriteValue(TEXT("tts_fm"), Fm);
	Writer.WriteObjectEnd();
}

// audio_format, face_tag, body_filter_window, body_filter_order and
// body_fixed_hips are taken for symmetry with the answer-collection document;
// the text-broadcast endpoint does not read them.
FString UKelDM_BpFuncLib::MakeJsonTextBroadcastMotion(const FString& draft_content, const FString& /*audio_format*/,
                                                      const FString& tts_voice_name, int32 tts_speed, int32 tts_volume,
                                                      int32 tts_fm, int32 face_type, const FString& face_gender,
                                                      int32 /*face_tag*/, int32 body_motion,
                                                      int32 /*body_filter_window*/, int32 /*body_filter_order*/,
                                                      bool /*body_fixed_hips*/, int32 body_head_x_rot,
                                                      bool body_compress)
{
	if (!FitsDocument(TEXT("MakeJsonTextBroadcastMotion"), {&draft_content, &tts_voice_name, &face_gender}))
		return FString();
	return WriteDocument(
	    [&](FDocumentWriter& Writer)
	    {
		    Writer.WriteValue(TEXT("draft_content"), draft_content);
		    Writer.WriteValue(TEXT("compress"), false);
		    WriteTtsConfig(Writer, tts_voice_name, tts_speed, tts_volume, tts_fm);
		    Writer.WriteObjectStart(TEXT("face_config"));
		    Writer.WriteValue(TEXT("face_type"), face_type);
		    Writer.WriteValue(TEXT("gender"), face_gender);
		    Writer.WriteObjectEnd();
		    Writer.WriteObjectStart(TEXT("body_config"));
		    Writer.WriteValue(TEXT("body_motion"), body_motion);
		    Writer.WriteValue(TEXT("body_head_x_rot"), body_head_x_rot);
		    Writer.WriteValue(TEXT("body_compress"), body_compress);
		    Writer.WriteObjectEnd();
	    });
}

FString UKelDM_BpFuncLib::MakeJsonAnswerCollectMotion(const FString& text, const FString& audio_format,
                                                      const FString& tts_voice_name, int32 tts_speed, int32 tts_volume,
                                                      int32 tts_fm, int32 face_type, const FString& face_gender,
                                                      int32 face_tag, int32 body_motion, int32 body_filter_window,
                                                      int32 body_filter_order, bool body_fixed_hips,
                                                      int32 body_head_x_rot, bool body_compress)
{
	if (!FitsDocument(TEXT("MakeJsonAnswerCollectMotion"), {&text, &audio_format, &tts_voice_name, &face_gender}))
		return FString();
	return WriteDocument(
	    [&](FDocumentWriter& Writer)
	    {
		    Writer.WriteValue(TEXT("text"), text);
		    Writer.WriteValue(TEXT("audio_format"), audio_format);
		    WriteTtsConfig(Writer, tts_voice_name, tts_speed, tts_volume, tts_fm);
		    Writer.WriteObjectStart(TEXT("face_config"));
		    Writer.WriteValue(TEXT("face_type"), face_type);
		    Writer.WriteValue(TEXT("face_gender"), face_gender);
		    Writer.WriteValue(TEXT("face_tag"), face_tag);
		    Writer.WriteObjectEnd();
		    Writer.WriteObjectStart(TEXT("body_config"));
		    Writer.WriteValue(TEXT("body_motion"), body_motion);
		    Writer.WriteValue(TEXT("body_filter_window"), body_filter_window);
		    Writer.WriteValue(TEXT("body_filter_order"), body_filter_order);
		    Writer.WriteValue(TEXT("body_fixed_hips"), body_fixed_hips);
		    Writer.WriteValue(TEXT("body_head_x_rot"), body_head_x_rot);
		    Writer.WriteValue(TEXT("body_compress"), body_compress);
		    Writer.WriteObjectEnd();
	    });
}

// The face members go out as type, gender, tag whatever the parameter order;
// body_motion 0 means "the service's default motion" and is left out.
FString UKelDM_BpFuncLib::MakeJsonVoiceBroadcastMotion(const FString& audio_url, const FString& audio_format,
                                                       int32 is_cache, const FString& face_gender, int32 face_tag,
                                                       int32 face_type, int32 body_motion, int32 body_filter_window,
                                                       int32 body_filter_order, bool body_fixed, int32 body_head_x_rot,
                                                       bool body_compress)
{
	if (!FitsDocument(TEXT("MakeJsonVoiceBroadcastMotion"), {&audio_url, &audio_format, &face_gender}))
		return FString();
	return WriteDocument(
	    [&](FDocumentWriter& Writer)
	    {
		    Writer.WriteValue(TEXT("audio_url"), audio_url);
		    Writer.WriteValue(TEXT("audio_format"), audio_format);
		    Writer.WriteValue(TEXT("is_cache"), is_cache);
		    Writer.WriteValue(TEXT("compress"), false);
		    Writer.WriteObjectStart(TEXT("face_config"));
		    Writer.WriteValue(TEXT("face_type"), face_type);
		    Writer.WriteValue(TEXT("face_gender"), face_gender);
		    Writer.WriteValue(TEXT("face_tag"), face_tag);
		    Writer.WriteObjectEnd();
		    Writer.WriteObjectStart(TEXT("body_config"));
		    if (body_motion != 0)
			    Writer.WriteValue(TEXT("body_motion"), body_motion);
		    Writer.WriteValue(TEXT("body_filter_window"), body_filter_window);
		    Writer.WriteValue(TEXT("body_filter_order"), body_filter_order);
		    Writer.WriteValue(TEXT("body_fixed_hips"), body_fixed);
		    Writer.WriteValue(TEXT("body_head_x_rot"), body_head_x_rot);
		    Writer.WriteValue(TEXT("body_compress"), body_compress);
		    Writer.WriteObjectEnd();
	    });
}

FString UKelDM_BpFuncLib::MakeJsonTmp(const FString& text)
{
	if (!FitsDocument(TEXT("MakeJsonTmp"), {&text}))
		return FString();
	return WriteDocument([&](FDocumentWriter& Writer) { Writer.WriteValue(TEXT("text"), text); });
}

// One builder for the three endpoints, the form picked by type like
// SwitchUrl. speedRatio is not part of any form. The text and answer forms
// always fix the hips; only the voice form takes fixedHips.
FString UKelDM_BpFuncLib::MakeJsonTmpRefText(const FString& refText, int32 /*speedRatio*/, int32 voice_speed,
                                             int32 voice_volume, int32 voice_fm, bool fixedHips, int32 type,
                                             int32 face_type, const FString& voice_name, int32 body_motion,
                                             const FString& gender, const FString& requestId)
{
	if (!FitsDocument(TEXT("MakeJsonTmpRefText"), {&refText, &voice_name, &gender, &requestId}))
		return FString();
	return WriteDocument(
	    [&](FDocumentWriter& Writer)
	    {
		    Writer.WriteValue(TEXT("request_id"), requestId);
		    if (type == int32(KelJsonDataType::VoiceBroadcast))
		    {
			    Writer.WriteValue(TEXT("audio_url"), refText);
			    Writer.WriteValue(TEXT("compress"), false);
		    }
		    else if (type == int32(KelJsonDataType::TextBroadcast))
		    {
			    Writer.WriteValue(TEXT("draft_content"), refText);
			    Writer.WriteValue(TEXT("compress"), false);
			    Writer.WriteObjectStart(TEXT("tts_config"));
			    Writer.WriteValue(TEXT("voice_name"), voice_name);
			    Writer.WriteValue(TEXT("speed"), voice_speed);
			    Writer.WriteValue(TEXT("volume"), voice_volume);
			    Writer.WriteValue(TEXT("fm"), voice_fm);
			    Writer.WriteObjectEnd();
		    }
		    else
		    {
			    Writer.WriteValue(TEXT("text"), refText);
			    Writer.WriteValue(TEXT("compress"), false);
			    Writer.WriteObjectStart(TEXT("nlp_config"));
			    Writer.WriteValue(TEXT("qa_type"), int32(2));
			    Writer.WriteValue(TEXT("go_chatBot"), true);
			    Writer.WriteValue(TEXT("is_random"), true);
			    Writer.WriteObjectEnd();
			    Writer.WriteObjectStart(TEXT("tts_config"));
			    Writer.WriteValue(TEXT("voice_name"), voice_name);
			    Writer.WriteValue(TEXT("speed"), voice_speed);
			    Writer.WriteObjectEnd();
		    }
		    Writer.WriteObjectStart(TEXT("face_config"));
		    Writer.WriteValue(TEXT("face_type"), face_type);
		    Writer.WriteValue(TEXT("gender"), gender);
		    Writer.WriteObjectEnd();
		    Writer.WriteObjectStart(TEXT("body_config"));
		    Writer.WriteValue(TEXT("body_motion"), body_motion);
		    if (type == int32(KelJsonDataType::VoiceBroadcast))
			    WriteLimits(Writer, fixedHips);
		    else
		    {
			    Writer.WriteValue(TEXT("base_name"), TEXT("v005"));
			    WriteLimits(Writer, true);
		    }
		    Writer.WriteObjectEnd();
	    });
}

// ---- Motion, form and digest answers ----

bool UKelDM_BpFuncLib::ParseJsonTmp(FString jsonStr, FString inAudioStr, KelJsonDataType type, FString& audioUrl,
                                    FString& faceUrl, FString& bodyUrl, FString& text)
{
	const TSharedPtr<FJsonObject> Root = ReadObject(jsonStr, TEXT("ParseJsonTmp"));
	if (!Root.IsValid() || !HasMotionSuccessCode(*Root))
		return false;

	// A success answer without a "data" object leaves every output as it was.
	const TSharedPtr<FJsonObject>& Data = Root->GetObjectField(TEXT("data"));
	if (!Data.IsValid())
		return true;

	switch (type)
	{
	case KelJsonDataType::VoiceBroadcast:
		// The caller sent the audio itself; the answer carries no speech.
		audioUrl = inAudioStr;
		break;
	case KelJsonDataType::TextBroadcast:
		ReadStringInto(Data->GetObjectField(TEXT("ttsSynthesizeData")), TEXT("audio_url"), audioUrl);
		break;
	default:
		ReadStringInto(Data->GetObjectField(TEXT("answerDmeasyData")), TEXT("answer"), text);
		ReadStringInto(Data->GetObjectField(TEXT("ttsSynthesizeData")), TEXT("audio_url"), audioUrl);
		break;
	}
	ReadStringInto(Data->GetObjectField(TEXT("allfaceData")), TEXT("oss_url"), faceUrl);
	ReadStringInto(Data->GetObjectField(TEXT("motionFusionedData")), TEXT("oss_url"), bodyUrl);
	return true;
}

FString UKelDM_BpFuncLib::ParseJsonForm(FString jsonStr)
{
	FString Result;
	const TSharedPtr<FJsonObject> Root = ReadObject(jsonStr, TEXT("ParseJsonForm"));
	if (Root.IsValid() && HasMotionSuccessCode(*Root))
		Result = Root->GetStringField(TEXT("oss_url"));
	return Result;
}

// Appends every non-empty "digest" of the list, in document order; elements
// that are not objects, and digests that are not strings, are passed over.
bool UKelDM_BpFuncLib::ParseJsonToGetDigest(FString jsonStr, TArray<FString>& outStrs)
{
	const TSharedPtr<FJsonObject> Root = ReadObject(jsonStr, TEXT("ParseJsonToGetDigest"));
	if (!Root.IsValid())
		return false;

	const TArray<TSharedPtr<FJsonValue>>* List = nullptr;
	if (!Root->TryGetArrayField(TEXT("T1348647853363"), List))
		return true;
	for (const TSharedPtr<FJsonValue>& Element : *List)
	{
		const TSharedPtr<FJsonObject>* Entry = nullptr;
		if (!Element.IsValid() || !Element->TryGetObject(Entry) || !Entry->IsValid())
			continue;
		FString Digest;
		if ((*Entry)->HasField(TEXT("digest")) && (*Entry)->TryGetStringField(TEXT("digest"), Digest) &&
		    !Digest.IsEmpty())
			outStrs.Add(std::move(Digest));
	}
	return true;
}

// ---- Speech-synthesis documents ----

// speed, volume and pitch travel as JSON strings, exactly as given.
FString UKelDM_BpFuncLib::TTS_ParamsToJson(FString text, FString voiceName, FString speed, FString volume,
                                           FString pitch, FString gender, int32 tag)
{
	if (!FitsDocument(TEXT("TTS_ParamsToJson"), {&text, &voiceName, &speed, &volume, &pitch, &gender}))
		return FString();
	return WriteDocument(
	    [&](FDocumentWriter& Writer)
	    {
		    Writer.WriteValue(TEXT("text"), text);
		    Writer.WriteValue(TEXT("voiceName"), voiceName);
		    Writer.WriteValue(TEXT("speed"), speed);
		    Writer.WriteValue(TEXT("volume"), volume);
		    Writer.WriteValue(TEXT("pitch"), pitch);
		    Writer.WriteValue(TEXT("gender"), gender);
		    Writer.WriteValue(TEXT("tag"), tag);
	    });
}

bool UKelDM_BpFuncLib::TTS_ParseResponseJson(FString jsonStr, FString& audioUrl, FString& bodyUrl, FString& faceUrl)
{
	return KelDM_Documents::ReadSpeechAnswer(jsonStr, audioUrl, faceUrl, bodyUrl);
}

bool KelDM_Documents::ReadSpeechAnswer(const FString& Text, FString& Audio, FString& Face, FString& Body)
{
	const TSharedPtr<FJsonObject> Root = ReadObject(Text, TEXT("TTS_ParseResponseJson"));
	if (!Root.IsValid())
		return false;

	// The code is a double truncated toward zero, so 200.7 counts as 200;
	// NaN, infinities and values beyond int32 never equal the success code.
	const double Code = std::trunc(Root->GetNumberField(TEXT("code")));
	if (Code != double(SpeechSuccessCode))
		return false;

	const TSharedPtr<FJsonObject>& Data = Root->GetObjectField(TEXT("data"));
	if (!Data.IsValid())
	{
		Audio.Empty();
		Face.Empty();
		Body.Empty();
		return true;
	}
	Audio = Data->GetStringField(TEXT("url"));
	Face = Data->GetStringField(TEXT("faceUrl"));
	Body = Data->GetStringField(TEXT("bodyUrl"));
	return true;
}

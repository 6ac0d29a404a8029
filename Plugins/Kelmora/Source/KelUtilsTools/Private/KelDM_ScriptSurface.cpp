// The module's whole script surface, registered from this one place when the
// library is loaded and removed when it is unloaded: the six classes with
// their properties and functions (the 56 library functions among them), the
// five structs, the eight enums and the four event types.
//
// Names, parameter order and names, directions (a non-const reference is
// out unless marked ref), defaults (as the script editor shows them) and
// script categories are the contract script code relies on. Registration
// makes no object and touches no file.
#include "KelDM_BpFuncLib.h"
#include "KelQuatCurve.h"
#include "KelUtilsTools.h"
#include "Script/ScriptBinding.h"

namespace
{
const TCHAR* const SurfaceOwner = TEXT("KelUtilsTools");

// Script categories.
const char* const CatUtils = "KelDM_Functions|UtilsTools";
const char* const CatTmp = "KelDM_Functions|UtilsTools|Tmp";
const char* const CatTest = "KelDM_Functions|UtilsTools|Test";
const char* const CatTools = "KelDM_Functions|KELTools";
const char* const CatRecords = "Kelmora";

void RegisterEnums(FScriptRegistration& Reg)
{
	Reg.Enum<KelDM_PathType>("KelDM_PathType",
	                         {{"Complete", KelDM_PathType::Complete}, {"Relative", KelDM_PathType::Relative}},
	                         /*bBlueprintType=*/false);
	Reg.Enum<KelDM_PathName>("KelDM_PathName", {{"ProjectDir", KelDM_PathName::ProjectDir},
	                                            {"ProjectContentDir", KelDM_PathName::ProjectContentDir},
	                                            {"ProjectConfigDir", KelDM_PathName::ProjectConfigDir},
	                                            {"ProjectPluginsDir", KelDM_PathName::ProjectPluginsDir},
	                                            {"ExeDir", KelDM_PathName::ExeDir}});
	Reg.Enum<KelDM_DateTimePurpose>("KelDM_DateTimePurpose", {{"LogHeader", KelDM_DateTimePurpose::LogHeader},
	                                                          {"FileName", KelDM_DateTimePurpose::FileName}});
	Reg.Enum<KelDM_StatType>("KelDM_StatType", {{"Fps", KelDM_StatType::Fps},
	                                            {"Unit", KelDM_StatType::Unit},
	                                            {"UnitGraph", KelDM_StatType::UnitGraph},
	                                            {"Engine", KelDM_StatType::Engine},
	                                            {"Game", KelDM_StatType::Game},
	                                            {"SceneRendering", KelDM_StatType::SceneRendering},
	                                            {"Rhi", KelDM_StatType::Rhi},
	                                            {"Gpu", KelDM_StatType::Gpu}});
	Reg.Enum<KelJsonDataType>("KelJsonDataType", {{"VoiceBroadcast", KelJsonDataType::VoiceBroadcast},
	                                              {"TextBroadcast", KelJsonDataType::TextBroadcast},
	                                              {"AnswerCollect", KelJsonDataType::AnswerCollect}});
	Reg.Enum<KelRegion>("KelRegion", {{"EN_US", KelRegion::EN_US}, {"ZH_CN", KelRegion::ZH_CN}});
}

void RegisterStructs(FScriptRegistration& Reg)
{
	Reg.Struct<FKelQuatCurve>("FKelQuatCurve", /*bBlueprintType=*/false);
	Reg.Struct<FKelQuatCurveKey>("FKelQuatCurveKey", /*bBlueprintType=*/false);
	Reg.Struct<FKelAPIConfig>("FKelAPIConfig")
	    .Field("TokenAPI_EN_US", &FKelAPIConfig::TokenAPI_EN_US, "Kelmora|EN")
	    .Field("TokenAPI_ZH_CN", &FKelAPIConfig::TokenAPI_ZH_CN, CatRecords)
	    .Field("TextBroadcastMotionAPI_EN_US", &FKelAPIConfig::TextBroadcastMotionAPI_EN_US, CatRecords)
	    .Field("TextBroadcastMotionAPI_ZH_CN", &FKelAPIConfig::TextBroadcastMotionAPI_ZH_CN, CatRecords)
	    .Field("VoiceBroadcastMotionAPI_EN_US", &FKelAPIConfig::VoiceBroadcastMotionAPI_EN_US, CatRecords)
	    .Field("VoiceBroadcastMotionAPI_ZH_CN", &FKelAPIConfig::VoiceBroadcastMotionAPI_ZH_CN, CatRecords)
	    .Field("AnswerCollectAPI_EN_US", &FKelAPIConfig::AnswerCollectAPI_EN_US, CatRecords)
	    .Field("AnswerCollectAPI_ZH_CN", &FKelAPIConfig::AnswerCollectAPI_ZH_CN, CatRecords);
}

void RegisterLibrary(FScriptRegistration& Reg)
{
	using L = UKelDM_BpFuncLib;
	auto Lib = Reg.Class<L>("UKelDM_BpFuncLib", "UBlueprintFunctionLibrary").Alias("KelDM");

	// ---- Request and response documents, signature, diagnostic log ----
	// The fourteen settings both builders take after their text.
	const std::vector<FScriptParamSpec> MotionSettings = {{"audio_format", "wav"},    {"tts_voice_name", "aixia"},
	                                                      {"tts_speed", "50"},        {"tts_volume", "50"},
	                                                      {"tts_fm", "50"},           {"face_type", "1"},
	                                                      {"face_gender", "male"},    {"face_tag", "0"},
	                                                      {"body_motion", "0"},       {"body_filter_window", "15"},
	                                                      {"body_filter_order", "3"}, {"body_fixed_hips", "false"},
	                                                      {"body_head_x_rot", "0"},   {"body_compress", "false"}};
	auto WithFirst = [&](const char* First)
	{
		std::vector<FScriptParamSpec> Specs{{First}};
		Specs.insert(Specs.end(), MotionSettings.begin(), MotionSettings.end());
		return Specs;
	};

	Lib.Static("MakeJsonAnswerCollectMotion", &L::MakeJsonAnswerCollectMotion, WithFirst("text"), CatTmp);
	Lib.Static("MakeJsonTextBroadcastMotion", &L::MakeJsonTextBroadcastMotion, WithFirst("draft_content"), CatTmp);
	Lib.Static("MakeJsonTmp", &L::MakeJsonTmp, {{"text"}}, CatTmp);
	Lib.Static("MakeJsonTmpRefText", &L::MakeJsonTmpRefText,
	           {{"refText"},
	            {"speedRatio"},
	            {"voice_speed"},
	            {"voice_volume"},
	            {"voice_fm"},
	            {"fixedHips"},
	            {"type"},
	            {"face_type"},
	            {"voice_name"},
	            {"body_motion"},
	            {"gender"},
	            {"requestId"}},
	           CatTmp);
	Lib.Static("MakeJsonVoiceBroadcastMotion", &L::MakeJsonVoiceBroadcastMotion,
	           {{"audio_url"},
	            {"audio_format", "wav"},
	            {"is_cache", "0"},
	            {"face_gender", "male"},
	            {"face_tag", "0"},
	            {"face_type", "1"},
	            {"body_motion", "0"},
	            {"body_filter_window", "15"},
	            {"body_filter_order", "3"},
	            {"body_fixed", "false"},
	            {"body_head_x_rot", "0"},
	            {"body_compress", "false"}},
	           CatTmp);
	Lib.Static("ParseJsonForm", &L::ParseJsonForm, {{"jsonStr"}}, CatTmp);
	Lib.Static("ParseJsonTmp", &L::ParseJsonTmp,
	           {{"jsonStr"}, {"inAudioStr"}, {"type"}, {"audioUrl"}, {"faceUrl"}, {"bodyUrl"}, {"text"}}, CatTmp);
	Lib.Static("ParseJsonToGetDigest", &L::ParseJsonToGetDigest, {{"jsonStr"}, {"outStrs"}}, CatUtils);
	Lib.Static("Sha1", &L::Sha1, {{"appid"}, {"secret"}}, CatTmp);
	Lib.Static("SwitchUrl", &L::SwitchUrl, {{"audio"}, {"text"}, {"answer"}, {"type", "0"}}, CatTmp);
	Lib.Static("TTS_ParamsToJson", &L::TTS_ParamsToJson,
	           {{"text"}, {"voiceName"}, {"speed"}, {"volume"}, {"pitch"}, {"gender"}, {"tag"}}, CatUtils);
	Lib.Static("TTS_ParseResponseJson", &L::TTS_ParseResponseJson,
	           {{"jsonStr"}, {"audioUrl"}, {"bodyUrl"}, {"faceUrl"}}, CatUtils);
	Lib.Static("WriteLog", &L::WriteLog, {{"msg"}}, CatUtils);
}

void RegisterSurface(FScriptRegistration& Reg)
{
	RegisterEnums(Reg);
	RegisterStructs(Reg);
	RegisterLibrary(Reg);
}

// Registers at library load, unregisters at unload.
struct FKelScriptSurface
{
	FKelScriptSurface()
	{
		FScriptRegistration Reg(SurfaceOwner);
		RegisterSurface(Reg);
	}
	~FKelScriptSurface() { FScriptRegistry::Get().UnregisterOwner(SurfaceOwner); }
	FKelScriptSurface(const FKelScriptSurface&) = delete;
	FKelScriptSurface& operator=(const FKelScriptSurface&) = delete;
};

const FKelScriptSurface GKelScriptSurface;
} // namespace

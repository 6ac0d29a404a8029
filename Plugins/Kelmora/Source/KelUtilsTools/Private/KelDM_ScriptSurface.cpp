// The module's whole script surface, registered from this one place when the
// library is loaded and removed when it is unloaded: the six classes with
// their properties and functions (the 56 library functions among them), the
// five structs, the eight enums and the four event types; beside them, the
// module's own asynchronous parse object with its two event types.
//
// Names, parameter order and names, directions (a non-const reference is
// out unless marked ref), defaults (as the script editor shows them) and
// script categories are the contract script code relies on. Registration
// makes no object and touches no file.
#include "KelActor_FPS.h"
#include "KelBodyData.h"
#include "KelDM_AsyncParse.h"
#include "KelDM_BpFuncLib.h"
#include "KelDM_HttpDownload.h"
#include "KelDM_HttpRequest.h"
#include "KelDM_HttpRequest_TTS.h"
#include "KelDM_TTSHttpDownload.h"
#include "KelFaceData.h"
#include "KelQuatCurve.h"
#include "KelUtilsTools.h"
#include "Harness/ScriptBinding.h"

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
	Reg.Enum<EKELSkeletonType>("EKELSkeletonType", {{"DM", EKELSkeletonType::DM}, {"UE", EKELSkeletonType::UE}});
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
	Reg.Enum<KelDM_HttpVerb>("KelDM_HttpVerb", {{"GET", KelDM_HttpVerb::GET}, {"POST", KelDM_HttpVerb::POST}});
}

void RegisterStructs(FScriptRegistration& Reg)
{
	Reg.Struct<FKelBodyData>("FKelBodyData")
	    .Field("id", &FKelBodyData::id, CatRecords)
	    .Field("totalTime", &FKelBodyData::totalTime, CatRecords);
	Reg.Struct<FKelFaceData>("FKelFaceData")
	    .Field("id", &FKelFaceData::id, CatRecords)
	    .Field("totalTime", &FKelFaceData::totalTime, CatRecords);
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

void RegisterEvents(FScriptRegistration& Reg)
{
	Reg.Event<FOnRequestCompleted>();
	Reg.Event<FOnDownloadCompleted>();
	Reg.Event<FOnRequestTTSCompleted>();
	Reg.Event<FOnTtsDownloadCompleted>();
	Reg.Event<FOnBodyParseCompleted>();
	Reg.Event<FOnFaceParseCompleted>();
}

// The four request objects: made only by their factories; properties and
// methods carry the class's category.
void RegisterRequestObjects(FScriptRegistration& Reg)
{
	using EAccess = EScriptPropertyAccess;
	const FScriptParamDesc PrintLog{"printLog", "true"};
	const FScriptParamDesc Timeout{"timeout", "5"};

	using R = UKelDM_HttpRequest;
	auto Request = Reg.Class<R>("UKelDM_HttpRequest", "UObject").Category(CatUtils).Metadata("BlueprintType");
	Request.Property("OnCompleted", &R::OnCompleted, EAccess::Assignable);
	Request.Property("OnGetAppTokenCompleted", &R::OnGetAppTokenCompleted, EAccess::Assignable);
	Request.Property("mPrintLog", &R::mPrintLog, EAccess::ReadOnly, "false");
	Request.Static("CreateHttpRequest", &R::CreateHttpRequest, {});
	Request.Method("DoRequest", &R::DoRequest, {{"inURL"}, {"inRequestBody"}, {"inShowDebug"}});
	Request.Method("DoRequestEasy", &R::DoRequestEasy,
	               {{"token"}, {"inURL"}, {"content"}, {"verb"}, PrintLog, Timeout});
	Request.Method("DoRequestForm", &R::DoRequestForm,
	               {{"Application"}, {"token"}, {"inURL"}, {"content"}, {"verb"}, PrintLog, Timeout});
	Request.Method("DoRequestTest", &R::DoRequestTest,
	               {{"inURL"}, {"verb"}, {"contentBytes"}, {"contentUtf8"}, {"timeoutInSecond"}, {"inShowDebug"}});
	Request.Method("GetAppToken", &R::GetAppToken, {{"inURL"}, {"appid"}, {"secret"}, {"verb"}, PrintLog, Timeout});

	using D = UKelDM_HttpDownload;
	auto Download = Reg.Class<D>("UKelDM_HttpDownload", "UObject").Category(CatUtils).Metadata("BlueprintType");
	Download.Property("OnCompleted", &D::OnCompleted, EAccess::Assignable);
	Download.Property("NeedSave", &D::NeedSave, EAccess::ReadOnly, "false");
	Download.Property("SavePath", &D::SavePath, EAccess::ReadOnly);
	Download.Static("CreateHttpDownload", &D::CreateHttpDownload, {});
	Download.Method("DoDownload", &D::DoDownload, {{"inURL"}, {"inNeedSave"}, {"inSavePath"}});

	using S = UKelDM_HttpRequest_TTS;
	auto Speech = Reg.Class<S>("UKelDM_HttpRequest_TTS", "UObject").Category(CatUtils).Metadata("BlueprintType");
	Speech.Property("OnCompleted", &S::OnCompleted, EAccess::Assignable);
	Speech.Property("ShowDebug", &S::ShowDebug, EAccess::ReadOnly, "false");
	Speech.Static("CreateHttpRequest_TTS", &S::CreateHttpRequest_TTS, {});
	Speech.Method(
	    "DoRequest", &S::DoRequest,
	    {{"url"}, {"text"}, {"voiceName"}, {"speed"}, {"volume"}, {"pitch"}, {"gender"}, {"tag"}, {"inShowDebug"}});

	using T = UKelDM_TTSHttpDownload;
	auto Set = Reg.Class<T>("UKelDM_TTSHttpDownload", "UObject").Category(CatTools).Metadata("BlueprintType");
	Set.Property("OnCompleted", &T::OnCompleted, EAccess::Assignable);
	Set.Static("CreateTTSHttpDownload", &T::CreateTTSHttpDownload, {});
	Set.Method("DoDownload", &T::DoDownload, {{"audioUrl"}, {"faceUrl"}, {"bodyUrl"}, PrintLog});
}

void RegisterLibrary(FScriptRegistration& Reg)
{
	using L = UKelDM_BpFuncLib;
	auto Lib = Reg.Class<L>("UKelDM_BpFuncLib", "UBlueprintFunctionLibrary").Alias("KelDM");
	const FScriptParamDesc Json{"jsonStr"};

	// The fourteen settings both motion builders take after their text.
	const std::vector<FScriptParamDesc> MotionSettings = {{"audio_format", "wav"},    {"tts_voice_name", "aixia"},
	                                                      {"tts_speed", "50"},        {"tts_volume", "50"},
	                                                      {"tts_fm", "50"},           {"face_type", "1"},
	                                                      {"face_gender", "male"},    {"face_tag", "0"},
	                                                      {"body_motion", "0"},       {"body_filter_window", "15"},
	                                                      {"body_filter_order", "3"}, {"body_fixed_hips", "false"},
	                                                      {"body_head_x_rot", "0"},   {"body_compress", "false"}};
	auto WithFirst = [&](const char* First)
	{
		std::vector<FScriptParamDesc> Descs{{First}};
		Descs.insert(Descs.end(), MotionSettings.begin(), MotionSettings.end());
		return Descs;
	};

	// In the order of the library's table.
	Lib.Static("BeginParseJsonToBodydataV2", &L::BeginParseJsonToBodydataV2, {}, CatUtils);
	Lib.Static("BeginParseJsonToFacedataV2", &L::BeginParseJsonToFacedataV2, {}, CatUtils);
	Lib.Static("CombinePath", &L::CombinePath, {{"dir"}, {"fileName"}}, CatUtils);
	Lib.Static("CurThreadIsInGameThread", &L::CurThreadIsInGameThread, {}, CatUtils);
	Lib.Static("CurThreadIsInRenderingThread", &L::CurThreadIsInRenderingThread, {}, CatUtils);
	Lib.Static("CurThreadIsInRhiThread", &L::CurThreadIsInRhiThread, {}, CatUtils);
	Lib.Static("DirExists", &L::DirExists, {{"dir"}}, CatUtils);
	Lib.Static("EndParseJsonToBodydataV2", &L::EndParseJsonToBodydataV2, {{"outBodyData"}, {"outTotalTime"}}, CatUtils);
	// The face record's parameter keeps its historical name outBodyData.
	Lib.Static("EndParseJsonToFacedataV2", &L::EndParseJsonToFacedataV2, {{"outBodyData"}, {"outTotalTime"}}, CatUtils);
	Lib.Static("FileExists", &L::FileExists, {{"filePath"}}, CatUtils);
	Lib.Static("GetCurSystemDateTime", &L::GetCurSystemDateTime, {{"purpose"}}, CatUtils);
	Lib.Static("GetCurThreadInfo", &L::GetCurThreadInfo, {{"curThreadId"}, {"curThreadName"}, {"curThreadInfo"}},
	           CatUtils);
	Lib.Static("GetDir", &L::GetDir, {{"pathName"}, {"pathType"}}, CatUtils);
	Lib.Static("GetProjectPluginContentDir", &L::GetProjectPluginContentDir, {{"pluginName"}}, CatUtils);
	Lib.Static("GetProjectPluginContentDir_Halvex", &L::GetProjectPluginContentDir_Halvex, {}, CatUtils);
	Lib.Static("GetThreadId", &L::GetThreadId, {}, CatUtils);
	Lib.Static("GetTodayDateInChinaFormat", &L::GetTodayDateInChinaFormat, {}, CatUtils);
	Lib.Static("getWorldTime", &L::getWorldTime, {}, CatUtils);
	Lib.Static("GreaterOrEqual_Cycling", &L::GreaterOrEqual_Cycling, {{"deltaTime"}, {"cycleTime"}, {"offsetTime"}},
	           CatUtils);
	Lib.Static("IsInEditor", &L::IsInEditor, {}, CatUtils);
	Lib.Static("LoadFileFromPluginContentDir", &L::LoadFileFromPluginContentDir, {{"fileRelativePath"}}, CatUtils);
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
	Lib.Static("ParseJsonForm", &L::ParseJsonForm, {Json}, CatTmp);
	Lib.Static("ParseJsonTmp", &L::ParseJsonTmp,
	           {Json, {"inAudioStr"}, {"type"}, {"audioUrl"}, {"faceUrl"}, {"bodyUrl"}, {"text"}}, CatTmp);
	Lib.Static("ParseJsonToBodydata", &L::ParseJsonToBodydata, {Json, {"bodyData"}}, CatUtils);
	Lib.Static("ParseJsonToBodydataRecommend", &L::ParseJsonToBodydataRecommend,
	           {Json, {"bodyData", nullptr, true}, {"totalTime"}}, CatUtils);
	Lib.Static("ParseJsonToBodydataV2", &L::ParseJsonToBodydataV2, {Json, {"SkeletonNoHand"}}, CatUtils);
	Lib.Static("ParseJsonToBodydataV2Response", &L::ParseJsonToBodydataV2Response,
	           {Json, {"SkeletonNoHand"}, {"outBodyData"}, {"outTotalTime"}}, CatUtils);
	Lib.Static("ParseJsonToFaceControlRigData", &L::ParseJsonToFaceControlRigData, {Json, {"faceData"}}, CatUtils);
	Lib.Static("ParseJsonToFacedata", &L::ParseJsonToFacedata, {Json, {"faceData"}}, CatUtils);
	Lib.Static("ParseJsonToFacedataRecommend", &L::ParseJsonToFacedataRecommend,
	           {Json, {"faceData", nullptr, true}, {"totalTime"}}, CatUtils);
	Lib.Static("ParseJsonToFacedataV2", &L::ParseJsonToFacedataV2, {Json}, CatUtils);
	Lib.Static("ParseJsonToFacedataV2Response", &L::ParseJsonToFacedataV2Response,
	           {Json, {"outBodyData"}, {"outTotalTime"}}, CatUtils);
	Lib.Static("ParseJsonToGetDigest", &L::ParseJsonToGetDigest, {Json, {"outStrs"}}, CatUtils);
	Lib.Static("PrintTraceStack", &L::PrintTraceStack, {{"Depth", "5"}}, CatUtils);
	Lib.Static("SetFps", &L::SetFps, {{"fps", "60"}}, CatUtils)
	    .Metadata.Add(TEXT("CallableWithoutWorldContext"), FString());
	Lib.Static("SetMaxPerGroupForStat", &L::SetMaxPerGroupForStat, {{"maxNum", "100"}}, CatUtils)
	    .Metadata.Add(TEXT("CallableWithoutWorldContext"), FString());
	Lib.Static("SetUnfocusVolume", &L::SetUnfocusVolume, {{"val"}}, CatUtils)
	    .Metadata.Add(TEXT("AdvancedDisplay"), TEXT("0.0-1.0"));
	Lib.Static("Sha1", &L::Sha1, {{"appid"}, {"secret"}}, CatTmp);
	Lib.Static("ShowOrHideStat", &L::ShowOrHideStat, {{"type"}}, CatUtils)
	    .Metadata.Add(TEXT("CallableWithoutWorldContext"), FString());
	Lib.Static("SplitFilePath", &L::SplitFilePath, {{"inFilePath"}, {"outDir"}, {"outFileName"}, {"outExtensionName"}},
	           CatUtils);
	Lib.Static("StringToByteArray", &L::StringToByteArray, {{"str"}}, CatUtils);
	Lib.Static("SwitchUrl", &L::SwitchUrl, {{"audio"}, {"text"}, {"answer"}, {"type", "0"}}, CatTmp);
	Lib.Static("TestUParamRef", &L::TestUParamRef, {{"str", nullptr, true}, {"otherStr"}}, CatTest);
	Lib.Static("TickAdd", &L::TickAdd, {{"val", nullptr, true}, {"deltaTime"}, {"threhold"}}, CatUtils);
	Lib.Static("TickRemainTime", &L::TickRemainTime, {{"remainTime", nullptr, true}, {"deltaTime"}}, CatUtils);
	Lib.Static("TickSubtract", &L::TickSubtract, {{"val", nullptr, true}, {"deltaTime"}, {"threhold"}}, CatUtils);
	Lib.Static("TTS_ParamsToJson", &L::TTS_ParamsToJson,
	           {{"text"}, {"voiceName"}, {"speed"}, {"volume"}, {"pitch"}, {"gender"}, {"tag"}}, CatUtils);
	Lib.Static("TTS_ParseResponseJson", &L::TTS_ParseResponseJson, {Json, {"audioUrl"}, {"bodyUrl"}, {"faceUrl"}},
	           CatUtils);
	Lib.Static("WriteLog", &L::WriteLog, {{"msg"}}, CatUtils);
	Lib.Static("WriteTxt", &L::WriteTxt, {{"str"}, {"completePath"}}, CatUtils);
	Lib.Static("WriteTxtFileWithPrefix", &L::WriteTxtFileWithPrefix, {{"content"}, {"filePrefix"}}, CatUtils);
}

void RegisterFrameRateActor(FScriptRegistration& Reg)
{
	// Placed by levels; its configuration section is AActor's "Engine".
	auto Actor = Reg.Class<AKelActor_FPS>("AKelActor_FPS", "AActor").Metadata("Placeable").Metadata("Config", "Engine");
	Actor.Property("EnableCustomFps", &AKelActor_FPS::EnableCustomFps, EScriptPropertyAccess::Editable, "false",
	               "DM_FPS");
	Actor.Property("CustomFps", &AKelActor_FPS::CustomFps, EScriptPropertyAccess::Editable, "60", "DM_FPS");
}

// The asynchronous parse object: one call per motion document form, named
// and parameterised like the library function that reads that form.
void RegisterParseObject(FScriptRegistration& Reg)
{
	using EAccess = EScriptPropertyAccess;
	using P = UKelDM_AsyncParse;
	auto Parse = Reg.Class<P>("UKelDM_AsyncParse", "UObject").Category(CatUtils).Metadata("BlueprintType");
	Parse.Property("OnBodyCompleted", &P::OnBodyCompleted, EAccess::Assignable);
	Parse.Property("OnFaceCompleted", &P::OnFaceCompleted, EAccess::Assignable);
	Parse.Static("CreateAsyncParse", &P::CreateAsyncParse, {});
	Parse.Method("ParseJsonToBodydataAsync", &P::ParseJsonToBodydataAsync, {{"jsonStr"}});
	Parse.Method("ParseJsonToBodydataRecommendAsync", &P::ParseJsonToBodydataRecommendAsync, {{"jsonStr"}});
	Parse.Method("ParseJsonToBodydataV2Async", &P::ParseJsonToBodydataV2Async, {{"jsonStr"}, {"SkeletonNoHand"}});
	Parse.Method("ParseJsonToBodydataV2ResponseAsync", &P::ParseJsonToBodydataV2ResponseAsync,
	             {{"jsonStr"}, {"SkeletonNoHand"}});
	Parse.Method("ParseJsonToFacedataAsync", &P::ParseJsonToFacedataAsync, {{"jsonStr"}});
	Parse.Method("ParseJsonToFacedataRecommendAsync", &P::ParseJsonToFacedataRecommendAsync, {{"jsonStr"}});
	Parse.Method("ParseJsonToFacedataV2Async", &P::ParseJsonToFacedataV2Async, {{"jsonStr"}});
	Parse.Method("ParseJsonToFacedataV2ResponseAsync", &P::ParseJsonToFacedataV2ResponseAsync, {{"jsonStr"}});
	Parse.Method("ParseJsonToFaceControlRigDataAsync", &P::ParseJsonToFaceControlRigDataAsync, {{"jsonStr"}});
}

void RegisterSurface(FScriptRegistration& Reg)
{
	RegisterEnums(Reg);
	RegisterStructs(Reg);
	RegisterEvents(Reg);
	RegisterLibrary(Reg);
	RegisterRequestObjects(Reg);
	RegisterParseObject(Reg);
	RegisterFrameRateActor(Reg);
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

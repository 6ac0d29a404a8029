// The module's registered surface against the surface table written out
// here: every class, function, parameter, property, event, enum and struct,
// nothing missing and nothing extra.
#include "Harness/ScriptRegistry.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
const char* const U = "KelDM_Functions|UtilsTools";
const char* const T = "KelDM_Functions|UtilsTools|Tmp";
const char* const X = "KelDM_Functions|UtilsTools|Test";
const char* const K = "KelDM_Functions|KELTools";

struct FParam
{
	std::string Name;
	std::string Type;
	std::string Direction = "in";
	const char* Default = nullptr;
};

FParam Out(std::string Name, std::string Type)
{
	return {std::move(Name), std::move(Type), "out"};
}
FParam Ref(std::string Name, std::string Type)
{
	return {std::move(Name), std::move(Type), "ref"};
}

struct FFunction
{
	std::string Class;
	std::string Name;
	std::string Category;
	std::string Returns; // "void" for none
	std::vector<FParam> Params;
	std::map<std::string, std::string> Metadata = {};
	bool bStatic = true;
};

std::vector<FParam> MotionSettings()
{
	return {{"audio_format", "FString", "in", "wav"},  {"tts_voice_name", "FString", "in", "aixia"},
	        {"tts_speed", "int32", "in", "50"},        {"tts_volume", "int32", "in", "50"},
	        {"tts_fm", "int32", "in", "50"},           {"face_type", "int32", "in", "1"},
	        {"face_gender", "FString", "in", "male"},  {"face_tag", "int32", "in", "0"},
	        {"body_motion", "int32", "in", "0"},       {"body_filter_window", "int32", "in", "15"},
	        {"body_filter_order", "int32", "in", "3"}, {"body_fixed_hips", "bool", "in", "false"},
	        {"body_head_x_rot", "int32", "in", "0"},   {"body_compress", "bool", "in", "false"}};
}

std::vector<FParam> With(FParam First, std::vector<FParam> Rest)
{
	Rest.insert(Rest.begin(), std::move(First));
	return Rest;
}

std::vector<FFunction> ExpectedFunctions()
{
	const std::string L = "UKelDM_BpFuncLib";
	const FParam Json{"jsonStr", "FString"};
	std::vector<FFunction> F = {
	    {L, "BeginParseJsonToBodydataV2", U, "void", {}},
	    {L, "BeginParseJsonToFacedataV2", U, "void", {}},
	    {L, "CombinePath", U, "FString", {{"dir", "FString"}, {"fileName", "FString"}}},
	    {L, "CurThreadIsInGameThread", U, "bool", {}},
	    {L, "CurThreadIsInRenderingThread", U, "bool", {}},
	    {L, "CurThreadIsInRhiThread", U, "bool", {}},
	    {L, "DirExists", U, "bool", {{"dir", "FString"}}},
	    {L, "EndParseJsonToBodydataV2", U, "void", {Out("outBodyData", "FKelBodyData"), Out("outTotalTime", "float")}},
	    {L, "EndParseJsonToFacedataV2", U, "void", {Out("outBodyData", "FKelFaceData"), Out("outTotalTime", "float")}},
	    {L, "FileExists", U, "bool", {{"filePath", "FString"}}},
	    {L, "GetCurSystemDateTime", U, "FString", {{"purpose", "KelDM_DateTimePurpose"}}},
	    {L,
	     "GetCurThreadInfo",
	     U,
	     "void",
	     {Out("curThreadId", "int32"), Out("curThreadName", "FString"), Out("curThreadInfo", "FString")}},
	    {L, "GetDir", U, "FString", {{"pathName", "KelDM_PathName"}, {"pathType", "KelDM_PathType"}}},
	    {L, "GetProjectPluginContentDir", U, "FString", {{"pluginName", "FString"}}},
	    {L, "GetProjectPluginContentDir_Halvex", U, "FString", {}},
	    {L, "GetThreadId", U, "int32", {}},
	    {L, "GetTodayDateInChinaFormat", U, "FString", {}},
	    {L, "getWorldTime", U, "double", {}},
	    {L,
	     "GreaterOrEqual_Cycling",
	     U,
	     "bool",
	     {{"deltaTime", "float"}, {"cycleTime", "float"}, Out("offsetTime", "float")}},
	    {L, "IsInEditor", U, "bool", {}},
	    {L, "LoadFileFromPluginContentDir", U, "FString", {{"fileRelativePath", "FString"}}},
	    {L, "MakeJsonAnswerCollectMotion", T, "FString", With({"text", "FString"}, MotionSettings())},
	    {L, "MakeJsonTextBroadcastMotion", T, "FString", With({"draft_content", "FString"}, MotionSettings())},
	    {L, "MakeJsonTmp", T, "FString", {{"text", "FString"}}},
	    {L,
	     "MakeJsonTmpRefText",
	     T,
	     "FString",
	     {{"refText", "FString"},
	      {"speedRatio", "int32"},
	      {"voice_speed", "int32"},
	      {"voice_volume", "int32"},
	      {"voice_fm", "int32"},
	      {"fixedHips", "bool"},
	      {"type", "int32"},
	      {"face_type", "int32"},
	      {"voice_name", "FString"},
	      {"body_motion", "int32"},
	      {"gender", "FString"},
	      {"requestId", "FString"}}},
	    {L,
	     "MakeJsonVoiceBroadcastMotion",
	     T,
	     "FString",
	     {{"audio_url", "FString"},
	      {"audio_format", "FString", "in", "wav"},
	      {"is_cache", "int32", "in", "0"},
	      {"face_gender", "FString", "in", "male"},
	      {"face_tag", "int32", "in", "0"},
	      {"face_type", "int32", "in", "1"},
	      {"body_motion", "int32", "in", "0"},
	      {"body_filter_window", "int32", "in", "15"},
	      {"body_filter_order", "int32", "in", "3"},
	      {"body_fixed", "bool", "in", "false"},
	      {"body_head_x_rot", "int32", "in", "0"},
	      {"body_compress", "bool", "in", "false"}}},
	    {L, "ParseJsonForm", T, "FString", {Json}},
	    {L,
	     "ParseJsonTmp",
	     T,
	     "bool",
	     {Json,
	      {"inAudioStr", "FString"},
	      {"type", "KelJsonDataType"},
	      Out("audioUrl", "FString"),
	      Out("faceUrl", "FString"),
	      Out("bodyUrl", "FString"),
	      Out("text", "FString")}},
	    {L, "ParseJsonToBodydata", U, "void", {Json, Out("bodyData", "FKelBodyData")}},
	    {L,
	     "ParseJsonToBodydataRecommend",
	     U,
	     "void",
	     {Json, Ref("bodyData", "FKelBodyData"), Out("totalTime", "float")}},
	    {L, "ParseJsonToBodydataV2", U, "void", {Json, {"SkeletonNoHand", "TArray<FString>"}}},
	    {L,
	     "ParseJsonToBodydataV2Response",
	     U,
	     "void",
	     {Json,
	      {"SkeletonNoHand", "TArray<FString>"},
	      Out("outBodyData", "FKelBodyData"),
	      Out("outTotalTime", "float")}},
	    {L, "ParseJsonToFaceControlRigData", U, "void", {Json, Out("faceData", "FKelFaceData")}},
	    {L, "ParseJsonToFacedata", U, "void", {Json, Out("faceData", "FKelFaceData")}},
	    {L,
	     "ParseJsonToFacedataRecommend",
	     U,
	     "void",
	     {Json, Ref("faceData", "FKelFaceData"), Out("totalTime", "float")}},
	    {L, "ParseJsonToFacedataV2", U, "void", {Json}},
	    {L,
	     "ParseJsonToFacedataV2Response",
	     U,
	     "void",
	     {Json, Out("outBodyData", "FKelFaceData"), Out("outTotalTime", "float")}},
	    {L, "ParseJsonToGetDigest", U, "bool", {Json, Out("outStrs", "TArray<FString>")}},
	    {L, "PrintTraceStack", U, "void", {{"Depth", "int32", "in", "5"}}},
	    {L, "SetFps", U, "void", {{"fps", "int32", "in", "60"}}, {{"CallableWithoutWorldContext", ""}}},
	    {L,
	     "SetMaxPerGroupForStat",
	     U,
	     "void",
	     {{"maxNum", "int32", "in", "100"}},
	     {{"CallableWithoutWorldContext", ""}}},
	    {L, "SetUnfocusVolume", U, "void", {{"val", "float"}}},
	    {L, "Sha1", T, "FString", {{"appid", "FString"}, {"secret", "FString"}}},
	    {L, "ShowOrHideStat", U, "void", {{"type", "KelDM_StatType"}}, {{"CallableWithoutWorldContext", ""}}},
	    {L,
	     "SplitFilePath",
	     U,
	     "void",
	     {{"inFilePath", "FString"},
	      Out("outDir", "FString"),
	      Out("outFileName", "FString"),
	      Out("outExtensionName", "FString")}},
	    {L, "StringToByteArray", U, "TArray<uint8>", {{"str", "FString"}}},
	    {L,
	     "SwitchUrl",
	     T,
	     "FString",
	     {{"audio", "FString"}, {"text", "FString"}, {"answer", "FString"}, {"type", "int32", "in", "0"}}},
	    {L, "TestUParamRef", X, "void", {Ref("str", "FString"), Out("otherStr", "FString")}},
	    {L, "TickAdd", U, "bool", {Ref("val", "float"), {"deltaTime", "float"}, {"threhold", "float"}}},
	    {L, "TickRemainTime", U, "void", {Ref("remainTime", "float"), {"deltaTime", "float"}}},
	    {L, "TickSubtract", U, "bool", {Ref("val", "float"), {"deltaTime", "float"}, {"threhold", "float"}}},
	    {L,
	     "TTS_ParamsToJson",
	     U,
	     "FString",
	     {{"text", "FString"},
	      {"voiceName", "FString"},
	      {"speed", "FString"},
	      {"volume", "FString"},
	      {"pitch", "FString"},
	      {"gender", "FString"},
	      {"tag", "int32"}}},
	    {L,
	     "TTS_ParseResponseJson",
	     U,
	     "bool",
	     {Json, Out("audioUrl", "FString"), Out("bodyUrl", "FString"), Out("faceUrl", "FString")}},
	    {L, "WriteLog", U, "void", {{"msg", "FString"}}},
	    {L, "WriteTxt", U, "void", {{"str", "FString"}, {"completePath", "FString"}}},
	    {L, "WriteTxtFileWithPrefix", U, "void", {{"content", "FString"}, {"filePrefix", "FString"}}},
	};

	// The object classes' factories and send operations.
	const std::string R = "UKelDM_HttpRequest";
	const FParam Verb{"verb", "KelDM_HttpVerb"};
	const FParam PrintLog{"printLog", "bool", "in", "true"};
	const FParam Timeout{"timeout", "int32", "in", "5"};
	std::vector<FFunction> Objects = {
	    {R, "CreateHttpRequest", U, R, {}},
	    {R,
	     "DoRequest",
	     U,
	     "void",
	     {{"inURL", "FString"}, {"inRequestBody", "TArray<uint8>"}, {"inShowDebug", "bool"}},
	     {},
	     false},
	    {R,
	     "DoRequestEasy",
	     U,
	     "void",
	     {{"token", "FString"}, {"inURL", "FString"}, {"content", "FString"}, Verb, PrintLog, Timeout},
	     {},
	     false},
	    {R,
	     "DoRequestForm",
	     U,
	     "void",
	     {{"Application", "FString"},
	      {"token", "FString"},
	      {"inURL", "FString"},
	      {"content", "FString"},
	      Verb,
	      PrintLog,
	      Timeout},
	     {},
	     false},
	    {R,
	     "DoRequestTest",
	     U,
	     "void",
	     {{"inURL", "FString"},
	      Verb,
	      {"contentBytes", "TArray<uint8>"},
	      {"contentUtf8", "FString"},
	      {"timeoutInSecond", "float"},
	      {"inShowDebug", "bool"}},
	     {},
	     false},
	    {R,
	     "GetAppToken",
	     U,
	     "void",
	     {{"inURL", "FString"}, {"appid", "FString"}, {"secret", "FString"}, Verb, PrintLog, Timeout},
	     {},
	     false},
	    {"UKelDM_HttpDownload", "CreateHttpDownload", U, "UKelDM_HttpDownload", {}},
	    {"UKelDM_HttpDownload",
	     "DoDownload",
	     U,
	     "void",
	     {{"inURL", "FString"}, {"inNeedSave", "bool"}, {"inSavePath", "FString"}},
	     {},
	     false},
	    {"UKelDM_HttpRequest_TTS", "CreateHttpRequest_TTS", U, "UKelDM_HttpRequest_TTS", {}},
	    {"UKelDM_HttpRequest_TTS",
	     "DoRequest",
	     U,
	     "void",
	     {{"url", "FString"},
	      {"text", "FString"},
	      {"voiceName", "FString"},
	      {"speed", "FString"},
	      {"volume", "FString"},
	      {"pitch", "FString"},
	      {"gender", "FString"},
	      {"tag", "int32"},
	      {"inShowDebug", "bool"}},
	     {},
	     false},
	    {"UKelDM_TTSHttpDownload", "CreateTTSHttpDownload", K, "UKelDM_TTSHttpDownload", {}},
	    {"UKelDM_TTSHttpDownload",
	     "DoDownload",
	     K,
	     "void",
	     {{"audioUrl", "FString"}, {"faceUrl", "FString"}, {"bodyUrl", "FString"}, PrintLog},
	     {},
	     false},
	};
	// The asynchronous parse object beside them.
	const std::string A = "UKelDM_AsyncParse";
	const FParam Text{"jsonStr", "FString"};
	const FParam Bones{"SkeletonNoHand", "TArray<FString>"};
	Objects.push_back({A, "CreateAsyncParse", U, A, {}});
	for (const char* Name :
	     {"ParseJsonToBodydataAsync", "ParseJsonToBodydataRecommendAsync", "ParseJsonToFacedataAsync",
	      "ParseJsonToFacedataRecommendAsync", "ParseJsonToFacedataV2Async", "ParseJsonToFacedataV2ResponseAsync",
	      "ParseJsonToFaceControlRigDataAsync"})
		Objects.push_back({A, Name, U, "void", {Text}, {}, false});
	for (const char* Name : {"ParseJsonToBodydataV2Async", "ParseJsonToBodydataV2ResponseAsync"})
		Objects.push_back({A, Name, U, "void", {Text, Bones}, {}, false});
	// The motion session and its latent action.
	const std::string MS = "KelDM_Functions|MotionSession";
	const std::map<std::string, std::string> Latent = {{"BlueprintInternalUseOnly", "true"}};
	Objects.push_back(
	    {"UKelDM_MotionSession",
	     "CreateMotionSession",
	     MS,
	     "UKelDM_MotionSession",
	     {{"apiConfig", "FKelAPIConfig"}, {"region", "KelRegion"}, {"settings", "FKelMotionSessionSettings"}}});
	Objects.push_back({"UKelDM_MotionSession",
	                   "SetCredentials",
	                   MS,
	                   "void",
	                   {{"appid", "FString"}, {"secret", "FString"}},
	                   {},
	                   false});
	Objects.push_back({"UKelDM_MotionSession", "ForgetToken", MS, "void", {}, {}, false});
	Objects.push_back({"UKelDM_SpeakAction",
	                   "Speak",
	                   MS,
	                   "UKelDM_SpeakAction",
	                   {{"session", "UKelDM_MotionSession"}, {"text", "FString"}},
	                   Latent});
	Objects.push_back({"UKelDM_SpeakAction",
	                   "SpeakAudio",
	                   MS,
	                   "UKelDM_SpeakAction",
	                   {{"session", "UKelDM_MotionSession"}, {"audioUrl", "FString"}},
	                   Latent});
	Objects.push_back({"UKelDM_SpeakAction", "Cancel", MS, "void", {}, {}, false});
	// The motion player and its profiles.
	const std::string M = "Kelmora|Motion";
	const std::string P = "UKelDM_MotionPlayer";
	const std::string Pr = "UKelMotionProfile";
	const FParam Face{"faceData", "FKelFaceData"};
	const FParam Body{"bodyData", "FKelBodyData"};
	const FParam Audio{"audioBytes", "TArray<uint8>"};
	const FParam Target{"target", "FKelMotionTarget"};
	Objects.push_back({P, "Play", M, "bool", {Face, Body, Audio}, {}, false});
	Objects.push_back({P, "PlayMotion", M, "void", {Face, Body}, {}, false});
	Objects.push_back({P, "Queue", M, "bool", {Face, Body, Audio}, {}, false});
	Objects.push_back({P, "Stop", M, "void", {}, {}, false});
	Objects.push_back({P, "IsPlaying", M, "bool", {}, {}, false});
	Objects.push_back({P, "GetTime", M, "float", {}, {}, false});
	Objects.push_back({P, "GetWeight", M, "float", {}, {}, false});
	Objects.push_back({P, "GetNumQueued", M, "int32", {}, {}, false});
	Objects.push_back({P, "BindTarget", M, "FKelMotionBindReport", {Target}, {}, false});
	Objects.push_back({P, "GetBoneRotation", M, "FKelMotionRotation", {{"bone", "FString"}}, {}, false});
	Objects.push_back({P, "GetCurveValue", M, "float", {{"curve", "FString"}}, {}, false});
	Objects.push_back({P, "GetRootPosition", M, "FKelMotionPosition", {}, {}, false});
	Objects.push_back(
	    {P, "SetPoseableMesh", M, "FKelMotionBindReport", {{"mesh", "UPoseableMeshComponent"}}, {}, false});
	Objects.push_back({P, "SetMorphTargetMesh", M, "void", {{"mesh", "USkeletalMeshComponent"}}, {}, false});
	Objects.push_back({Pr, "MakeShipped", M, Pr, {{"name", "FString"}}});
	Objects.push_back({Pr, "GetShippedNames", M, "TArray<FString>", {}});
	Objects.push_back({Pr, "FromJson", M, Pr, {{"json", "FString"}, Out("error", "FString")}});
	Objects.push_back({Pr, "Combine", M, Pr, {{"body", Pr}, {"face", Pr}, {"name", "FString"}}});
	Objects.push_back({Pr, "ToJson", M, "FString", {}, {}, false});
	Objects.push_back({Pr, "AddBone", M, "void", {{"source", "FString"}, {"target", "FString"}}, {}, false});
	Objects.push_back({Pr,
	                   "AddCurve",
	                   M,
	                   "void",
	                   {{"source", "FString"}, {"target", "FString"}, {"multiplier", "float"}, {"offset", "float"}},
	                   {},
	                   false});
	Objects.push_back({Pr, "GetBoneTargets", M, "TArray<FString>", {}, {}, false});
	Objects.push_back({Pr, "GetCurveTargets", M, "TArray<FString>", {}, {}, false});
	Objects.push_back({Pr, "Bind", M, "FKelMotionBindReport", {Target}, {}, false});
	F.insert(F.end(), Objects.begin(), Objects.end());
	return F;
}

struct FProperty
{
	std::string Name;
	std::string Type;
	std::string Access;
	std::string Category;
	std::string Default = "";
};

struct FClass
{
	std::string Name;
	std::string Base;
	std::string Category;
	std::map<std::string, std::string> Metadata;
	std::vector<FProperty> Properties;
};

std::vector<FClass> ExpectedClasses()
{
	return {
	    {"UKelDM_BpFuncLib", "UBlueprintFunctionLibrary", "", {}, {}},
	    {"UKelDM_HttpRequest",
	     "UObject",
	     U,
	     {{"BlueprintType", ""}},
	     {{"OnCompleted", "FOnRequestCompleted", "assignable", U},
	      {"OnGetAppTokenCompleted", "FOnRequestCompleted", "assignable", U},
	      {"mPrintLog", "bool", "read-only", U, "false"}}},
	    {"UKelDM_HttpDownload",
	     "UObject",
	     U,
	     {{"BlueprintType", ""}},
	     {{"OnCompleted", "FOnDownloadCompleted", "assignable", U},
	      {"NeedSave", "bool", "read-only", U, "false"},
	      {"SavePath", "FString", "read-only", U}}},
	    {"UKelDM_HttpRequest_TTS",
	     "UObject",
	     U,
	     {{"BlueprintType", ""}},
	     {{"OnCompleted", "FOnRequestTTSCompleted", "assignable", U}, {"ShowDebug", "bool", "read-only", U, "false"}}},
	    {"UKelDM_TTSHttpDownload",
	     "UObject",
	     K,
	     {{"BlueprintType", ""}},
	     {{"OnCompleted", "FOnTtsDownloadCompleted", "assignable", K}}},
	    {"UKelDM_AsyncParse",
	     "UObject",
	     U,
	     {{"BlueprintType", ""}},
	     {{"OnBodyCompleted", "FOnBodyParseCompleted", "assignable", U},
	      {"OnFaceCompleted", "FOnFaceParseCompleted", "assignable", U}}},
	    {"UKelDM_MotionSession", "UObject", "KelDM_Functions|MotionSession", {{"BlueprintType", ""}}, {}},
	    {"UKelDM_SpeakAction",
	     "UBlueprintAsyncActionBase",
	     "KelDM_Functions|MotionSession",
	     {{"BlueprintType", ""}},
	     {{"OnSuccess", "FOnSpeakCompleted", "assignable", "KelDM_Functions|MotionSession"},
	      {"OnFailure", "FOnSpeakCompleted", "assignable", "KelDM_Functions|MotionSession"}}},
	    {"UKelDM_MotionPlayer",
	     "UActorComponent",
	     "Kelmora|Motion",
	     {{"BlueprintType", ""}, {"BlueprintSpawnableComponent", ""}},
	     {{"Profile", "UKelMotionProfile", "editable", "Kelmora|Motion"},
	      {"BlendInMs", "float", "editable", "Kelmora|Motion", "150.000000"},
	      {"BlendOutMs", "float", "editable", "Kelmora|Motion", "250.000000"},
	      {"CrossfadeMs", "float", "editable", "Kelmora|Motion", "200.000000"},
	      {"OnStarted", "FKelMotionPlayerEvent", "assignable", "Kelmora|Motion"},
	      {"OnFinished", "FKelMotionPlayerEvent", "assignable", "Kelmora|Motion"}}},
	    {"UKelMotionProfile",
	     "UPrimaryDataAsset",
	     "Kelmora|Motion",
	     {{"BlueprintType", ""}},
	     {{"ProfileName", "FString", "editable", "Kelmora|Motion"},
	      {"Missing", "EKelMotionMissingRule", "editable", "Kelmora|Motion", "Skip"},
	      {"Entries", "FKelMotionProfileEntries", "editable", "Kelmora|Motion"}}},
	    {"AKelActor_FPS",
	     "AActor",
	     "",
	     {{"Placeable", ""}, {"Config", "Engine"}},
	     {{"EnableCustomFps", "bool", "editable", "DM_FPS", "false"},
	      {"CustomFps", "int32", "editable", "DM_FPS", "60"}}},
	};
}

std::string Utf8(const FString& S)
{
	return S.ToUtf8();
}

std::map<std::string, std::string> Metadata(const TMap<FString, FString>& Map)
{
	std::map<std::string, std::string> Out;
	for (const auto& [Key, Value] : Map)
		Out[Utf8(Key)] = Utf8(Value);
	return Out;
}
} // namespace

TEST(SurfaceRegistryTest, EveryFunctionWithItsParametersDefaultsAndCategory)
{
	const FScriptRegistry& Registry = FScriptRegistry::Get();
	const std::vector<FFunction> Expected = ExpectedFunctions();
	ASSERT_EQ(std::count_if(Expected.begin(), Expected.end(),
	                        [](const FFunction& F) { return F.Class == "UKelDM_BpFuncLib"; }),
	          56);

	std::set<std::string> ExpectedNames;
	for (const FFunction& E : Expected)
	{
		const std::string Id = E.Class + "." + E.Name;
		ExpectedNames.insert(Id);
		SCOPED_TRACE(Id);
		const FScriptClass* Class = Registry.FindClass(FString::FromUtf8(E.Class));
		ASSERT_NE(Class, nullptr);
		const FScriptFunction* F = Class->FindFunction(FString::FromUtf8(E.Name));
		ASSERT_NE(F, nullptr) << "missing";
		EXPECT_EQ(F->Class, Class);
		EXPECT_EQ(Utf8(F->Category), E.Category);
		EXPECT_EQ(F->bStatic, E.bStatic);
		EXPECT_EQ(Utf8(F->ReturnType.GetName()), E.Returns);
		EXPECT_EQ(Metadata(F->Metadata), E.Metadata);
		ASSERT_EQ(F->Params.Num(), int32(E.Params.size()));
		for (int32 I = 0; I < F->Params.Num(); ++I)
		{
			const FScriptParam& P = F->Params[I];
			const FParam& EP = E.Params[size_t(I)];
			EXPECT_EQ(Utf8(P.Name), EP.Name);
			EXPECT_EQ(Utf8(P.Type.GetName()), EP.Type) << EP.Name;
			EXPECT_EQ(Utf8(LexToString(P.Direction)), EP.Direction) << EP.Name;
			EXPECT_EQ(P.bHasDefault, EP.Default != nullptr) << EP.Name;
			if (EP.Default)
			{
				EXPECT_EQ(Utf8(P.DefaultText), EP.Default) << EP.Name;
			}
		}
	}
	std::set<std::string> Registered;
	for (const FScriptClass* Class : Registry.GetClasses())
		for (const auto& F : Class->Functions)
			Registered.insert(Utf8(Class->Name) + "." + Utf8(F->Name));
	EXPECT_EQ(Registered, ExpectedNames);
}

TEST(SurfaceRegistryTest, EveryClassWithItsPropertiesAndAccess)
{
	const FScriptRegistry& Registry = FScriptRegistry::Get();
	std::set<std::string> ExpectedNames;
	for (const FClass& E : ExpectedClasses())
	{
		ExpectedNames.insert(E.Name);
		SCOPED_TRACE(E.Name);
		const FScriptClass* Class = Registry.FindClass(FString::FromUtf8(E.Name));
		ASSERT_NE(Class, nullptr) << "missing";
		EXPECT_EQ(Utf8(Class->BaseName), E.Base);
		EXPECT_EQ(Utf8(Class->Category), E.Category);
		EXPECT_EQ(Metadata(Class->Metadata), E.Metadata);
		ASSERT_EQ(Class->Properties.Num(), int32(E.Properties.size()));
		for (int32 I = 0; I < Class->Properties.Num(); ++I)
		{
			const FScriptProperty& P = Class->Properties[I];
			const FProperty& EP = E.Properties[size_t(I)];
			EXPECT_EQ(Utf8(P.Name), EP.Name);
			EXPECT_EQ(Utf8(P.Type.GetName()), EP.Type) << EP.Name;
			EXPECT_EQ(Utf8(LexToString(P.Access)), EP.Access) << EP.Name;
			EXPECT_EQ(Utf8(P.Category), EP.Category) << EP.Name;
			EXPECT_EQ(Utf8(P.DefaultText), EP.Default) << EP.Name;
		}
	}
	std::set<std::string> Registered;
	for (const FScriptClass* Class : Registry.GetClasses())
		Registered.insert(Utf8(Class->Name));
	EXPECT_EQ(Registered, ExpectedNames);
	EXPECT_EQ(Utf8(Registry.FindClass(FString(TEXT("UKelDM_BpFuncLib")))->ScriptAlias), "KelDM");
}

TEST(SurfaceRegistryTest, EveryEventWithItsParameters)
{
	const std::map<std::string, std::vector<std::pair<std::string, std::string>>> Expected = {
	    {"FOnRequestCompleted", {{"requestRet", "bool"}, {"responseStr", "const FString&"}}},
	    {"FKelMotionPlayerEvent", {}},
	    {"FOnSpeakCompleted",
	     {{"faceData", "const FKelFaceData&"},
	      {"bodyData", "const FKelBodyData&"},
	      {"audioBytes", "const TArray<uint8>&"},
	      {"answerText", "const FString&"},
	      {"reason", "KelDM_SpeakFailure"},
	      {"errorText", "const FString&"}}},
	    {"FOnDownloadCompleted",
	     {{"requestRet", "bool"}, {"responseStr", "FString"}, {"responseBytes", "const TArray<uint8>&"}}},
	    {"FOnRequestTTSCompleted",
	     {{"result", "bool"},
	      {"audioUrl", "const FString&"},
	      {"faceUrl", "const FString&"},
	      {"bodyUrl", "const FString&"}}},
	    {"FOnTtsDownloadCompleted",
	     {{"audioRet", "bool"},
	      {"audioBytes", "const TArray<uint8>&"},
	      {"faceRet", "bool"},
	      {"faceJson", "const FString&"},
	      {"bodyRet", "bool"},
	      {"bodyJson", "const FString&"}}},
	    {"FOnBodyParseCompleted",
	     {{"result", "bool"},
	      {"bodyData", "const FKelBodyData&"},
	      {"totalTime", "float"},
	      {"errorText", "const FString&"}}},
	    {"FOnFaceParseCompleted",
	     {{"result", "bool"},
	      {"faceData", "const FKelFaceData&"},
	      {"totalTime", "float"},
	      {"errorText", "const FString&"}}},
	};
	std::map<std::string, std::vector<std::pair<std::string, std::string>>> Registered;
	for (const FScriptEvent* Event : FScriptRegistry::Get().GetEvents())
	{
		auto& Params = Registered[Utf8(Event->Name)];
		for (const FScriptEventParam& P : Event->Params)
			Params.push_back({Utf8(P.Name), Utf8(P.TypeText)});
	}
	EXPECT_EQ(Registered, Expected);
}

TEST(SurfaceRegistryTest, EveryEnumWithItsValues)
{
	using FValues = std::vector<std::pair<std::string, int64>>;
	const std::map<std::string, std::pair<bool, FValues>> Expected = {
	    {"EKELSkeletonType", {true, {{"DM", 0}, {"UE", 1}}}},
	    {"KelDM_PathType", {false, {{"Complete", 0}, {"Relative", 1}}}},
	    {"KelDM_PathName",
	     {true,
	      {{"ProjectDir", 0},
	       {"ProjectContentDir", 1},
	       {"ProjectConfigDir", 2},
	       {"ProjectPluginsDir", 3},
	       {"ExeDir", 4}}}},
	    {"KelDM_DateTimePurpose", {true, {{"LogHeader", 0}, {"FileName", 1}}}},
	    {"KelDM_StatType",
	     {true,
	      {{"Fps", 0},
	       {"Unit", 1},
	       {"UnitGraph", 2},
	       {"Engine", 3},
	       {"Game", 4},
	       {"SceneRendering", 5},
	       {"Rhi", 6},
	       {"Gpu", 7}}}},
	    {"KelJsonDataType", {true, {{"VoiceBroadcast", 0}, {"TextBroadcast", 1}, {"AnswerCollect", 2}}}},
	    {"KelRegion", {true, {{"EN_US", 0}, {"ZH_CN", 1}}}},
	    {"EKelMotionMissingRule", {true, {{"Skip", 0}, {"Refuse", 1}}}},
	    {"KelDM_HttpVerb", {true, {{"GET", 0}, {"POST", 1}}}},
	    {"KelDM_SpeakFailure",
	     {true,
	      {{"None", 0},
	       {"TokenRefused", 1},
	       {"RequestRefused", 2},
	       {"ServiceCode", 3},
	       {"Transport", 4},
	       {"Download", 5},
	       {"Parse", 6},
	       {"Cancelled", 7}}}},
	};
	std::map<std::string, std::pair<bool, FValues>> Registered;
	for (const FScriptEnum* Enum : FScriptRegistry::Get().GetEnums())
	{
		auto& Entry = Registered[Utf8(Enum->Name)];
		Entry.first = Enum->bBlueprintType;
		for (const FScriptEnumEntry& V : Enum->Values)
			Entry.second.push_back({Utf8(V.Name), V.Value});
	}
	EXPECT_EQ(Registered, Expected);
}

TEST(SurfaceRegistryTest, EveryStructWithItsVisibleFields)
{
	using FFields = std::vector<std::tuple<std::string, std::string, std::string>>;
	const FFields Record = {{"id", "int64", "Kelmora"}, {"totalTime", "float", "Kelmora"}};
	FFields Config = {{"TokenAPI_EN_US", "FString", "Kelmora|EN"}};
	for (const char* Name : {"TokenAPI_ZH_CN", "TextBroadcastMotionAPI_EN_US", "TextBroadcastMotionAPI_ZH_CN",
	                         "VoiceBroadcastMotionAPI_EN_US", "VoiceBroadcastMotionAPI_ZH_CN", "AnswerCollectAPI_EN_US",
	                         "AnswerCollectAPI_ZH_CN"})
		Config.emplace_back(Name, "FString", "Kelmora");
	const FFields Session = {
	    {"audio_format", "FString", "Kelmora|Voice"},
	    {"tts_voice_name", "FString", "Kelmora|Voice"},
	    {"tts_speed", "int32", "Kelmora|Voice"},
	    {"tts_volume", "int32", "Kelmora|Voice"},
	    {"tts_fm", "int32", "Kelmora|Voice"},
	    {"is_cache", "int32", "Kelmora|Voice"},
	    {"face_type", "int32", "Kelmora|Face"},
	    {"face_gender", "FString", "Kelmora|Face"},
	    {"face_tag", "int32", "Kelmora|Face"},
	    {"body_motion", "int32", "Kelmora|Body"},
	    {"body_filter_window", "int32", "Kelmora|Body"},
	    {"body_filter_order", "int32", "Kelmora|Body"},
	    {"body_fixed_hips", "bool", "Kelmora|Body"},
	    {"body_head_x_rot", "int32", "Kelmora|Body"},
	    {"body_compress", "bool", "Kelmora|Body"},
	    {"answerCollect", "bool", "Kelmora|Session"},
	    {"tokenLifetimeSeconds", "float", "Kelmora|Session"},
	    {"tokenRefusalCodes", "FString", "Kelmora|Session"},
	    {"maxRetries", "int32", "Kelmora|Session"},
	    {"retryDelaySeconds", "float", "Kelmora|Session"},
	    {"requestTimeoutSeconds", "int32", "Kelmora|Session"},
	    {"useCache", "bool", "Kelmora|Session"},
	    {"cacheDir", "FString", "Kelmora|Session"},
	    {"cacheMaxBytes", "int64", "Kelmora|Session"},
	    {"downloadMaxBytes", "int64", "Kelmora|Session"},
	};
	const std::string M = "Kelmora|Motion";
	FFields Report = {{"bBound", "bool", M}};
	for (const char* Name :
	     {"MissingBones", "MissingCurves", "UnmappedBones", "UnmappedCurves", "MappedTwice", "UnknownSources", "Lines"})
		Report.emplace_back(Name, "TArray<FString>", M);
	const std::map<std::string, std::pair<bool, FFields>> Expected = {
	    {"FKelBodyData", {true, Record}},
	    {"FKelFaceData", {true, Record}},
	    {"FKelQuatCurve", {false, {}}},
	    {"FKelQuatCurveKey", {false, {}}},
	    {"FKelAPIConfig", {true, Config}},
	    {"FKelMotionSessionSettings", {true, Session}},
	    {"FKelMotionBoneMap", {true, {{"Source", "FString", M}, {"Target", "FString", M}}}},
	    {"FKelMotionCurveMap",
	     {true,
	      {{"Source", "FString", M}, {"Target", "FString", M}, {"Multiplier", "float", M}, {"Offset", "float", M}}}},
	    {"FKelMotionProfileEntries", {true, {}}},
	    {"FKelMotionTarget", {true, {{"BoneNames", "TArray<FString>", M}, {"CurveNames", "TArray<FString>", M}}}},
	    {"FKelMotionBindReport", {true, Report}},
	    {"FKelMotionRotation",
	     {true, {{"X", "double", M}, {"Y", "double", M}, {"Z", "double", M}, {"W", "double", M}}}},
	    {"FKelMotionNodeMask",
	     {true,
	      {{"bBody", "bool", M},
	       {"bFaceBones", "bool", M},
	       {"bFingers", "bool", M},
	       {"bCurves", "bool", M},
	       {"bRootPosition", "bool", M},
	       {"ExcludedBones", "TArray<FString>", M}}}},
	    {"FKelMotionPosition", {true, {{"X", "double", M}, {"Y", "double", M}, {"Z", "double", M}}}},
	};
	std::map<std::string, std::pair<bool, FFields>> Registered;
	for (const FScriptStruct* Struct : FScriptRegistry::Get().GetStructs())
	{
		auto& Entry = Registered[Utf8(Struct->Name)];
		Entry.first = Struct->bBlueprintType;
		for (const FScriptField& Field : Struct->Fields)
			Entry.second.emplace_back(Utf8(Field.Name), Utf8(Field.Type.GetName()), Utf8(Field.Category));
	}
	EXPECT_EQ(Registered, Expected);
}

// UKelDM_BpFuncLib: the module's static function library, the main door from
// script into the module, with the endpoint record FKelAPIConfig and six of
// the module's enums.
//
// Every function is static, runs on the game thread and reports failure only
// through its results and Warning lines under KelDM; nothing throws. Script
// defaults are the native defaults below. Outputs are written through
// references: an "out" parameter is not read, a "ref" parameter (UPARAM(ref))
// is read and written back. The bodies live in the Private sources by
// subject: documents, motion parsing, paths and files, time and threads,
// engine control.
//
// The markup is the script surface: every function but
// GetCurTimestampInMicroSecond is a UFUNCTION in its script category, and
// script also knows the class as KelDM (meta ScriptName).
#pragma once

#include "CoreMinimal.h"
#include "KelBodyData.h"
#include "KelFaceData.h"
#include "KelUtilsTools.h"
#include "Kismet/BlueprintFunctionLibrary.h"

#include "KelDM_BpFuncLib.generated.h"

// How GetDir returns a directory (not a script type).
UENUM()
enum class KelDM_PathType : uint8
{
	Complete = 0, // absolute
	Relative = 1, // as FPaths gives it
};

UENUM(BlueprintType)
enum class KelDM_PathName : uint8
{
	ProjectDir = 0,
	ProjectContentDir = 1,
	ProjectConfigDir = 2,
	ProjectPluginsDir = 3,
	ExeDir = 4,
};

UENUM(BlueprintType)
enum class KelDM_DateTimePurpose : uint8
{
	LogHeader = 0,
	FileName = 1,
};

UENUM(BlueprintType)
enum class KelDM_StatType : uint8
{
	Fps = 0,
	Unit = 1,
	UnitGraph = 2,
	Engine = 3,
	Game = 4,
	SceneRendering = 5,
	Rhi = 6,
	Gpu = 7,
};

// Kind of a motion response, and the form of a combined request document.
UENUM(BlueprintType)
enum class KelJsonDataType : uint8
{
	VoiceBroadcast = 0,
	TextBroadcast = 1,
	AnswerCollect = 2,
};

UENUM(BlueprintType)
enum class KelRegion : uint8
{
	EN_US = 0,
	ZH_CN = 1,
};

// Endpoint URLs of the motion service per region. The default constructor
// fills them from the two regions' service hosts in the project's game
// configuration (see KelDM_Documents.h); nothing in the module reads this
// record itself, it exists for script.
USTRUCT(BlueprintType)
struct FKelAPIConfig
{
	GENERATED_BODY()

	FKelAPIConfig();

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora|EN")
	FString TokenAPI_EN_US;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	FString TokenAPI_ZH_CN;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	FString TextBroadcastMotionAPI_EN_US;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	FString TextBroadcastMotionAPI_ZH_CN;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	FString VoiceBroadcastMotionAPI_EN_US;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	FString VoiceBroadcastMotionAPI_ZH_CN;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	FString AnswerCollectAPI_EN_US;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kelmora")
	FString AnswerCollectAPI_ZH_CN;
};

UCLASS(meta = (ScriptName = "KelDM"))
class KELUTILSTOOLS_API UKelDM_BpFuncLib : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// ---- Motion documents: body, whole form ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void ParseJsonToBodydata(const FString& jsonStr, FKelBodyData& bodyData);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void ParseJsonToBodydataRecommend(const FString& jsonStr, UPARAM(ref) FKelBodyData& bodyData,
	                                         float& totalTime);

	// ---- Motion documents: body, frame form and incremental parse ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void BeginParseJsonToBodydataV2();
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void ParseJsonToBodydataV2(const FString& jsonStr, TArray<FString> SkeletonNoHand);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void EndParseJsonToBodydataV2(FKelBodyData& outBodyData, float& outTotalTime);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void ParseJsonToBodydataV2Response(const FString& jsonStr, TArray<FString> SkeletonNoHand,
	                                          FKelBodyData& outBodyData, float& outTotalTime);

	// ---- Motion documents: face ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void ParseJsonToFacedata(const FString& jsonStr, FKelFaceData& faceData);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void ParseJsonToFacedataRecommend(const FString& jsonStr, UPARAM(ref) FKelFaceData& faceData,
	                                         float& totalTime);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void BeginParseJsonToFacedataV2();
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void ParseJsonToFacedataV2(const FString& jsonStr);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void EndParseJsonToFacedataV2(FKelFaceData& outBodyData, float& outTotalTime);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void ParseJsonToFacedataV2Response(const FString& jsonStr, FKelFaceData& outBodyData, float& outTotalTime);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void ParseJsonToFaceControlRigData(const FString& jsonStr, FKelFaceData& faceData);

	// ---- Request documents ----
	// The defaults of the document settings are KelDM_DocumentDefaults.h's;
	// the header tool reads script defaults as literals only, so they are
	// written out here (the surface tests hold both together).
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools|Tmp")
	static FString SwitchUrl(const FString& audio, const FString& text, const FString& answer, int32 type = 0);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools|Tmp")
	static FString MakeJsonTextBroadcastMotion(const FString& draft_content, const FString& audio_format = TEXT("wav"),
	                                           const FString& tts_voice_name = TEXT("aixia"), int32 tts_speed = 50,
	                                           int32 tts_volume = 50, int32 tts_fm = 50, int32 face_type = 1,
	                                           const FString& face_gender = TEXT("male"), int32 face_tag = 0,
	                                           int32 body_motion = 0, int32 body_filter_window = 15,
	                                           int32 body_filter_order = 3, bool body_fixed_hips = false,
	                                           int32 body_head_x_rot = 0, bool body_compress = false);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools|Tmp")
	static FString MakeJsonAnswerCollectMotion(const FString& text, const FString& audio_format = TEXT("wav"),
	                                           const FString& tts_voice_name = TEXT("aixia"), int32 tts_speed = 50,
	                                           int32 tts_volume = 50, int32 tts_fm = 50, int32 face_type = 1,
	                                           const FString& face_gender = TEXT("male"), int32 face_tag = 0,
	                                           int32 body_motion = 0, int32 body_filter_window = 15,
	                                           int32 body_filter_order = 3, bool body_fixed_hips = false,
	                                           int32 body_head_x_rot = 0, bool body_compress = false);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools|Tmp")
	static FString MakeJsonVoiceBroadcastMotion(const FString& audio_url, const FString& audio_format = TEXT("wav"),
	                                            int32 is_cache = 0, const FString& face_gender = TEXT("male"),
	                                            int32 face_tag = 0, int32 face_type = 1, int32 body_motion = 0,
	                                            int32 body_filter_window = 15, int32 body_filter_order = 3,
	                                            bool body_fixed = false, int32 body_head_x_rot = 0,
	                                            bool body_compress = false);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools|Tmp")
	static FString MakeJsonTmp(const FString& text);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools|Tmp")
	static FString MakeJsonTmpRefText(const FString& refText, int32 speedRatio, int32 voice_speed, int32 voice_volume,
	                                  int32 voice_fm, bool fixedHips, int32 type, int32 face_type,
	                                  const FString& voice_name, int32 body_motion, const FString& gender,
	                                  const FString& requestId);

	// ---- Response documents ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools|Tmp")
	static bool ParseJsonTmp(FString jsonStr, FString inAudioStr, KelJsonDataType type, FString& audioUrl,
	                         FString& faceUrl, FString& bodyUrl, FString& text);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools|Tmp")
	static FString ParseJsonForm(FString jsonStr);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool ParseJsonToGetDigest(FString jsonStr, TArray<FString>& outStrs);

	// ---- Speech-synthesis documents ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static FString TTS_ParamsToJson(FString text, FString voiceName, FString speed, FString volume, FString pitch,
	                                FString gender, int32 tag);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool TTS_ParseResponseJson(FString jsonStr, FString& audioUrl, FString& bodyUrl, FString& faceUrl);

	// ---- Signature ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools|Tmp")
	static FString Sha1(FString appid, FString secret);

	// ---- Diagnostic file log ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void WriteLog(FString msg);

	// ---- Paths and files ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static FString GetDir(KelDM_PathName pathName, KelDM_PathType pathType);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static FString CombinePath(FString dir, FString fileName);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void SplitFilePath(const FString& inFilePath, FString& outDir, FString& outFileName,
	                          FString& outExtensionName);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool FileExists(FString filePath);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool DirExists(FString dir);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void WriteTxt(FString str, FString completePath);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void WriteTxtFileWithPrefix(FString content, FString filePrefix);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static FString LoadFileFromPluginContentDir(FString fileRelativePath);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static FString GetProjectPluginContentDir(FString pluginName);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static FString GetProjectPluginContentDir_Halvex();
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static TArray<uint8> StringToByteArray(FString str);

	// ---- Time, ticking and threads ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static FString GetCurSystemDateTime(KelDM_DateTimePurpose purpose);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static FString GetTodayDateInChinaFormat();
	// Native only: 100-ns ticks since 1970-01-01 local time, divided by 10.
	static int64 GetCurTimestampInMicroSecond();
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static double getWorldTime();
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool TickAdd(UPARAM(ref) float& val, float deltaTime, float threhold);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool TickSubtract(UPARAM(ref) float& val, float deltaTime, float threhold);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void TickRemainTime(UPARAM(ref) float& remainTime, float deltaTime);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool GreaterOrEqual_Cycling(float deltaTime, float cycleTime, float& offsetTime);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static int32 GetThreadId();
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void GetCurThreadInfo(int32& curThreadId, FString& curThreadName, FString& curThreadInfo);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool CurThreadIsInGameThread();
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool CurThreadIsInRenderingThread();
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool CurThreadIsInRhiThread();
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static bool IsInEditor();
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void PrintTraceStack(int32 Depth = 5);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools|Test")
	static void TestUParamRef(UPARAM(ref) FString& str, FString& otherStr);

	// ---- Engine control ----
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools", meta = (CallableWithoutWorldContext))
	static void SetFps(int32 fps = 60);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools", meta = (CallableWithoutWorldContext))
	static void SetMaxPerGroupForStat(int32 maxNum = 100);
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools", meta = (CallableWithoutWorldContext))
	static void ShowOrHideStat(KelDM_StatType type);
	// The volume factor while the window is not focused: 0.0 to 1.0 (a value
	// outside is clamped, not a number is 0.0).
	UFUNCTION(BlueprintCallable, Category = "KelDM_Functions|UtilsTools")
	static void SetUnfocusVolume(float val);
};

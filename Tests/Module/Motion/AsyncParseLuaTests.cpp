// The asynchronous parse object from Lua, through the script registry: made
// by its factory, its events bound, its calls answered on later frames.
#include "Harness/LuaScriptHost.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(AsyncParseLua, ScriptParsesWholeAndStreamedDocumentsAndHearsRefusals)
{
	FLuaScriptHost Host;
	TArray<FString> Errors;
	Host.SetErrorHandler([&](const FString& Message) { Errors.Add(Message); });
	const bool bOk = Host.RunString(
	    TEXT(
	        "local p = UKelDM_AsyncParse.CreateAsyncParse()\n"
	        "local bodies, faces = {}, {}\n"
	        "p.OnBodyCompleted:Add(function(ok, record, total, err)\n"
	        "  bodies[#bodies + 1] = {ok = ok, total = total, recordTotal = record.totalTime, err = err} end)\n"
	        "p.OnFaceCompleted:Add(function(ok, record, total, err)\n"
	        "  faces[#faces + 1] = {ok = ok, total = total, err = err} end)\n"
	        "p:ParseJsonToBodydataRecommendAsync('{\"totalTime\": 4.5, \"curves\": []}')\n"
	        "p:ParseJsonToFacedataAsync('[[50], [60')\n"
	        "assert(#bodies == 0 and #faces == 0, 'completions come on a later frame')\n"
	        "assert(Host.RunUntil(function() return #bodies == 1 and #faces == 1 end, 30))\n"
	        "assert(bodies[1].ok and bodies[1].total == 4.5 and bodies[1].recordTotal == 4.5 and bodies[1].err == '')\n"
	        "assert(not faces[1].ok and faces[1].err == 'the text does not parse as a JSON array')\n"
	        "KelDM.BeginParseJsonToFacedataV2()\n"
	        "p:ParseJsonToFacedataV2Async('{\"frameIndex\": 4, \"bs\": [10]}')\n"
	        "p:ParseJsonToFacedataV2Async('{\"frameIndex\": 2, \"bs\": [20]}')\n"
	        "assert(Host.RunUntil(function() return #faces == 3 end, 30))\n"
	        "assert(faces[2].ok and faces[3].ok)\n"
	        "local record, total = KelDM.EndParseJsonToFacedataV2()\n"
	        "assert(total == faces[3].total and math.abs(total - 0.1) < 1e-6)\n"),
	    TEXT("=async"));
	EXPECT_TRUE(bOk) << Host.GetLastError().ToUtf8();
	EXPECT_TRUE(Errors.IsEmpty());
}
} // namespace

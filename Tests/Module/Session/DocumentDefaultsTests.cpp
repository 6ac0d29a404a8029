// The document settings' defaults have one source (KelDM_DocumentDefaults.h):
// a session's settings start from it, and the script defaults of the three
// document builders, which the header tool reads as literals, say the same.
#include "Harness/ScriptRegistry.h"
#include "KelDM_MotionSession.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// Renders each field of a default-constructed settings object as the text a script declaration
// holds, then compares it with the registry's default text for the parameter of the same name. The
// Text overloads choose the form by the field's type, so the table reads the same for strings,
// numbers and flags. A parameter the table lacks stops the test, while a differing value only
// fails, and the remaining parameters are still compared.
FString Text(const FString& Value)
{
	return Value;
}
FString Text(int32 Value)
{
	return FString::Printf(TEXT("%d"), Value);
}
// A bool matches this overload exactly, so a flag gives "true" or "false" and not the 1 or 0 of
// the int32 one.
FString Text(bool bValue)
{
	return bValue ? FString(TEXT("true")) : FString(TEXT("false"));
}

TEST(DocumentDefaultsTest, TheBuildersScriptDefaultsAreTheSessionSettingsDefaults)
{
	const FKelMotionSessionSettings S;
	const std::map<std::string, FString> Expected = {
	    {"audio_format", Text(S.audio_format)},
	    {"tts_voice_name", Text(S.tts_voice_name)},
	    {"tts_speed", Text(S.tts_speed)},
	    {"tts_volume", Text(S.tts_volume)},
	    {"tts_fm", Text(S.tts_fm)},
	    {"is_cache", Text(S.is_cache)},
	    {"face_type", Text(S.face_type)},
	    {"face_gender", Text(S.face_gender)},
	    {"face_tag", Text(S.face_tag)},
	    {"body_motion", Text(S.body_motion)},
	    {"body_filter_window", Text(S.body_filter_window)},
	    {"body_filter_order", Text(S.body_filter_order)},
	    {"body_fixed_hips", Text(S.body_fixed_hips)},
	    // The voice broadcast builder's name for it.
	    {"body_fixed", Text(S.body_fixed_hips)},
	    {"body_head_x_rot", Text(S.body_head_x_rot)},
	    {"body_compress", Text(S.body_compress)},
	};
	const FScriptRegistry& Registry = FScriptRegistry::Get();
	const FScriptClass* Library = Registry.FindClass(FString(TEXT("UKelDM_BpFuncLib")));
	ASSERT_NE(Library, nullptr);
	for (const TCHAR* Name : {TEXT("MakeJsonTextBroadcastMotion"), TEXT("MakeJsonAnswerCollectMotion"),
	                          TEXT("MakeJsonVoiceBroadcastMotion")})
	{
		const FScriptFunction* Function = Registry.FindFunction(*Library, Name);
		ASSERT_NE(Function, nullptr) << FString(Name).ToUtf8();
		int32 NumDefaults = 0;
		for (const FScriptParam& Param : Function->Params)
		{
			if (!Param.bHasDefault)
				continue;
			++NumDefaults;
			// The lookup must be asserted before Found->second is read, since an end iterator
			// can't be dereferenced.
			const auto Found = Expected.find(Param.Name.ToUtf8());
			ASSERT_NE(Found, Expected.end()) << Param.Name.ToUtf8();
			EXPECT_EQ(Param.DefaultText, Found->second) << FString(Name).ToUtf8() << " " << Param.Name.ToUtf8();
		}
		// Exactly one parameter of each builder goes without a default. Without this count a
		// builder that declared no defaults would pass, as the loop would compare nothing.
		EXPECT_EQ(NumDefaults, Function->Params.Num() - 1) << FString(Name).ToUtf8();
	}
}
} // namespace

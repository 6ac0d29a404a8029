// GConfig: the ini reader's rules, the known-name lookup in the project's
// Config directory, and a missing file.
#include "Harness/HostSettings.h"
#include "Misc/ConfigCacheIni.h"
#include "Support/TestSupport.h"

#include <optional>
#include <string>

using namespace KelTest;

namespace
{
struct FIniCase
{
	const char* Name;
	std::string Ini;
	const TCHAR* Section;
	const TCHAR* Key;
	std::optional<std::u16string> Expected;
};

const FIniCase IniCases[] = {
    {"plain entry", "[S]\nKey=Value\n", TEXT("S"), TEXT("Key"), u"Value"},
    {"spaces and CR LF trimmed", "  [S]  \r\n  Key =  a b  \r\n", TEXT("S"), TEXT("Key"), u"a b"},
    {"quotes dropped", "[S]\nKey=\"x=y\"\n", TEXT("S"), TEXT("Key"), u"x=y"},
    {"names ignore case", "[/Script/Mod.Settings]\nServiceHost=h\n", TEXT("/script/mod.SETTINGS"), TEXT("servicehost"),
     u"h"},
    {"comments skipped", "; Key=no\n[S]\n# Key=no\nKey=yes\n", TEXT("S"), TEXT("Key"), u"yes"},
    {"entry before any section ignored", "Key=orphan\n[S]\n", TEXT("S"), TEXT("Key"), std::nullopt},
    {"other section not read", "[T]\nKey=t\n[S]\nOther=s\n", TEXT("S"), TEXT("Key"), std::nullopt},
    {"first of several values", "[S]\nKey=one\n+Key=two\n.Key=three\n", TEXT("S"), TEXT("Key"), u"one"},
    {"minus removes that value", "[S]\nKey=one\nKey=two\n-Key=one\n", TEXT("S"), TEXT("Key"), u"two"},
    {"bang removes every value", "[S]\nKey=one\nKey=two\n!Key\n", TEXT("S"), TEXT("Key"), std::nullopt},
    {"a section given twice merges", "[S]\nA=1\n[T]\n[S]\nKey=2\n", TEXT("S"), TEXT("Key"), u"2"},
    {"empty value is a value", "[S]\nKey=\n", TEXT("S"), TEXT("Key"), u""},
    {"byte order mark", "\xEF\xBB\xBF[S]\nKey=\xC3\xA9\n", TEXT("S"), TEXT("Key"), u"\u00E9"},
};

class ConfigIniCases : public ::testing::TestWithParam<FIniCase>
{
};
} // namespace

TEST_P(ConfigIniCases, ReadAsTheEngineReadsIni)
{
	const FIniCase& Case = GetParam();
	FScopedTempDir Dir;
	WriteFileBytes(Dir / "Case.ini", Case.Ini);
	FString Value = TEXT("untouched");
	const bool bFound = GConfig->GetString(Case.Section, Case.Key, Value, Utf8(Dir / "Case.ini"));
	ASSERT_EQ(bFound, Case.Expected.has_value());
	EXPECT_EQ(Value,
	          bFound ? FString(int32(Case.Expected->size()), Case.Expected->data()) : FString(TEXT("untouched")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigIniCases, ::testing::ValuesIn(IniCases),
                         [](const auto& Info)
                         {
	                         std::string Name;
	                         for (const char* P = Info.param.Name; *P; ++P)
		                         Name += (*P == ' ' || *P == '-') ? '_' : *P;
	                         return Name;
                         });

TEST(ConfigCache, KnownNamesReadTheProjectsDefaultIni)
{
	FHostSettings& Settings = FHostSettings::Get();
	const FString SavedDir = Settings.ProjectConfigDir;
	FScopedTempDir Dir;
	WriteFileBytes(Dir / "DefaultGame.ini", "[S]\nKey=game\n");
	WriteFileBytes(Dir / "DefaultEngine.ini", "[S]\nKey=engine\n");
	Settings.ProjectConfigDir = Utf8(Dir.Path() + "/");

	FString Value;
	EXPECT_EQ(GGameIni, FString(TEXT("Game")));
	ASSERT_TRUE(GConfig->GetString(TEXT("S"), TEXT("Key"), Value, GGameIni));
	EXPECT_EQ(Value, FString(TEXT("game")));
	ASSERT_TRUE(GConfig->GetString(TEXT("S"), TEXT("Key"), Value, TEXT("Engine")));
	EXPECT_EQ(Value, FString(TEXT("engine")));
	Settings.ProjectConfigDir = SavedDir;
}

TEST(ConfigCache, AMissingFileIsAnEmptyConfiguration)
{
	FScopedTempDir Dir;
	FString Value = TEXT("untouched");
	EXPECT_FALSE(GConfig->GetString(TEXT("S"), TEXT("Key"), Value, Utf8(Dir / "Missing.ini")));
	EXPECT_EQ(Value, FString(TEXT("untouched")));
}

TEST(ConfigCache, SetStringChangesTheCachedConfigurationOnly)
{
	FScopedTempDir Dir;
	const std::string Ini = "[S]\nKey=one\n+Key=two\n";
	WriteFileBytes(Dir / "Set.ini", Ini);
	const FString File = Utf8(Dir / "Set.ini");
	FString Value;
	GConfig->SetString(TEXT("s"), TEXT("KEY"), TEXT("first"), File); // names ignore case
	GConfig->SetString(TEXT("New"), TEXT("Key"), TEXT("added"), File);
	ASSERT_TRUE(GConfig->GetString(TEXT("S"), TEXT("Key"), Value, File));
	EXPECT_EQ(Value, FString(TEXT("first")));
	ASSERT_TRUE(GConfig->GetString(TEXT("New"), TEXT("Key"), Value, File));
	EXPECT_EQ(Value, FString(TEXT("added")));
	EXPECT_EQ(ReadFileBytes(Dir / "Set.ini"), Ini);
}

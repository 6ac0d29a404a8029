/*
 * Checks how host settings are read from environment variables: the defaults, accepted values at
 * their limits, and refused values, which leave the default in place and log one warning.
 * FromEnvironment builds a new settings object at each call, while Get hands out one shared object
 * that keeps what is assigned to it. The environment belongs to the whole process, so the fixture
 * clears it around each test.
 */
#include "Harness/HostSettings.h"
#include "Logging/LogMacros.h"
#include "Support/TestSupport.h"

#include <cstdlib>

namespace
{
// A variable that a test sets must be listed here, or its value would leak into the tests that
// follow.
const char* const Variables[] = {
    "KEL_PROJECT_DIR",         "KEL_PROJECT_CONTENT_DIR", "KEL_PROJECT_CONFIG_DIR",
    "KEL_PROJECT_PLUGINS_DIR", "KEL_HTTP_TIMEOUT",        "KEL_HTTP_STALL",
    "KEL_HTTP_MAX_REDIRECTS",  "KEL_HTTP_CA_FILE",        "KEL_HTTP_MAX_BODY",
};

// Clears the variables before and after each test.
class HostSettingsEnv : public ::testing::Test
{
protected:
	void SetUp() override { Clear(); }
	void TearDown() override { Clear(); }
	static void Clear()
	{
		for (const char* V : Variables)
			::unsetenv(V);
	}
};

TEST_F(HostSettingsEnv, Defaults)
{
	const FHostSettings S = FHostSettings::FromEnvironment();
	EXPECT_EQ(S.ProjectDir, FString(TEXT("../")));
	EXPECT_TRUE(S.ProjectContentDir.IsEmpty());
	EXPECT_FLOAT_EQ(S.HttpDefaultTimeoutSeconds, 60.0f);
	EXPECT_FLOAT_EQ(S.HttpStallSeconds, 30.0f);
	EXPECT_EQ(S.HttpMaxRedirects, 5);
	EXPECT_TRUE(S.HttpCaFile.IsEmpty());
	// 512 shifted left by 20 is 536870912 bytes, or 512 MiB.
	EXPECT_EQ(S.HttpMaxBodyBytes, int64(512) << 20);
	EXPECT_TRUE(S.bConsoleLog);
}

TEST_F(HostSettingsEnv, VariablesOverrideDefaults)
{
	::setenv("KEL_PROJECT_DIR", "/srv/proj", 1);
	::setenv("KEL_PROJECT_CONTENT_DIR", "/data/content/", 1);
	::setenv("KEL_PROJECT_CONFIG_DIR", "cfg", 1);
	::setenv("KEL_PROJECT_PLUGINS_DIR", "", 1); // empty counts as unset
	::setenv("KEL_HTTP_TIMEOUT", "12.5", 1);
	::setenv("KEL_HTTP_STALL", "0", 1);
	::setenv("KEL_HTTP_MAX_REDIRECTS", "0", 1);
	::setenv("KEL_HTTP_CA_FILE", "/etc/ssl/test.pem", 1);
	::setenv("KEL_HTTP_MAX_BODY", "2147483647", 1);
	// Opened before the settings are read, so the check at the end proves that none of these
	// values draws a warning.
	FLogCapture Log;
	const FHostSettings S = FHostSettings::FromEnvironment();
	// A missing trailing slash is added, here and to "cfg"; the one already on "/data/content/" is
	// not doubled.
	EXPECT_EQ(S.ProjectDir, FString(TEXT("/srv/proj/")));
	EXPECT_EQ(S.ProjectContentDir, FString(TEXT("/data/content/")));
	EXPECT_EQ(S.ProjectConfigDir, FString(TEXT("cfg/")));
	EXPECT_TRUE(S.ProjectPluginsDir.IsEmpty());
	EXPECT_FLOAT_EQ(S.HttpDefaultTimeoutSeconds, 12.5f);
	// Zero is accepted for the stall time and the redirects, but refused for the body size in the
	// next test.
	EXPECT_FLOAT_EQ(S.HttpStallSeconds, 0.0f);
	EXPECT_EQ(S.HttpMaxRedirects, 0);
	EXPECT_EQ(S.HttpCaFile, FString(TEXT("/etc/ssl/test.pem")));
	// The largest size accepted; one more is among the bad values below.
	EXPECT_EQ(S.HttpMaxBodyBytes, 2147483647);
	EXPECT_TRUE(Log.Lines().IsEmpty());
}

TEST_F(HostSettingsEnv, BadValuesAreIgnoredWithOneWarningEach)
{
	// Covers text that is no number, a number with trailing text, a fraction for an integer
	// setting, values out of range, overflow and nan.
	const struct
	{
		const char* Variable;
		const char* Value;
	} Cases[] = {
	    {"KEL_HTTP_TIMEOUT", "soon"},
	    {"KEL_HTTP_TIMEOUT", "-1"},
	    {"KEL_HTTP_TIMEOUT", "5s"},
	    {"KEL_HTTP_STALL", "1e999"},
	    {"KEL_HTTP_STALL", "nan"},
	    {"KEL_HTTP_MAX_REDIRECTS", "-1"},
	    {"KEL_HTTP_MAX_REDIRECTS", "101"},
	    {"KEL_HTTP_MAX_REDIRECTS", "2.5"},
	    {"KEL_HTTP_MAX_BODY", "0"},
	    {"KEL_HTTP_MAX_BODY", "2147483648"},
	    {"KEL_HTTP_MAX_BODY", "64k"},
	    {"KEL_HTTP_MAX_BODY", "-1"},
	    {"KEL_HTTP_MAX_BODY", "99999999999999999999999"},
	};
	const FHostSettings Defaults;
	for (const auto& C : Cases)
	{
		::setenv(C.Variable, C.Value, 1);
		// A new capture per case, so the count of one belongs to this value alone.
		FLogCapture Log;
		const FHostSettings S = FHostSettings::FromEnvironment();
		::unsetenv(C.Variable);
		const TArray<FCapturedLogLine> Lines = Log.Lines();
		// Stops the test here because Lines[0] is read next.
		ASSERT_EQ(Lines.Num(), 1) << C.Variable << "=" << C.Value;
		EXPECT_EQ(Lines[0].Category, FString(TEXT("LogHost")));
		EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Warning);
		EXPECT_TRUE(Lines[0].Text.Contains(FString(C.Variable))) << Lines[0].Text;
		EXPECT_FLOAT_EQ(S.HttpDefaultTimeoutSeconds, Defaults.HttpDefaultTimeoutSeconds);
		EXPECT_FLOAT_EQ(S.HttpStallSeconds, Defaults.HttpStallSeconds);
		EXPECT_EQ(S.HttpMaxRedirects, Defaults.HttpMaxRedirects);
		EXPECT_EQ(S.HttpMaxBodyBytes, Defaults.HttpMaxBodyBytes);
	}
}

TEST_F(HostSettingsEnv, GetReadsTheEnvironmentOnceAndKeepsAssignments)
{
	::setenv("KEL_HTTP_MAX_REDIRECTS", "7", 1);
	FHostSettings& S = FHostSettings::Get();
	const FHostSettings Saved = S;
	// Get() may already have been built by an earlier test in this process.
	S.HttpMaxRedirects = 9;
	::setenv("KEL_HTTP_MAX_REDIRECTS", "3", 1);
	EXPECT_EQ(&FHostSettings::Get(), &S);
	// 9 rather than 3 shows that Get did not read the environment again.
	EXPECT_EQ(FHostSettings::Get().HttpMaxRedirects, 9);
	// The object is shared by the whole process, so later tests need the old values back. The
	// checks above are EXPECTs, which do not return early and skip this line.
	S = Saved;
}
} // namespace

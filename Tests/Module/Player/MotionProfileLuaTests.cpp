// The profiles from script: shipped, checked against a character, read from
// JSON, built entry by entry.
#include "Harness/LuaScriptHost.h"

#include <gtest/gtest.h>

// One script runs the whole surface, with Lua's arrays counted from 1. The face profile has 51
// curves: a target with jawOpen leaves 50 missing, and its unmapped tongueOut makes 51 report
// lines. A failed FromJson returns nil and the error text. Mapping jawOpen a second time refuses
// the binding even on an empty target.
TEST(MotionProfileLuaTest, ScriptMakesChecksAndReadsProfiles)
{
	FLuaScriptHost Host;
	const bool bRan = Host.RunString(
	    FString(TEXT("local names = UKelMotionProfile.GetShippedNames()\n"
	                 "assert(#names == 3 and names[3] == 'ARKitFace')\n"
	                 "local face = UKelMotionProfile.MakeShipped('ARKitFace')\n"
	                 "local report = face:Bind(FKelMotionTarget{CurveNames = {'jawOpen', 'tongueOut'}})\n"
	                 "assert(report.bBound)\n"
	                 "assert(#report.MissingCurves == 50, #report.MissingCurves)\n"
	                 "assert(report.UnmappedCurves[1] == 'tongueOut')\n"
	                 "assert(#report.Lines == 51)\n"
	                 "local none, err = UKelMotionProfile.FromJson('[1]')\n"
	                 "assert(none == nil and err:find('not a JSON object'))\n"
	                 "local mine = UKelMotionProfile.FromJson(face:ToJson())\n"
	                 "mine:AddCurve('JawOpen', 'jawOpen', 1, 0)\n"
	                 "local twice = mine:Bind(FKelMotionTarget{})\n"
	                 "assert(not twice.bBound and twice.MappedTwice[1] == 'jawOpen')\n")),
	    TEXT("=profiles"));
	// A failed assert in the script makes RunString return false, and the host's last error then
	// tells which one.
	EXPECT_TRUE(bRan) << Host.GetLastError().ToUtf8();
}

/*
 * Checks the Lua host from both sides: scripts call registered native types and hold native
 * objects, and native events call back into Lua listeners. Most tests run small chunks whose own
 * asserts do the checking, so a false assert comes back as a failed run with the script's message.
 * Errors reach a test in two ways, as the host's last error and through the error handler, which
 * collects them in order. Each test has a new host, and so a new set of Lua globals, but the
 * registered types, the engine loop and the last object made are shared by the process.
 */
#include "Harness/EngineLoop.h"
#include "Harness/LuaScriptHost.h"
#include "ScriptTestTypes.h"
#include "Support/TestSupport.h"
#include "UObject/Object.h"
#include "UObject/StrongObjectPtr.h"

#include <gtest/gtest.h>

namespace
{
class LuaScriptHostTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Runs before every test, so registering the same types again in one process has to work.
		RegisterScriptTestTypes();
		Host = std::make_unique<FLuaScriptHost>();
		Host->SetErrorHandler([this](const FString& Message) { Errors.Add(Message); });
	}

	// Runs a chunk named "test"; a failure shows the script's error.
	::testing::AssertionResult Run(const char* Source)
	{
		// The leading "=" makes Lua use the rest of the chunk name as it stands, so messages start
		// with "test:" and the line.
		if (Host->RunString(FString(Source), TEXT("=test")))
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << Host->GetLastError().ToUtf8();
	}

	std::unique_ptr<FLuaScriptHost> Host;
	// Filled by the error handler and never emptied by it; a test that counts errors after earlier
	// failures empties it first.
	TArray<FString> Errors;
};
} // namespace

TEST_F(LuaScriptHostTest, LeftOutTrailingParametersTakeTheirDefaults)
{
	// The native call applies the C++ default arguments, so comparing with it shows that the
	// script side fills in the same ones.
	const FString Native = UScriptTestLib::Greet(TEXT("Ann"));
	ASSERT_TRUE(Run("assert(Tests == UScriptTestLib)\n"
	                "native = ...\n"));
	EXPECT_TRUE(Run(("assert(UScriptTestLib.Greet('Ann') == '" + Native.ToUtf8() + "')").c_str()));
	// A nil in the middle takes the default like an argument left out at the end. The third
	// argument repeats the greeting: 1 gives it once, and the default gives it twice, as the last
	// assert shows.
	EXPECT_TRUE(Run("assert(Tests.Greet('Ann', nil, 1) == 'Hello Ann;')\n"
	                "assert(Tests.Greet('Ann', 'Hi', 1, true) == 'HI ANN;')\n"
	                "assert(Tests.ModeName() == 'slow')\n"
	                "assert(Tests.Join({'a', 'b'}) == 'a,b')\n"
	                // An input without a default left out is its type's zero value.
	                "assert(Tests.Greet() == 'Hello ;Hello ;')\n"));
}

TEST_F(LuaScriptHostTest, ResultComesFirstThenOutAndRefParameters)
{
	// Accumulate adds 0.25 and 0.5 to 0.75, below the limit of 1.0, so hit is false. The next call
	// reaches 1.25, so hit is true and 0.25 is left over. These fractions are exact in binary,
	// which lets the script compare with ==. SplitAt has no result of its own and gives just its
	// two out parameters.
	EXPECT_TRUE(Run("local hit, val = Tests.Accumulate(0.25, 0.5, 1.0)\n"
	                "assert(hit == false and val == 0.75)\n"
	                "hit, val = Tests.Accumulate(val, 0.5, 1.0)\n"
	                "assert(hit == true and val == 0.25)\n"
	                "local left, right = Tests.SplitAt('abcdef', 2)\n"
	                "assert(left == 'ab' and right == 'cdef')\n"
	                "local o = Tests.Make('x')\n"
	                "local n, counter = o:Bump(4)\n"
	                "assert(n == 5 and counter == 5)\n"
	                "assert(select('#', Tests.SplitAt('ab', 1)) == 2)\n"));
	// A ref parameter is an input as well, so nil is not filled in with a zero value.
	EXPECT_FALSE(Run("Tests.Accumulate(nil, 1, 2)"));
	EXPECT_NE(Host->GetLastError().Find(TEXT("ref parameter 'val' must be passed")), INDEX_NONE);
	// Plain Lua functions drop extra arguments silently; bound ones refuse them.
	EXPECT_FALSE(Run("Tests.SplitAt('ab', 1, 'extra')"));
	EXPECT_NE(Host->GetLastError().Find(TEXT("takes 2 arguments")), INDEX_NONE);
}

TEST_F(LuaScriptHostTest, ValuesConvertByType)
{
	// An enum parameter takes a name, a number or a constant of the enum, and an enum result comes
	// back as its name. Names are case-sensitive: 'careful' is refused below. Strings keep an
	// embedded zero byte, and a number inside an array of strings is converted.
	EXPECT_TRUE(Run("assert(Tests.ModeName('Careful') == 'careful')\n"
	                "assert(Tests.ModeName(0) == 'fast')\n"
	                "assert(Tests.ModeName(EScriptTestMode.Slow) == 'slow')\n"
	                "assert(Tests.ModeName(7) == 'mode 7')\n" // numbers are not checked against the names
	                "assert(Tests.NextMode('Careful') == 'Fast')\n"
	                "assert(Tests.Reverse('a\\0b') == 'b\\0a')\n"
	                "local w = Tests.Words('one two  three')\n"
	                "assert(#w == 3 and w[1] == 'one' and w[3] == 'three')\n"
	                "assert(Tests.Join({'x', 1, 'y'}, '-') == 'x-1-y')\n"
	                "assert(Tests.Greet('\\u{4e2d}', 'Hi', 1) == 'Hi \\u{4e2d};')\n"
	                "assert(Tests.Half(3) == 1.5)\n"));
	// Each row pairs a script with a part of the message it must fail with. 2^40 is a float with a
	// whole value, so it passes the integer check and fails on range, while 1.5 already fails the
	// integer check.
	const struct
	{
		const char* Source;
		const char* Message;
	} Failures[] = {
	    {"Tests.ModeName('careful')", "'careful' is not a value of EScriptTestMode"},
	    {"Tests.ModeName(256)", "outside 0 to 255"},
	    {"Tests.Greet('a', 'b', 2^40)", "does not fit int32"},
	    {"Tests.Greet('a', 'b', 1.5)", "integer expected, got number"},
	    {"Tests.Greet('a', 'b', 1, 'yes')", "boolean expected, got string"},
	    {"Tests.Join({'a', {}})", "element 2: string expected, got table"},
	    {"Tests.RecordId(Tests.Make('x'))", "FScriptTestRecord expected, got UScriptTestObject"},
	    {"Tests.LabelOf(FScriptTestRecord())", "UScriptTestObject expected, got FScriptTestRecord"},
	};
	for (const auto& Case : Failures)
	{
		EXPECT_FALSE(Run(Case.Source)) << Case.Source;
		EXPECT_NE(Host->GetLastError().Find(FString(Case.Message)), INDEX_NONE) << Host->GetLastError();
	}
}

TEST_F(LuaScriptHostTest, StructsAreValuesWithTheirVisibleFields)
{
	// Stretch multiplies by 2 unless told otherwise: 3 becomes 6, and with 0.5 it becomes 1.5. It
	// works on a copy, so made keeps its 3 and the changed record is the return value. Equality
	// compares the fields, which is why two fresh records are equal.
	EXPECT_TRUE(Run("local r = FScriptTestRecord()\n"
	                "assert(r.id == 7 and r.totalTime == 0)\n"
	                "r.totalTime = 2.5\n"
	                "assert(r.totalTime == 2.5)\n"
	                "local s = FScriptTestRecord{id = 9, totalTime = 1}\n"
	                "assert(s.id == 9 and Tests.RecordId(s) == 9)\n"
	                // out: a new value; ref: passed in, the result comes back
	                "local made = Tests.MakeRecord(3)\n"
	                "assert(made.id == 100 and made.totalTime == 3)\n"
	                "local stretched = Tests.Stretch(made)\n"
	                "assert(stretched.totalTime == 6 and made.totalTime == 3)\n"
	                "assert(Tests.Stretch(made, 0.5).totalTime == 1.5)\n"
	                "assert(FScriptTestRecord() == FScriptTestRecord() and s ~= r)\n"
	                "assert(tostring(s) == 'FScriptTestRecord{id=9, totalTime=1.0}')\n"));
	// Assigning to an unknown field is an error, where a plain Lua table would just gain the key.
	EXPECT_FALSE(Run("local r = FScriptTestRecord()\nr.names = {}"));
	EXPECT_NE(Host->GetLastError().Find(TEXT("test:2: FScriptTestRecord has no script-visible field 'names'")),
	          INDEX_NONE)
	    << Host->GetLastError();
	// The constructor table is checked field by field, and the message names the field and its
	// native type.
	EXPECT_FALSE(Run("FScriptTestRecord{id = 'x'}"));
	EXPECT_NE(Host->GetLastError().Find(TEXT("FScriptTestRecord.id (int64): integer expected")), INDEX_NONE);
}

TEST_F(LuaScriptHostTest, ObjectsHaveMethodsPropertiesAndInheritance)
{
	// Inherited methods work on a child object, and a method can also be called through its class
	// with the object as first argument. In the assert with "and false or" the first half always
	// comes out false, so what it checks is that o and c differ.
	EXPECT_TRUE(Run("local o = UScriptTestObject.Create()\n"
	                "assert(o.bBusy == false and o.Label == '')\n"
	                "o.Label = 'named'\n"
	                "assert(o:Describe() == 'named:3')\n"
	                "assert(UScriptTestObject.Describe(o) == 'named:3')\n"
	                "assert(Tests.LabelOf(o) == 'named' and Tests.LabelOf(nil) == '<none>')\n"
	                "local c = UScriptTestChild.CreateChild()\n"
	                "assert(c:ChildOnly() == 'child' and c:Describe() == ':3')\n"
	                "assert(o == Tests.LabelOf and false or o ~= c)\n"
	                "assert(tostring(o):match('^UScriptTestObject: 0x%x%x'))\n"));
	const struct
	{
		const char* Source;
		const char* Message;
	} Failures[] = {
	    {"local o = Tests.Make('x')\no.bBusy = true", "test:2: UScriptTestObject.bBusy is read-only"},
	    {"local o = Tests.Make('x')\no.OnDone = print", "is an event: bind listeners with :Add(function)"},
	    {"local o = Tests.Make('x')\nreturn o.Nope", "test:2: UScriptTestObject has no member 'Nope'"},
	    {"local o = Tests.Make('x')\no.Describe()", "needs a UScriptTestObject object as self"},
	    {"local o = Tests.Make('x')\nUScriptTestChild.ChildOnly(o)", "needs a UScriptTestChild object as self"},
	};
	for (const auto& Case : Failures)
	{
		EXPECT_FALSE(Run(Case.Source)) << Case.Source;
		EXPECT_NE(Host->GetLastError().Find(FString(Case.Message)), INDEX_NONE) << Host->GetLastError();
	}
}

TEST_F(LuaScriptHostTest, ListenersReceiveTheEventArguments)
{
	// obj, calls and handle are globals on purpose: locals would end with this chunk, and the next
	// one needs them. The byte array of the event arrives as a Lua string, so it can be compared
	// with 'done' below.
	ASSERT_TRUE(Run("obj = Tests.Make('x')\n"
	                "calls = {}\n"
	                "handle = obj.OnDone:Add(function(ok, text, bytes) calls[#calls + 1] = {ok, text, bytes} end)\n"
	                "assert(obj.OnDone:IsBound())\n"));
	EXPECT_EQ(Host->GetNumListeners(), 1);
	// Remove tells whether the handle was still bound, so the second call gives false. The
	// broadcast after it must leave calls at one entry.
	ASSERT_TRUE(Run("obj:Fire(true, 'done')\n"
	                "assert(#calls == 1 and calls[1][1] == true and calls[1][2] == 'done' and calls[1][3] == 'done')\n"
	                "assert(obj.OnDone:Remove(handle) == true and obj.OnDone:Remove(handle) == false)\n"
	                "obj:Fire(false, 'again')\n"
	                "assert(#calls == 1 and not obj.OnDone:IsBound())\n"));
	EXPECT_EQ(Host->GetNumListeners(), 0);
	// A broadcast started inside a coroutine calls the listener on that coroutine.
	EXPECT_TRUE(Run("local where\n"
	                "obj.OnDone:Add(function() where = coroutine.running() end)\n"
	                "local co = coroutine.create(function() obj:Fire(true, 'co') coroutine.yield() end)\n"
	                "assert(coroutine.resume(co))\n"
	                "assert(where == co)\n"));
	// None of the listeners failed, so the handler was never called in this test.
	EXPECT_TRUE(Errors.IsEmpty());
}

TEST_F(LuaScriptHostTest, AnErrorInAListenerEndsTheScriptCallItRanIn)
{
	// The broadcast goes on to the other listeners, then the call that
	// broadcast raises the listener's error in the script, once.
	EXPECT_FALSE(Run("obj = Tests.Make('x')\n"
	                 "second = 0\n"
	                 "obj.OnDone:Add(function() error('listener broke') end)\n"
	                 "obj.OnDone:Add(function() second = second + 1 end)\n"
	                 "obj:Fire(true, 'a')\n"
	                 "second = 100\n"));
	// Reported once although the error passed through the listener, the broadcast and the script
	// call.
	ASSERT_EQ(Errors.Num(), 1);
	EXPECT_TRUE(Errors[0].StartsWith(TEXT("test:3: listener broke"))) << Errors[0];
	// The first and the last place of the heading agree only if there is just one traceback in the
	// message.
	EXPECT_EQ(Errors[0].Find(TEXT("stack traceback:"), ESearchCase::CaseSensitive, ESearchDir::FromEnd),
	          Errors[0].Find(TEXT("stack traceback:")))
	    << "one traceback: " << Errors[0];
	// second is 1 and not 100: the other listener ran, but the script stopped at Fire. The
	// broadcast inside pcall then raises it to 2.
	EXPECT_TRUE(Run("assert(second == 1)\n"
	                // A script may catch it; the error is its own then.
	                "local ok, err = pcall(obj.Fire, obj, true, 'b')\n"
	                "assert(not ok and err:find('test:3: listener broke', 1, true))\n"
	                "assert(second == 2)\n"));
	// Still 1, because the error that pcall caught does not count.
	EXPECT_EQ(Host->GetErrorCount(), 1);

	// Waiting for a later frame: the wait ends in the frame the listener
	// failed in, not at its time-out.
	Errors.Empty();
	EXPECT_FALSE(Run("frames = 0\n"
	                 "local o = Tests.Make('late')\n"
	                 "o.OnDone:Add(function(ok, text) error('failed on ' .. text) end)\n"
	                 "Tests.FireLater(o, 3, 'frame 3')\n"
	                 "Host.RunUntil(function() frames = frames + 1 return false end, 600)\n"));
	ASSERT_EQ(Errors.Num(), 1);
	EXPECT_TRUE(Errors[0].StartsWith(TEXT("test:3: failed on frame 3"))) << Errors[0];
	// The event was due in frame 3. The few frames of slack are far below what waiting for the
	// time-out of 600 would take.
	EXPECT_TRUE(Run("assert(frames <= 6, frames)"));
	// Host.Tick ends the same way; a second failure of one call is reported.
	Errors.Empty();
	EXPECT_FALSE(Run("local o = Tests.Make('t')\n"
	                 "o.OnDone:Add(function() error('first') end)\n"
	                 "o.OnDone:Add(function() error('second') end)\n"
	                 "Tests.FireLater(o, 1, '')\n"
	                 "Host.Tick()\n"));
	// The later failure is heard first: the error of the first listener is held back until
	// Host.Tick can raise it, and it reaches the handler only when it ends the script.
	ASSERT_EQ(Errors.Num(), 2);
	EXPECT_TRUE(Errors[0].StartsWith(TEXT("test:3: second"))) << Errors[0];
	EXPECT_TRUE(Errors[1].StartsWith(TEXT("test:2: first"))) << Errors[1];

	// A broadcast from native code outside any script call is reported and
	// the host goes on.
	Errors.Empty();
	// The local o of the last chunk is gone, but no collection has run since, so the object is
	// still there to fire.
	ASSERT_TRUE(UScriptTestLib::LastMade.IsValid());
	UScriptTestLib::LastMade->Fire(true, TEXT("c"));
	// No script call is waiting to take an error, so both listeners' failures go straight to the
	// handler.
	EXPECT_EQ(Errors.Num(), 2);
	EXPECT_TRUE(Run("assert(Tests.Half(4) == 2)"));
}

TEST_F(LuaScriptHostTest, ErrorsCarryTheScriptLine)
{
	EXPECT_FALSE(Run("local a = 1\n\nerror('boom')"));
	EXPECT_TRUE(Host->GetLastError().StartsWith(TEXT("test:3: boom"))) << Host->GetLastError();
	EXPECT_FALSE(Run("local a = 1\nTests.Greet({})"));
	EXPECT_TRUE(Host->GetLastError().StartsWith(
	    TEXT("test:2: UScriptTestLib.Greet: parameter 'name' (FString): string expected, got table")))
	    << Host->GetLastError();
	// A syntax error is found before anything runs, and is reported like an error at run time.
	EXPECT_FALSE(Run("this is not lua"));
	EXPECT_TRUE(Host->GetLastError().StartsWith(TEXT("test:1:"))) << Host->GetLastError();
	EXPECT_EQ(Errors.Num(), 3);
	// The host goes on after errors.
	EXPECT_TRUE(Run("assert(Tests.Half(4) == 2)"));
}

TEST_F(LuaScriptHostTest, TickAndRunUntilDriveTheEngineLoop)
{
	static bool bFlag = false;
	// The initializer above runs once per process; this resets the flag if the test is repeated.
	bFlag = false;
	FEngineLoop::Get().EnqueueGameThreadTask([] { bFlag = true; });
	ASSERT_TRUE(Run("Host.Tick()"));
	EXPECT_TRUE(bFlag);

	// An event due in frame 3 is seen after more than 3 calls because the predicate is also asked
	// before the first frame. Running out of time gives false and raises no error.
	EXPECT_TRUE(Run("local seen, frames = nil, 0\n"
	                "local o = Tests.Make('async')\n"
	                "o.OnDone:Add(function(ok, text) seen = text end)\n"
	                "Tests.FireLater(o, 3, 'late')\n"
	                "assert(seen == nil)\n"
	                "assert(Host.RunUntil(function() frames = frames + 1 return seen == 'late' end, 10))\n"
	                "assert(frames > 3, frames)\n"
	                "assert(Host.RunUntil(function() return false end, 0.05) == false)\n"));

	// An error in the predicate ends the wait and is raised in the script with its own line.
	EXPECT_FALSE(Run("Host.RunUntil(function()\n error('in predicate') end, 5)"));
	EXPECT_TRUE(Host->GetLastError().StartsWith(TEXT("test:2: in predicate"))) << Host->GetLastError();

	// Host.Tick from a listener that runs inside a frame is refused, not a crash.
	Errors.Empty();
	EXPECT_FALSE(Run("local o = Tests.Make('t')\n"
	                 "o.OnDone:Add(function() Host.Tick() end)\n"
	                 "Tests.FireLater(o, 1, '')\n"
	                 "Host.Tick()\n"));
	// The refusal is an ordinary script error inside the listener, so it ends the outer Host.Tick
	// like any other listener error.
	ASSERT_EQ(Errors.Num(), 1);
	EXPECT_NE(Errors[0].Find(TEXT("test:2: Host.Tick: called from inside a frame")), INDEX_NONE) << Errors[0];
}

TEST_F(LuaScriptHostTest, LuaHoldsObjectsUntilItLetsThemGo)
{
	// A global keeps the Lua reference alive, and that reference must protect the object from the
	// native collector.
	ASSERT_TRUE(Run("held = Tests.Make('held')"));
	CollectGarbage();
	// A table with weak values does not keep its entries, so 'dropped' has no holder and is
	// collected, while 'held' stays because of its global.
	ASSERT_TRUE(Run("assert(held:Describe() == 'held:3')\n"
	                "weak = setmetatable({}, {__mode = 'v'})\n"
	                "weak[1] = Tests.Make('dropped')\n"
	                "assert(Host.CollectGarbage() >= 1)\n"
	                "assert(weak[1] == nil and held.Label == 'held')\n"));
}

TEST_F(LuaScriptHostTest, ClosingTheHostUnbindsItsListeners)
{
	ASSERT_TRUE(Run("gone = Tests.Make('gone')\ngone.OnDone:Add(function() end)\ngone = nil"));
	ASSERT_TRUE(Run("held = Tests.Make('held')\nheld.OnDone:Add(function() end)\nheld.OnDone:Add(function() end)"));
	// Taken right after the chunk, while the last object made is still 'held'.
	TWeakObjectPtr<UScriptTestObject> Held = UScriptTestLib::LastMade;
	EXPECT_EQ(Host->GetNumListeners(), 3);
	ASSERT_TRUE(Run("Host.CollectGarbage()"));
	EXPECT_EQ(Host->GetNumListeners(), 2); // the collected object took its listener along
	ASSERT_TRUE(Held.IsValid());

	// A listener that is not the host's, to show that closing removes only the script's own.
	Held->OnDone.AddLambda([](bool, const FString&, const TArray<uint8>&) {});
	// Closing the host drops Lua's reference, so the object needs another holder to be fired
	// afterwards.
	TStrongObjectPtr<UScriptTestObject> Keep(Held.Get());
	Host.reset();
	// A script listener left bound would now call into a closed Lua state.
	Held->Fire(true, TEXT("after close")); // only the native listener is left to call
	EXPECT_TRUE(Held->OnDone.IsBound());
	Held->OnDone.Clear();
	// The last strong reference goes here, so the object must vanish in the collection that
	// follows.
	Keep.Reset();
	CollectGarbage();
	EXPECT_FALSE(Held.IsValid()); // the closed state no longer holds it
}

TEST_F(LuaScriptHostTest, ActorsSpawnIntoTheWorldWithEditableProperties)
{
	EXPECT_TRUE(Run("local a = Host.SpawnActor('AScriptTestActor')\n"
	                "assert(a.Speed == 60)\n"
	                "a.Speed = 30\n"
	                "assert(a.Speed == 30)\n"));
	// The class is registered for scripts, but it is not an actor, so the name is refused.
	EXPECT_FALSE(Run("Host.SpawnActor('UScriptTestObject')"));
	EXPECT_NE(Host->GetLastError().Find(TEXT("not a registered actor class")), INDEX_NONE);
}

TEST_F(LuaScriptHostTest, RunFilePassesArguments)
{
	KelTest::FScopedTempDir Dir;
	const std::string Path = Dir.Path() + "/args.lua";
	KelTest::WriteFileBytes(Path, "local a, b = ...\nassert(a == 'one' and b == 'two' and arg[0]:match('args.lua$'))\n"
	                              "assert(arg[2] == 'two')\nerror('line four')\n");
	EXPECT_FALSE(Host->RunFile(FString(Path.c_str()), {TEXT("one"), TEXT("two")}));
	EXPECT_NE(Host->GetLastError().Find(TEXT("args.lua:4: line four")), INDEX_NONE) << Host->GetLastError();
	// A file that cannot be opened gives false and an error naming it, like a script that fails.
	EXPECT_FALSE(Host->RunFile(FString((Dir.Path() + "/missing.lua").c_str())));
	EXPECT_NE(Host->GetLastError().Find(TEXT("missing.lua")), INDEX_NONE);
}

/*
 * Checks how native functions, objects, structs and enums look and behave once they are in the
 * script registry. The fixture registers the shared test types; the tests then look entries up by
 * name and compare their descriptions or call through them. A call takes a frame with one
 * FScriptValue per parameter and a separate result, and ref and out values are read back from the
 * same frame slots. The registry is one object shared by the tests, so extra entries are either
 * removed again or added only in a death test's child process.
 */
#include "Harness/ScriptBinding.h"
#include "Harness/ScriptRegistry.h"
#include "ScriptTestTypes.h"
#include "Support/TestSupport.h"
#include "UObject/StrongObjectPtr.h"

#include <gtest/gtest.h>

namespace
{
// SetUp runs before each test, but RegisterScriptTestTypes does its work only on the first call,
// so the tests can run alone or in any order. Lib and Fn dereference the lookup result directly:
// use them only for UScriptTestLib and for functions registered on it.
class ScriptRegistryTest : public ::testing::Test
{
protected:
	void SetUp() override { RegisterScriptTestTypes(); }

	static const FScriptClass& Lib() { return *FScriptRegistry::Get().FindClass(FString(TEXT("UScriptTestLib"))); }
	static const FScriptFunction& Fn(const TCHAR* Name) { return *Lib().FindFunction(Name); }
};

// One row of the expected signature. Type is the registry's own name for the type, so a const
// FString& parameter is listed as plain FString.
struct FExpectedParam
{
	const TCHAR* Name;
	const TCHAR* Type;
	EScriptParamDirection Direction;
	const TCHAR* Default; // null: none
};
} // namespace

TEST_F(ScriptRegistryTest, ParametersTakeTypesAndDirectionsFromTheSignature)
{
	using D = EScriptParamDirection;
	// Direction follows from the C++ parameter and the ref mark. Values and const references are
	// In, a non-const reference marked as ref is Ref (val of Accumulate), and an unmarked
	// non-const reference is Out (left and right of SplitAt).
	const struct
	{
		const TCHAR* Function;
		const TCHAR* Returns;
		TArray<FExpectedParam> Params;
	} Cases[] = {
	    {TEXT("Greet"),
	     TEXT("FString"),
	     {{TEXT("name"), TEXT("FString"), D::In, nullptr},
	      {TEXT("greeting"), TEXT("FString"), D::In, TEXT("Hello")},
	      {TEXT("times"), TEXT("int32"), D::In, TEXT("2")},
	      {TEXT("shout"), TEXT("bool"), D::In, TEXT("false")}}},
	    {TEXT("Accumulate"),
	     TEXT("bool"),
	     {{TEXT("val"), TEXT("float"), D::Ref, nullptr},
	      {TEXT("delta"), TEXT("float"), D::In, nullptr},
	      {TEXT("limit"), TEXT("float"), D::In, nullptr}}},
	    {TEXT("SplitAt"),
	     TEXT("void"),
	     {{TEXT("text"), TEXT("FString"), D::In, nullptr},
	      {TEXT("at"), TEXT("int32"), D::In, nullptr},
	      {TEXT("left"), TEXT("FString"), D::Out, nullptr},
	      {TEXT("right"), TEXT("FString"), D::Out, nullptr}}},
	    {TEXT("ModeName"), TEXT("FString"), {{TEXT("mode"), TEXT("EScriptTestMode"), D::In, TEXT("Slow")}}},
	    {TEXT("Reverse"), TEXT("TArray<uint8>"), {{TEXT("bytes"), TEXT("TArray<uint8>"), D::In, nullptr}}},
	    {TEXT("Words"), TEXT("TArray<FString>"), {{TEXT("text"), TEXT("FString"), D::In, nullptr}}},
	    {TEXT("Stretch"),
	     TEXT("void"),
	     {{TEXT("record"), TEXT("FScriptTestRecord"), D::Ref, nullptr},
	      {TEXT("factor"), TEXT("float"), D::In, TEXT("2.0")}}},
	    {TEXT("Make"), TEXT("UScriptTestObject"), {{TEXT("label"), TEXT("FString"), D::In, nullptr}}},
	    {TEXT("Half"), TEXT("double"), {{TEXT("value"), TEXT("double"), D::In, nullptr}}},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Function).ToUtf8());
		const FScriptFunction& F = Fn(Case.Function);
		EXPECT_TRUE(F.bStatic);
		// Compares addresses: the function must point back at the very class entry the registry
		// hands out, not at an equal copy.
		EXPECT_EQ(F.Class, &Lib());
		EXPECT_EQ(F.ReturnType.GetName(), FString(Case.Returns));
		// Must be an ASSERT, because the loop below indexes both arrays with the same I.
		ASSERT_EQ(F.Params.Num(), Case.Params.Num());
		for (int32 I = 0; I < F.Params.Num(); ++I)
		{
			const FScriptParam& P = F.Params[I];
			EXPECT_EQ(P.Name, FString(Case.Params[I].Name));
			EXPECT_EQ(P.Type.GetName(), FString(Case.Params[I].Type));
			EXPECT_EQ(P.Direction, Case.Params[I].Direction) << P.Name;
			EXPECT_EQ(P.bHasDefault, Case.Params[I].Default != nullptr) << P.Name;
			if (Case.Params[I].Default)
			{
				EXPECT_EQ(P.DefaultText, FString(Case.Params[I].Default));
			}
		}
	}
	// A default is held both as text and as a parsed value. "Slow" becomes the stored enum byte 1,
	// and "2.0" for a float parameter becomes 2.0f, not a double.
	EXPECT_EQ(Fn(TEXT("ModeName")).Params[0].DefaultValue, FScriptValue(FScriptEnumValue{1}));
	EXPECT_EQ(Fn(TEXT("Stretch")).Params[1].DefaultValue, FScriptValue(2.0f));
	// This metadata is added through the reference that Static returned, after the function was
	// registered, so finding it here shows that the reference was to the registry's own entry.
	EXPECT_TRUE(Fn(TEXT("Half")).Metadata.Contains(TEXT("CallableWithoutWorldContext")));
	EXPECT_EQ(Fn(TEXT("Half")).Category, FString(TEXT("Tests|Math")));
}

TEST_F(ScriptRegistryTest, CallCopiesInputsAndWritesOutAndRefBack)
{
	{
		// A by-value input is the function's own copy.
		TArray<FScriptValue> Frame{FScriptValue(FString(TEXT("hi")))};
		FScriptValue Result;
		Fn(TEXT("ChangeCopy")).Call(nullptr, Frame, Result);
		EXPECT_EQ(Result.As<FString>(), FString(TEXT("hi!")));
		EXPECT_EQ(Frame[0].As<FString>(), FString(TEXT("hi")));
	}
	{
		// A ref keeps what the function left in it, whatever the result.
		TArray<FScriptValue> Frame{FScriptValue(0.25f), FScriptValue(0.5f), FScriptValue(1.0f)};
		// Both calls share one frame, so the second starts from what the first left. 0.25 + 0.5 =
		// 0.75 stays below the limit 1.0 and gives false; 0.75 + 0.5 = 1.25 reaches it, gives true
		// and leaves 0.25.
		FScriptValue Result;
		Fn(TEXT("Accumulate")).Call(nullptr, Frame, Result);
		EXPECT_FALSE(Result.As<bool>());
		EXPECT_FLOAT_EQ(Frame[0].As<float>(), 0.75f);
		Fn(TEXT("Accumulate")).Call(nullptr, Frame, Result);
		EXPECT_TRUE(Result.As<bool>());
		EXPECT_FLOAT_EQ(Frame[0].As<float>(), 0.25f);
	}
	{
		const FScriptFunction& Split = Fn(TEXT("SplitAt"));
		// MakeDefaultFrame supplies a slot for each parameter, including the two out slots that
		// the caller has no value for. Only the inputs, slots 0 and 1, are set by hand; "abcdef"
		// split at 2 then leaves "ab" and "cdef" in slots 2 and 3.
		TArray<FScriptValue> Frame = Split.MakeDefaultFrame();
		Frame[0] = FScriptValue(FString(TEXT("abcdef")));
		Frame[1] = FScriptValue(int32(2));
		FScriptValue Result;
		Split.Call(nullptr, Frame, Result);
		// A void function leaves the result empty, so its output can be read from the frame alone.
		EXPECT_TRUE(Result.IsEmpty());
		EXPECT_EQ(Frame[2].As<FString>(), FString(TEXT("ab")));
		EXPECT_EQ(Frame[3].As<FString>(), FString(TEXT("cdef")));
	}
	{
		// Enums go through a local and come back as the stored byte.
		TArray<FScriptValue> Frame{FScriptValue(FScriptEnumValue{2})};
		FScriptValue Result;
		Fn(TEXT("NextMode")).Call(nullptr, Frame, Result);
		// Careful is 2, the last value, so NextMode wraps: (2 + 1) % 3 = 0, which is Fast.
		EXPECT_EQ(Result, FScriptValue(FScriptEnumValue{0}));
		Frame[0] = FScriptValue(FScriptEnumValue{9}); // not a listed value: passed through unchecked
		Fn(TEXT("ModeName")).Call(nullptr, Frame, Result);
		EXPECT_EQ(Result.As<FString>(), FString(TEXT("mode 9")));
	}
	{
		const FScriptFunction& Make = Fn(TEXT("MakeRecord"));
		TArray<FScriptValue> Frame = Make.MakeDefaultFrame();
		Frame[0] = FScriptValue(1.5f);
		FScriptValue Result;
		Make.Call(nullptr, Frame, Result);
		const auto& Record = *static_cast<const FScriptTestRecord*>(Frame[1].As<FScriptStructValue>().GetData());
		// A new FScriptTestRecord has id 7, so 100 can only come from MakeRecord having written
		// this slot.
		EXPECT_EQ(Record.id, 100);
		EXPECT_FLOAT_EQ(Record.totalTime, 1.5f);
		EXPECT_EQ(Record.names.Num(), 1); // the whole native value, not only its visible fields
	}
}

TEST_F(ScriptRegistryTest, MethodsAndPropertiesWorkOnTheirObject)
{
	const FScriptRegistry& Registry = FScriptRegistry::Get();
	const FScriptClass& Child = *Registry.FindClass(FString(TEXT("UScriptTestChild")));
	UScriptTestChild* Object = UScriptTestChild::CreateChild();
	// Holds the object against garbage collection until the test ends; the raw pointer alone would
	// not.
	TStrongObjectPtr<UScriptTestChild> Keep(Object);
	EXPECT_EQ(Registry.FindClassOf(Object), &Child);
	EXPECT_EQ(Registry.FindBaseClass(Child), Registry.FindClass(FString(TEXT("UScriptTestObject"))));

	// Inherited method and property, found through the registered base.
	const FScriptFunction* Bump = Registry.FindFunction(Child, TEXT("Bump"));
	ASSERT_NE(Bump, nullptr);
	// counter is a ref parameter, so 4 + 3 = 7 must show up twice: as the result and in slot 0.
	// The step is given as 3, so its registered default of 1 plays no part.
	TArray<FScriptValue> Frame{FScriptValue(int32(4)), FScriptValue(int32(3))};
	FScriptValue Result;
	Bump->Call(Object, Frame, Result);
	EXPECT_EQ(Result.As<int32>(), 7);
	EXPECT_EQ(Frame[0].As<int32>(), 7);

	const FScriptProperty* Label = Registry.FindProperty(Child, TEXT("Label"));
	ASSERT_NE(Label, nullptr);
	// Set must reach the native member itself, which is why the next line reads Object->Label
	// directly before Get is tried.
	Label->Set(Object, FScriptValue(FString(TEXT("named"))));
	EXPECT_EQ(Object->Label, FString(TEXT("named")));
	EXPECT_EQ(Label->Get(Object).As<FString>(), FString(TEXT("named")));
	// Label was registered without a category of its own, so it takes the one given to its class.
	EXPECT_EQ(Label->Category, FString(TEXT("Tests|Script")));

	const FScriptProperty* OnDone = Registry.FindProperty(Child, TEXT("OnDone"));
	ASSERT_NE(OnDone, nullptr);
	EXPECT_EQ(OnDone->Access, EScriptPropertyAccess::Assignable);
	// The event description hangs on the property's type. It keeps the C++ spelling of a parameter
	// in TypeText beside the registry type, where const TArray<uint8>& counts as Bytes.
	const FScriptEvent& Event = *OnDone->Type.Event;
	ASSERT_EQ(Event.Params.Num(), 3);
	EXPECT_EQ(Event.Params[1].Name, FString(TEXT("text")));
	EXPECT_EQ(Event.Params[1].TypeText, FString(TEXT("const FString&")));
	EXPECT_EQ(Event.Params[2].Type.Kind, EScriptTypeKind::Bytes);

	TArray<FScriptValue> Seen;
	// The listener captures Seen by reference, so it has to be removed before Seen goes out of
	// scope. It copies Args, which lets the values be checked after the broadcast has returned.
	const FDelegateHandle Handle =
	    Event.AddListener(OnDone->GetDelegate(Object), [&](TArray<FScriptValue>& Args) { Seen = Args; });
	Object->Fire(true, TEXT("ok"));
	ASSERT_EQ(Seen.Num(), 3);
	EXPECT_TRUE(Seen[0].As<bool>());
	EXPECT_EQ(Seen[1].As<FString>(), FString(TEXT("ok")));
	// Fire sends the UTF-8 bytes of its text as the third argument, and "ok" has two.
	EXPECT_EQ(Seen[2].As<TArray<uint8>>().Num(), 2);
	EXPECT_TRUE(Event.RemoveListener(OnDone->GetDelegate(Object), Handle));
	// Asks the native delegate itself: with its only listener removed, nothing may stay bound.
	EXPECT_FALSE(Object->OnDone.IsBound());
}

TEST_F(ScriptRegistryTest, DefaultTextsReadAsTheirTypes)
{
	// An enum type carries its registered description, because the names to match against come
	// from there.
	const FScriptType Mode{EScriptTypeKind::Enum, FScriptRegistry::Get().FindEnum(FString(TEXT("EScriptTestMode")))};
	// Parsing is strict. "5.5" is refused for an int32 and not cut to 5, 3000000000 is above the
	// int32 maximum of 2147483647, a bool is not read from "1", and enum names must match in case.
	// A float may carry its C++ suffix, as in "5.0f". Value is unused where bReads is false.
	const struct
	{
		FScriptType Type;
		const TCHAR* Text;
		bool bReads;
		FScriptValue Value;
	} Cases[] = {
	    {{EScriptTypeKind::String}, TEXT("wav"), true, FScriptValue(FString(TEXT("wav")))},
	    {{EScriptTypeKind::Int32}, TEXT("50"), true, FScriptValue(int32(50))},
	    {{EScriptTypeKind::Int32}, TEXT("-3"), true, FScriptValue(int32(-3))},
	    {{EScriptTypeKind::Int32}, TEXT("5.5"), false, FScriptValue()},
	    {{EScriptTypeKind::Int32}, TEXT("3000000000"), false, FScriptValue()},
	    {{EScriptTypeKind::Bool}, TEXT("false"), true, FScriptValue(false)},
	    {{EScriptTypeKind::Bool}, TEXT("1"), false, FScriptValue()},
	    {{EScriptTypeKind::Float}, TEXT("0.5"), true, FScriptValue(0.5f)},
	    {{EScriptTypeKind::Float}, TEXT("5.0f"), true, FScriptValue(5.0f)},
	    {{EScriptTypeKind::Double}, TEXT("x"), false, FScriptValue()},
	    {Mode, TEXT("Careful"), true, FScriptValue(FScriptEnumValue{2})},
	    {Mode, TEXT("careful"), false, FScriptValue()},
	};
	for (const auto& Case : Cases)
	{
		FScriptValue Out;
		EXPECT_EQ(FScriptRegistry::ParseDefaultText(Case.Type, Case.Text, Out), Case.bReads) << FString(Case.Text);
		// Nothing is required of Out after a refusal, so it is compared only when the text was
		// read.
		if (Case.bReads)
		{
			EXPECT_EQ(Out, Case.Value) << FString(Case.Text);
		}
	}
}

TEST_F(ScriptRegistryTest, UnregisterOwnerRemovesOnlyThatOwnersEntries)
{
	// Declared inside the test so that no other owner can have registered it. That makes the
	// expected count of removed entries exactly 1.
	struct FLocalRecord
	{
		int32 a = 0;
	};
	FScriptRegistration Reg(TEXT("ScriptTestsExtra"));
	Reg.Struct<FLocalRecord>("FLocalRecord").Field("a", &FLocalRecord::a, "X");
	FScriptRegistry& Registry = FScriptRegistry::Get();
	const int32 ClassesBefore = Registry.GetClasses().Num();
	ASSERT_NE(Registry.FindStruct(FString(TEXT("FLocalRecord"))), nullptr);

	EXPECT_EQ(Reg.Unregister(), 1);
	EXPECT_EQ(Registry.FindStruct(FString(TEXT("FLocalRecord"))), nullptr);
	// A struct can be found by name and by C++ type, and unregistering has to clear both lookups.
	EXPECT_EQ(Registry.FindStruct(std::type_index(typeid(FLocalRecord))), nullptr);
	EXPECT_NE(Registry.FindStruct(FString(TEXT("FScriptTestRecord"))), nullptr);
	EXPECT_EQ(Registry.GetClasses().Num(), ClassesBefore);
}

namespace
{
struct FUnregisteredRecord
{
	int32 a = 0;
};
void TakesUnregistered(FUnregisteredRecord) {}
void TakesInt(int32) {}
void TakesConstRef(const FString&) {}
struct UBadLib : public UBlueprintFunctionLibrary
{
};
} // namespace

TEST_F(ScriptRegistryTest, FaultyRegistrationsFailAtOnce)
{
	// The threadsafe style runs the test binary again for each death test instead of going on from
	// a bare fork, which matters once the process has other threads. The faulty calls run only in
	// those children, so this process's registry keeps no trace of them.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	auto Lib = []()
	{
		// Static, so that the registration outlives the lambda that returns a builder made from
		// it.
		static FScriptRegistration Reg(TEXT("ScriptTestsBad"));
		return Reg.Class<UBadLib>("UBadLib", "UBlueprintFunctionLibrary");
	};
	EXPECT_DEATH(Lib().Static("F", &TakesUnregistered, {{"r"}}), "before it was registered");
	EXPECT_DEATH(Lib().Static("F", &TakesInt, {}), "wrong number of parameter descriptions");
	EXPECT_DEATH(Lib().Static("F", &TakesInt, {{"a", "ten"}}), "does not read");
	EXPECT_DEATH(Lib().Static("F", &TakesConstRef, {{"s", nullptr, true}}), "non-const reference");
	// SetUp has already registered EScriptTestMode under "ScriptTests". A second owner may not
	// take the same name, even for the same C++ type.
	EXPECT_DEATH(FScriptRegistration(TEXT("Other")).Enum<EScriptTestMode>("EScriptTestMode", {}), "already registered");
}
